#pragma once

#include <QStringList>

#include "common/api.h"

// Requests about class rooms that several screens send. Each screen passes its own
// console message for a failure.
namespace classroom {

// "api/listclassroom" with `tokenID` and `teacher_id`: the teacher's class rooms, in the
// order to show.
void listClassRooms(QObject* context, const QString& failure, api::ListDone done);

// The "class_room_name" of each class room, in order; throws records::WrongShape when one
// is not a JSON string.
QStringList classRoomNames(const Json& list);

}  // namespace classroom
