#pragma once

#include <QStringList>

#include "common/api.h"
#include "common/class_room_picker.h"

// Requests about subjects that several screens send. Each screen passes its own console
// message for a failure.
namespace subject {

// "api/listsubjectbyclassroom" with `tokenID`, `teacher_id` and "class_room_id" (left
// out when null): the subjects of one class room.
void listSubjectsOfClassRoom(QObject* context, const Json& classRoomId, const QString& failure,
                             api::ListDone done);

// The "title" of each subject, in order; throws records::WrongShape when one is not a JSON
// string.
QStringList subjectTitles(const Json& list);

// The shared class room list and the subjects of a class room, as a ClassRoomPicker loads
// them.
ClassRoomPicker::Loads pickerLoads();

}  // namespace subject
