#pragma once

#include "common/api.h"

// Requests about students that several screens send. Each screen passes its own console
// message for a failure.
namespace student {

// "api/liststudent" with `tokenID`, `teacher_id` and "class_room_id" (left out when
// null): the students of one class room, in the order to show. The records come back
// whole, with every key the server sent, for the screens that send them back.
void listStudentsOfClassRoom(QObject* context, const Json& classRoomId, const QString& failure,
                             api::ListDone done);

}  // namespace student
