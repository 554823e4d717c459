#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "common/api.h"

// The student's way in: the check of a student code and an exam code ("api/checkexam") and
// a new token when the old one has expired ("api/apitoken"), with the reading of the
// check's answer.
namespace examentry {

// What the confirmation shows of a check's answer, and the records the answering screen
// opens with.
struct Confirmation {
    QString subject;
    QDateTime start;
    QDateTime end;
    QString name;  // first and last name
    QString code;  // the student's code
    Json exam;
    Json student;
};

// Throws when the answer lacks its "exam" or "student" record, the exam's subject title,
// a readable start or end, or the student's names and code.
Confirmation readConfirmation(const Json& body);

// What a check's answer means: a confirmation, or nothing for codes that match no exam
// (the console is told of a failure or of an answer that cannot be read).
std::optional<Confirmation> confirmationOf(const api::Reply& reply);

// "api/checkexam" with the token, "code_student" and "code_exam".
void checkExam(QObject* context, const QString& studentCode, const QString& examCode,
               api::Callback done);
// "api/apitoken": a new token, or nothing (the console is told) when none came.
void renewToken(QObject* context, std::function<void(std::optional<QString> token)> done);

}  // namespace examentry
