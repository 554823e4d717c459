#include "exam/question_requests.h"

#include "common/console.h"
#include "common/records.h"

namespace examquestion {

namespace {

Json member(const Json& record, const char* key) {
    return record.is_object() ? record.value(key, Json()) : Json();
}

StoredChoice choiceOf(const Json& answer) {
    StoredChoice c;
    c.value = storedText(answer, "answer");
    try {
        c.marked = answer.is_object() && answer.contains("answer_true") &&
                   json::toInt(answer.at("answer_true")) == 1;
    } catch (const std::exception&) {
    }
    c.shownRight = storedText(answer, "answer_true") != QLatin1String("0");
    return c;
}

api::Form formOf(const Fields& f) {
    api::Form form = api::Form::withTeacher()
                         .add(QStringLiteral("subject_id"), f.subjectId)
                         .add(QStringLiteral("exam_id"), f.examId)
                         .add(QStringLiteral("question"), json::toStd(f.question));
    for (int i = 0; i < 4; ++i)
        form.add(QStringLiteral("answer") + QString::number(i + 1),
                 json::toStd(f.answers.value(i)));
    form.add(QStringLiteral("answer_correct"), f.correct);
    return form;
}

}  // namespace

QString storedText(const Json& record, const char* key) {
    if (!record.is_object()) return QString();
    const auto it = record.find(key);
    return it == record.end() ? QString() : json::textOf(*it);
}

QString questionOf(const Json& question) { return storedText(question, "question"); }
QString examCodeOf(const Json& examRoom) { return storedText(examRoom, "url_answer"); }

QList<StoredChoice> choicesOf(const Json& question) {
    QList<StoredChoice> out;
    const Json answers = member(question, "answers");
    if (!answers.is_array()) return out;
    for (const Json& a : answers) out.append(choiceOf(a));
    return out;
}

std::optional<Editable> editableOf(const Json& question) {
    const auto id = json::normaliseId(member(question, "id"));
    const Json answers = member(question, "answers");
    if (!id || !answers.is_array()) return std::nullopt;
    Editable e{*id, questionOf(question), answers, {}};
    for (int i = 0; i < 4; ++i)
        e.choices.append(choiceOf(i < static_cast<int>(answers.size()) ? answers[i] : Json()));
    return e;
}

Fields fieldsFor(const Json& examRoom, QString question, QStringList answers, int correct) {
    return {member(examRoom, "subject_id"), member(examRoom, "id"), std::move(question),
            std::move(answers), correct};
}

void listQuestions(QObject* context, const Json& examRoom, std::function<void(const Json&)> done) {
    const api::Form form = api::Form::withTeacher()
                               .add(QStringLiteral("subject_id"), member(examRoom, "subject_id"))
                               .add(QStringLiteral("exam_id"), member(examRoom, "id"));
    api::post(context, QStringLiteral("api/listquestion"), form,
              [done = std::move(done)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong List Question"), [&] {
                      records::requireRecordList(r.body);
                      done(r.body);
                  });
              });
}

void createQuestion(QObject* context, const Fields& fields, std::function<void()> created,
                    std::function<void()> after) {
    api::post(context, QStringLiteral("api/creatquestion"), formOf(fields),
              [created = std::move(created), after = std::move(after)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong Create Question"), [&] { created(); });
                  after();
              });
}

void editQuestion(QObject* context, const Fields& fields, qint64 questionId, const Json& answers,
                  std::function<void()> edited) {
    const api::Form form = formOf(fields)
                               .add(QStringLiteral("question_id"), questionId)
                               .add(QStringLiteral("answers"), answers);
    api::post(context, QStringLiteral("api/editquestion"), form,
              [edited = std::move(edited)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong Create Question"), [&] { edited(); });
              });
}

void deleteQuestion(QObject* context, const Json& question,
                    std::function<void(std::optional<qint64> id)> deleted) {
    const api::Form form =
        api::Form::withTeacher().add(QStringLiteral("question_id"), member(question, "id"));
    const std::optional<qint64> id = json::normaliseId(member(question, "id"));
    api::post(context, QStringLiteral("api/deletequestion"), form,
              [id, deleted = std::move(deleted)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong Delete Question"), [&] { deleted(id); });
              });
}

void uploadImage(QObject* context, const Json& examRoom, const QString& fileName,
                 const QString& filePath, std::function<void(const QString& name)> uploaded,
                 std::function<void()> after) {
    const api::Form form = api::Form::withToken()
                               .add(QStringLiteral("class_room_id"), member(examRoom, "id"))
                               .addFile(QStringLiteral("uploadimg"), fileName, filePath);
    api::post(
        context, QStringLiteral("api/uploadimage"), form,
        [uploaded = std::move(uploaded), after = std::move(after)](const api::Reply& r) {
            if (r.localError || r.failed() || (r.isOk() && r.hasBody() && !r.body.is_string())) {
                console::write(r.errorText);
                console::write(QStringLiteral("Wrong Upload images"));
            } else if (r.isOk() && r.hasBody()) {
                const QString name = json::fromStd(r.body.get<std::string>());
                uploaded(name);
                console::write(name);
            }
            after();
        });
}

}  // namespace examquestion
