#pragma once

#include <QStringList>
#include <functional>
#include <optional>

#include "common/api.h"

// Requests about class rooms, and what their records mean. The list request is sent by
// several screens, each with its own console message for a failure.
namespace classroom {

// "api/listclassroom" with `tokenID` and `teacher_id`: the teacher's class rooms, in the
// order to show.
void listClassRooms(QObject* context, const QString& failure, api::ListDone done,
                    api::EmptyList empty = api::EmptyList::Ignored);

// The "class_room_name" of each class room, in order; throws records::WrongShape when one
// is not a JSON string.
QStringList classRoomNames(const Json& list);

// The "id" of the last class room of `list` whose "class_room_name" is `name`; null when
// none is (a form then leaves its "class_room_id" out), or when a name is not a text.
Json lastIdNamed(const Json& list, const QString& name);

// A class room as its edit form takes it: an integer "id" and a text "class_room_name".
struct ClassRoomName {
    qint64 id = 0;
    QString name;
};
// Nothing when the record lacks either, or has one of another type.
std::optional<ClassRoomName> readClassRoomName(const Json& record);

// The class room record's "id" when it is a JSON integer, as a delete sends it.
std::optional<qint64> integerIdOf(const Json& classRoom);
// The class room record's "id" as the server gave it (null when it has none), for the
// requests about its students and subjects.
Json idOf(const Json& classRoom);
// What a table or a title shows of a class room record: its "class_room_name" and its
// "count_student", each as its text form whatever its JSON type. Empty when it is no
// record.
QString nameOf(const Json& classRoom);
QString studentCountOf(const Json& classRoom);

// What a change hands its screen. It runs inside the success test (api::whenOk), so it may
// throw records::WrongShape to report the request's failure message too.
using RecordDone = std::function<void(const Json& record)>;
using Done = std::function<void()>;

// "api/addclassroom" with the standard fields and "class_room_name": `done` gets the new
// class room record (it must be one). Failure: "Wrong add class room".
void addClassRoom(QObject* context, const QString& name, RecordDone done);
// "api/editclassroom" with the standard fields, "class_room_name" and "id". Failure:
// "Wrong edit class room".
void editClassRoom(QObject* context, qint64 id, const QString& name, Done done);
// "api/deleteclassroom" with the standard fields and "id"; the server's answer goes to the
// console. Failure: "Wrong delete class room".
void deleteClassRoom(QObject* context, qint64 id, Done done);

}  // namespace classroom
