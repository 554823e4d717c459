#include "subject/requests.h"

#include "classroom/requests.h"
#include "common/records.h"
#include "common/table_column.h"

namespace subject {

void listSubjectsOfClassRoom(QObject* context, const Json& classRoomId, const QString& failure,
                             api::ListDone done) {
    api::postForList(context, QStringLiteral("api/listsubjectbyclassroom"),
                     api::Form::withTeacher().add(QStringLiteral("class_room_id"), classRoomId),
                     failure, std::move(done));
}

QStringList subjectTitles(const Json& list) { return records::textsOf(list, "title"); }

void listSubjects(QObject* context, const QString& failure, api::ListDone done) {
    api::postForList(context, QStringLiteral("api/listsubject"), api::Form::withTeacher(), failure,
                     [done = std::move(done)](const Json& list) {
                         for (const Json& subject : list)
                             records::requireRecord(classRoomOf(subject));
                         done(list);
                     });
}

Json classRoomOf(const Json& subject) {
    if (!subject.is_object()) return Json();
    return subject.value("classRoom", Json());
}

QString titleOf(const Json& subject) { return cellValue(subject, "title"); }
QString scoreClassRoomOf(const Json& subject) { return cellValue(subject, "score_class_room"); }
QString scoreActivityOf(const Json& subject) { return cellValue(subject, "score_activity"); }
QString scoreExamOf(const Json& subject) { return cellValue(subject, "score_exam"); }

std::optional<SubjectRecord> readSubject(const Json& record) {
    const auto id = idOf(record);
    const auto title = records::stringOf(record, "title");
    const auto scoreClassRoom = records::stringOf(record, "score_class_room");
    const auto scoreActivity = records::stringOf(record, "score_activity");
    const auto scoreExam = records::stringOf(record, "score_exam");
    const auto classRoom = records::stringOf(classRoomOf(record), "class_room_name");
    if (!id || !title || !scoreClassRoom || !scoreActivity || !scoreExam || !classRoom)
        return std::nullopt;
    return SubjectRecord{*id, *title, *scoreClassRoom, *scoreActivity, *scoreExam, *classRoom};
}

std::optional<qint64> idOf(const Json& record) {
    if (!record.is_object()) return std::nullopt;
    return json::normaliseId(record.value("id", Json()));
}

namespace {

api::Form subjectForm(const SubjectFields& fields) {
    return api::Form::withTeacher()
        .add(QStringLiteral("class_room_id"), fields.classRoomId)
        .add(QStringLiteral("title"), json::toStd(fields.title))
        .add(QStringLiteral("score_class_room"), json::toStd(fields.scoreClassRoom))
        .add(QStringLiteral("score_activity"), json::toStd(fields.scoreActivity))
        .add(QStringLiteral("score_exam"), json::toStd(fields.scoreExam));
}

}  // namespace

void addSubject(QObject* context, const SubjectFields& fields, Done done) {
    api::post(context, QStringLiteral("api/addsubject"), subjectForm(fields),
              [done = std::move(done)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong add subject"), done);
              });
}

void editSubject(QObject* context, qint64 id, const SubjectFields& fields, Done done) {
    api::post(context, QStringLiteral("api/editsubject"),
              subjectForm(fields).add(QStringLiteral("id"), id),
              [done = std::move(done)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong edit subject"), done);
              });
}

void deleteSubject(QObject* context, qint64 id, Done done) {
    api::post(context, QStringLiteral("api/deletesubject"),
              api::Form::withTeacher().add(QStringLiteral("id"), id),
              [done = std::move(done)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong delete subject"), done);
              });
}

ClassRoomPicker::Loads pickerLoads() {
    return {[](QObject* context, const QString& failure, api::ListDone done) {
                classroom::listClassRooms(context, failure, std::move(done));
            },
            listSubjectsOfClassRoom};
}

}  // namespace subject
