#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>
#include <utility>

#include "common/api.h"
#include "common/keyed_sender.h"

// The student's requests while answering an exam: its questions ("api/studentexam"), the
// answers the server holds already ("api/liststudentanswer") and one answer
// ("api/answerquestion"). The paths, fields, JSON reading and the success rule of an
// answer live here; the answering screen gets typed records.
namespace examanswer {

// What the answering sheet keeps of the exam check's records: the ids as the server sent
// them (null when missing), their texts for the outbox and the journal, and the exam's
// "start_time" and "end_time" (none when one cannot be read).
Json idOf(const Json& record);
QString idText(const Json& id);
std::optional<QDateTime> examTimeOf(const Json& exam, const char* key);

// One choice of a question: its text, or the name of its picture.
struct Choice {
    qint64 id = 0;
    Json rawId;  // as the server sent it, to be sent back the same
    QString value;
};

struct ExamQuestion {
    qint64 id = 0;
    Json rawId;
    QString question;  // its text, or the name of its picture
    QList<Choice> choices;
};

// The questions must be records with a numeric "id", a "question" and a list of choice
// records, each with a numeric "id" and an "answer"; anything else throws
// records::WrongShape (or a Json exception), a list that cannot be shown.
QList<ExamQuestion> readQuestions(const Json& list);

// The answers the server holds: the choice id by question id. Nothing when one of them is
// not an id: a record that cannot be read is no record.
std::optional<QMap<qint64, qint64>> readStoredAnswers(const Json& body);

// What an answer to "api/studentexam" means: the questions, or none and whether asking
// again may change that (a failure worth a resend, a 409 before the exam is shown, an
// empty list). A failure or a list that cannot be shown writes "Wrong List Question".
struct QuestionsReply {
    std::optional<QList<ExamQuestion>> questions;
    bool again = false;
};
QuestionsReply questionsOf(const api::Reply& reply);

// What an answer to "api/liststudentanswer" means: the stored answers (none for another
// success status or a record that cannot be read), or for a failure, which the console is
// told, whether a resend may help.
struct StoredAnswersReply {
    std::optional<QMap<qint64, qint64>> answers;
    bool again = false;
};
StoredAnswersReply storedAnswersOf(const api::Reply& reply);

// "api/studentexam" with the student's token, "exam_id" and "subject_id" (the exam's
// subject's id).
void studentExam(QObject* context, const Json& exam, api::Callback done);
// "api/liststudentanswer" with the token, "question" (the questions as they came) and
// "student_id".
void listStudentAnswers(QObject* context, const Json& questions, const Json& studentId,
                        api::Callback done);

// What "api/answerquestion" sends for one choice: the token, "question_id", "answer_id",
// "student_id", "count_question" and "exam_id".
api::Form answerForm(const Json& questionId, const Json& choiceId, const Json& studentId,
                     int questionCount, const Json& examId);
extern const char* const kAnswerPath;
// The question's and the choice's ids of an answer's fields as answerForm wrote them (a
// journal keeps them as texts); null for one that is not there.
std::pair<Json, Json> answerIdsOf(const QList<QPair<QString, QString>>& fields);
void sendAnswer(QObject* context, const api::Form& form, api::Callback done);

// What an answer's reply means, as the console is told it.
struct Verdict {
    KeyedSender::Outcome outcome = KeyedSender::Outcome::Retry;
    // The server's refusal: true as too late (the exam's time is over), false for another
    // reason; none when the server refused nothing.
    std::optional<bool> closed;
};
// `early`: nearer the exam's start than its end by the server's clock. A 200 saves it; a
// 409 early on is a start still to come and is sent again, a 409 later is the end passed;
// another refusal that a resend cannot change, or another success status, is refused.
Verdict judgeAnswer(const api::Reply& reply, bool early);

}  // namespace examanswer
