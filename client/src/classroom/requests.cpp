#include "classroom/requests.h"

#include "common/console.h"
#include "common/records.h"
#include "common/table_column.h"

namespace classroom {

void listClassRooms(QObject* context, const QString& failure, api::ListDone done,
                    api::EmptyList empty) {
    api::postForList(context, QStringLiteral("api/listclassroom"), api::Form::withTeacher(),
                     failure, std::move(done), empty);
}

QStringList classRoomNames(const Json& list) { return records::textsOf(list, "class_room_name"); }

Json lastIdNamed(const Json& list, const QString& name) {
    try {
        return json::lookupId(list, "class_room_name", name).value_or(Json());
    } catch (const Json::exception&) {
        return Json();
    }
}

std::optional<ClassRoomName> readClassRoomName(const Json& record) {
    const auto id = records::integerId(record);
    const auto name = records::stringOf(record, "class_room_name");
    if (!id || !name) return std::nullopt;
    return ClassRoomName{*id, *name};
}

std::optional<qint64> integerIdOf(const Json& classRoom) { return records::integerId(classRoom); }

Json idOf(const Json& classRoom) {
    if (!classRoom.is_object()) return Json();
    const auto it = classRoom.find("id");
    return it == classRoom.end() ? Json() : *it;
}

QString nameOf(const Json& classRoom) {
    return classRoom.is_object() ? cellValue(classRoom, "class_room_name") : QString();
}

QString studentCountOf(const Json& classRoom) {
    return classRoom.is_object() ? cellValue(classRoom, "count_student") : QString();
}

void addClassRoom(QObject* context, const QString& name, RecordDone done) {
    const api::Form form =
        api::Form::withTeacher().add(QStringLiteral("class_room_name"), json::toStd(name));
    api::post(context, QStringLiteral("api/addclassroom"), form,
              [done = std::move(done)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong add class room"), [&] {
                      records::requireRecord(r.body);
                      done(r.body);
                  });
              });
}

void editClassRoom(QObject* context, qint64 id, const QString& name, Done done) {
    const api::Form form = api::Form::withTeacher()
                               .add(QStringLiteral("class_room_name"), json::toStd(name))
                               .add(QStringLiteral("id"), id);
    api::post(context, QStringLiteral("api/editclassroom"), form,
              [done = std::move(done)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong edit class room"), done);
              });
}

void deleteClassRoom(QObject* context, qint64 id, Done done) {
    const api::Form form = api::Form::withTeacher().add(QStringLiteral("id"), id);
    api::post(context, QStringLiteral("api/deleteclassroom"), form,
              [done = std::move(done)](const api::Reply& r) {
                  api::whenOk(r, QStringLiteral("Wrong delete class room"), [&] {
                      console::write(json::textOf(r.body));
                      done();
                  });
              });
}

}  // namespace classroom
