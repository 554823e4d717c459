#include "exam/answer_requests.h"

#include "common/console.h"
#include "common/records.h"
#include "common/time_util.h"

namespace examanswer {

namespace {

Json field(const Json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? Json(nullptr) : *it;
}

}  // namespace

Json idOf(const Json& record) { return field(record, "id"); }

QString idText(const Json& id) { return json::textOf(id); }

std::optional<QDateTime> examTimeOf(const Json& exam, const char* key) {
    const Json t = field(exam, key);
    if (!t.is_string()) return std::nullopt;
    return timeutil::parseIsoLocal(json::fromStd(t.get<std::string>()));
}

const char* const kAnswerPath = "api/answerquestion";

QList<ExamQuestion> readQuestions(const Json& list) {
    records::requireRecordList(list);
    QList<ExamQuestion> out;
    for (const Json& q : list) {
        ExamQuestion question;
        const auto id = json::normaliseId(q.at("id"));
        if (!id) throw records::WrongShape("question id");
        question.id = *id;
        question.rawId = q.at("id");
        question.question = json::textOf(q.at("question"));
        records::requireRecordList(q.at("answers"));
        for (const Json& a : q.at("answers")) {
            const auto choiceId = json::normaliseId(a.at("id"));
            if (!choiceId) throw records::WrongShape("answer id");
            question.choices.append(Choice{*choiceId, a.at("id"), json::textOf(a.at("answer"))});
        }
        out.append(question);
    }
    return out;
}

std::optional<QMap<qint64, qint64>> readStoredAnswers(const Json& body) {
    if (!body.is_object()) return std::nullopt;
    QMap<qint64, qint64> out;
    for (const auto& [key, value] : body.items()) {
        const auto question = json::normaliseId(Json(key));
        const auto choice = json::normaliseId(value);
        if (!question || !choice) return std::nullopt;
        out.insert(*question, *choice);
    }
    return out;
}

QuestionsReply questionsOf(const api::Reply& r) {
    QuestionsReply out;
    // 409: the exam is not shown yet, which changes at its start.
    out.again = r.exchangeFailed() && (KeyedSender::worthRetrying(r) || r.status == 409);
    api::whenOk(r, QStringLiteral("Wrong List Question"), [&] {
        QList<ExamQuestion> read = readQuestions(r.body);
        // An exam of a single question is an exam too; an empty list is none yet.
        if (read.isEmpty()) {
            out.again = true;
            return;
        }
        out.questions = std::move(read);
    });
    return out;
}

StoredAnswersReply storedAnswersOf(const api::Reply& r) {
    StoredAnswersReply out;
    if (r.localError || r.exchangeFailed()) {
        console::write(r.errorText);
        console::write(QStringLiteral("Wrong List Student Answer"));
        out.again = KeyedSender::worthRetrying(r);
        return out;
    }
    if (r.status == 200) out.answers = readStoredAnswers(r.body);
    return out;
}

void studentExam(QObject* context, const Json& exam, api::Callback done) {
    const api::Form form =
        api::Form::withToken()
            .add(QStringLiteral("exam_id"), field(exam, "id"))
            .add(QStringLiteral("subject_id"), field(field(exam, "subject"), "id"));
    api::post(context, QStringLiteral("api/studentexam"), form, std::move(done));
}

void listStudentAnswers(QObject* context, const Json& questions, const Json& studentId,
                        api::Callback done) {
    const api::Form form = api::Form::withToken()
                               .add(QStringLiteral("question"), questions)
                               .add(QStringLiteral("student_id"), studentId);
    api::post(context, QStringLiteral("api/liststudentanswer"), form, std::move(done));
}

api::Form answerForm(const Json& questionId, const Json& choiceId, const Json& studentId,
                     int questionCount, const Json& examId) {
    return api::Form::withToken()
        .add(QStringLiteral("question_id"), questionId)
        .add(QStringLiteral("answer_id"), choiceId)
        .add(QStringLiteral("student_id"), studentId)
        .add(QStringLiteral("count_question"), questionCount)
        .add(QStringLiteral("exam_id"), examId);
}

std::pair<Json, Json> answerIdsOf(const QList<QPair<QString, QString>>& fields) {
    std::pair<Json, Json> ids;
    for (const auto& [name, value] : fields) {
        if (name == QStringLiteral("question_id")) ids.first = json::toStd(value);
        if (name == QStringLiteral("answer_id")) ids.second = json::toStd(value);
    }
    return ids;
}

void sendAnswer(QObject* context, const api::Form& form, api::Callback done) {
    api::post(context, QString::fromLatin1(kAnswerPath), form, std::move(done));
}

Verdict judgeAnswer(const api::Reply& r, bool early) {
    using Outcome = KeyedSender::Outcome;
    Verdict v;
    if (r.exchangeFailed()) {
        console::write(r.errorText);
        console::write(QStringLiteral("Wrong Answer Question"));
        const bool closed = r.status == 409 && !early;
        if (closed || (r.status != 409 && !KeyedSender::worthRetrying(r))) {
            v.outcome = Outcome::Refused;
            v.closed = closed;
        }
    } else if (!r.localError && r.status == 200) {
        console::write(QStringLiteral("answer"));
        v.outcome = Outcome::Saved;
    } else if (!r.localError) {
        // Another success status is no success, says nothing, and would come back the
        // same on every resend.
        v.outcome = Outcome::Refused;
    }
    return v;
}

}  // namespace examanswer
