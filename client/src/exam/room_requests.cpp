#include "exam/room_requests.h"

#include "common/console.h"
#include "common/records.h"
#include "common/table_column.h"

namespace examroom {

namespace {

Json member(const Json& record, const char* key) {
    return record.is_object() ? record.value(key, Json()) : Json();
}

api::Form formOf(const Fields& f) {
    return api::Form::withTeacher()
        .add(QStringLiteral("subject_id"), f.subjectId)
        .add(QStringLiteral("start_date"), json::toStd(f.start))
        .add(QStringLiteral("end_date"), json::toStd(f.end))
        .add(QStringLiteral("url_answer"), json::toStd(f.code))
        .add(QStringLiteral("time_answer"), json::toStd(f.totalTime));
}

}  // namespace

QString idText(const Json& room) { return cellValue(room, "id"); }
QString subjectTitleOf(const Json& room) { return cellValue(member(room, "subject"), "title"); }
QString classRoomNameOf(const Json& room) {
    return cellValue(member(member(room, "subject"), "classRoom"), "class_room_name");
}
QString startOf(const Json& room) { return cellValue(room, "start_time"); }
QString endOf(const Json& room) { return cellValue(room, "end_time"); }
QString codeOf(const Json& room) { return cellValue(room, "url_answer"); }

std::optional<Editable> editableOf(const Json& room) {
    const auto id = json::normaliseId(member(room, "id"));
    const Json subject = member(room, "subject");
    const auto title = records::stringOf(subject, "title");
    const auto classRoom = records::stringOf(member(subject, "classRoom"), "class_room_name");
    if (!id || !title || !classRoom) return std::nullopt;
    return Editable{*id,
                    *title,
                    *classRoom,
                    startOf(room),
                    endOf(room),
                    codeOf(room),
                    cellValue(room, "time_answer")};
}

void listExamRooms(QObject* context, const Json& subjectId, std::function<bool()> wanted,
                   std::function<void(const Json& rooms)> done) {
    const api::Form form = api::Form::withTeacher().add(QStringLiteral("subject_id"), subjectId);
    api::post(context, QStringLiteral("api/listexam"), form,
              [wanted = std::move(wanted), done = std::move(done)](const api::Reply& r) {
                  if (!wanted()) return;
                  api::whenOk(r, QStringLiteral("Wrong List Exam"), [&] {
                      records::requireRecordList(r.body);
                      done(r.body);
                  });
              });
}

void createExamRoom(QObject* context, const Fields& fields, std::function<void()> codeTaken,
                    std::function<void(const Json& room)> created) {
    api::post(
        context, QStringLiteral("api/createexam"), formOf(fields),
        [codeTaken = std::move(codeTaken), created = std::move(created)](const api::Reply& r) {
            if (r.status == 409 && r.body.is_object() &&
                r.body.value("code", Json()) == "exam_code_taken")
                codeTaken();
            api::whenOk(r, QStringLiteral("Wrong Create Exam"), [&] {
                // The editor reads the new exam room's id and subject from the answer.
                records::requireRecord(r.body);
                created(r.body);
            });
        });
}

void editExamRoom(QObject* context, const Fields& fields, qint64 examId,
                  std::function<void()> edited, std::function<void()> after) {
    const api::Form form = formOf(fields).add(QStringLiteral("exam_id"), examId);
    api::post(context, QStringLiteral("api/editexam"), form,
              [edited = std::move(edited), after = std::move(after)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong Edit Exam.!"), [&] { edited(); });
                  after();
              });
}

void deleteExamRoom(QObject* context, const Json& room,
                    std::function<void(std::optional<qint64> id)> deleted) {
    const api::Form form =
        api::Form::withTeacher().add(QStringLiteral("exam_id"), member(room, "id"));
    const std::optional<qint64> id = json::normaliseId(member(room, "id"));
    api::post(context, QStringLiteral("api/deleteexam"), form,
              [id, deleted = std::move(deleted)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong Delete Exam"), [&] { deleted(id); });
              });
}

void duplicateExamRoom(QObject* context, const Json& room, const QString& code,
                       std::function<void()> duplicated, std::function<void()> after) {
    const api::Form form = api::Form::withTeacher()
                               .add(QStringLiteral("exam_id"), member(room, "id"))
                               .add(QStringLiteral("url_answer"), json::toStd(code));
    api::post(context, QStringLiteral("api/duplicateexam"), form,
              [duplicated = std::move(duplicated), after = std::move(after)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong duplicate Exam"), [&] { duplicated(); });
                  after();
              });
}

void examPageAddress(QObject* context, std::function<void(const QString& address)> done) {
    api::get(context, QStringLiteral("api/exampage"),
             [done = std::move(done)](const api::Reply& r) {
                 QString fromServer;
                 if (r.isOk() && r.body.is_object()) {
                     const auto url = r.body.find("url");
                     if (url != r.body.end() && url->is_string())
                         fromServer = json::fromStd(url->get<std::string>());
                 } else {
                     // An older server has no such action: this client's own address is the best
                     // guess.
                     console::write(QStringLiteral("Wrong exam page address"));
                 }
                 done(fromServer);
             });
}

}  // namespace examroom
