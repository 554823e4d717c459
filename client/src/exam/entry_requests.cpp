#include "exam/entry_requests.h"

#include <stdexcept>

#include "common/console.h"
#include "common/time_util.h"

namespace examentry {

namespace {

QDateTime timeAt(const Json& exam, const char* key) {
    const auto t = timeutil::parseIsoLocal(json::stringAt(exam, key));
    if (!t) throw std::runtime_error("not a date and time");
    return *t;
}

}  // namespace

Confirmation readConfirmation(const Json& body) {
    const Json& exam = body.at("exam");
    const Json& student = body.at("student");
    if (!exam.is_object() || !student.is_object()) throw std::runtime_error("not records");
    return {json::textOf(exam.at("subject").at("title")),
            timeAt(exam, "start_time"),
            timeAt(exam, "end_time"),
            json::textOf(student.at("first_name")) + ' ' + json::textOf(student.at("last_name")),
            json::textOf(student.at("student_code")),
            exam,
            student};
}

std::optional<Confirmation> confirmationOf(const api::Reply& r) {
    if (r.failed() || r.localError) {
        console::write(QStringLiteral("Wrong check Exam"));
        return std::nullopt;
    }
    if (r.status != 200 || !r.hasBody() || json::lengthOf(r.body) <= 1) return std::nullopt;
    try {
        return readConfirmation(r.body);
    } catch (const std::exception&) {
        console::write(QStringLiteral("Wrong check Exam"));
        return std::nullopt;
    }
}

void checkExam(QObject* context, const QString& studentCode, const QString& examCode,
               api::Callback done) {
    const api::Form form = api::Form::withToken()
                               .add(QStringLiteral("code_student"), json::toStd(studentCode))
                               .add(QStringLiteral("code_exam"), json::toStd(examCode));
    api::post(context, QStringLiteral("api/checkexam"), form, std::move(done));
}

void renewToken(QObject* context, std::function<void(std::optional<QString> token)> done) {
    api::get(context, QStringLiteral("api/apitoken"),
             [done = std::move(done)](const api::Reply& t) {
                 const bool isText = !t.isJson || t.body.is_string();
                 if (t.failed() || t.status != 200 || !t.hasBody() || !isText) {
                     console::write(QStringLiteral("Errors api token"));
                     done(std::nullopt);
                     return;
                 }
                 done(json::fromStd(t.body.get<std::string>()));
             });
}

}  // namespace examentry
