#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "common/api.h"

// The teacher's requests about one exam room's sitting: who has checked in and how far
// each student got ("api/examprogress"), and the scores and answers once it is over
// ("api/examresults"). The paths, fields and JSON reading live here; the screen gets
// typed records.
namespace examresults {

// A student of the exam room's class room, as both answers give it.
struct Sitter {
    qint64 id = 0;
    QString studentCode;
    QString firstName;
    QString lastName;
    bool checkedIn = false;
    int answers = 0;       // live questions answered
    QString lastAnswerAt;  // local "yyyy-MM-dd HH:mm:ss"; empty before the first answer
    QString fullName() const { return firstName + QLatin1Char(' ') + lastName; }
};

struct Progress {
    QString serverTime;  // local "yyyy-MM-dd HH:mm:ss"
    int questionCount = 0;
    QList<Sitter> students;  // newest first, as the student list and the report number them

    // Checked in; checked in with a question still open; every question answered.
    struct Counts {
        int checkedIn = 0;
        int answering = 0;
        int done = 0;
    };
    Counts counts() const;
};

struct StudentResult {
    Sitter sitter;
    int correct = 0;
    qint64 score = 0;  // the exam room's part of the report's exam score
};

struct Choice {
    QString answer;
    bool isTrue = false;
    int count = 0;
};

struct QuestionResult {
    QString id;
    QString question;
    int answers = 0;
    int correct = 0;
    QList<Choice> choices;  // A, B, C, D

    // correct / answers, 0 when nobody answered.
    double shareCorrect() const;
    // The index of the wrong choice picked most often (the first of a tie); none when no
    // wrong choice was picked.
    std::optional<int> mostChosenWrong() const;
};

struct Results {
    QString serverTime;
    int questionCount = 0;
    qint64 scoreMax = 0;  // the score of a student with every question right
    QList<StudentResult> students;
    QList<QuestionResult> questions;  // oldest first, as the students saw them
};

// Throw records::WrongShape when the answer lacks a key or has one of another type.
Progress readProgress(const Json& body);
Results readResults(const Json& body);

// How many scores fall into each of `bins` equal parts of 0..scoreMax (fewer bins when the
// scores are fewer than that: one per score). A score outside the range counts in the
// nearest end bin.
QList<int> histogram(const QList<qint64>& scores, qint64 scoreMax, int bins = 10);
// The lowest and highest score of bin `bin` of histogram(scores, scoreMax, bins).
std::pair<qint64, qint64> binRange(int bin, qint64 scoreMax, int bins = 10);
int binCount(qint64 scoreMax, int bins = 10);

// The screen's tables hold one record per student, numbered from 1 in the answer's order:
// the live table's ("no", "code", "name", "checked_in", "answers", "questions", "last")
// and the score table's ("no", "code", "name", "checked_in", "answers", "correct",
// "score"). A row read back gives what it holds; a field it lacks reads as empty or 0.
struct Row {
    qint64 no = 0;
    QString code;
    QString name;
    bool checkedIn = false;
    qint64 answers = 0;
    qint64 correct = 0;
    qint64 score = 0;
};
Json liveRows(const Progress& progress);
Json scoreRows(const Results& results);
Row rowOf(const Json& row);

// Nothing when the request failed (the console has `failure` then); the screen keeps what
// it showed.
using ProgressDone = std::function<void(std::optional<Progress>)>;
using ResultsDone = std::function<void(std::optional<Results>)>;

// "api/examprogress" with the standard fields and "exam_id".
void examProgress(QObject* context, const Json& examId, const QString& failure, ProgressDone done);
// "api/examresults" with the standard fields and "exam_id".
void examResults(QObject* context, const Json& examId, const QString& failure, ResultsDone done);

}  // namespace examresults
