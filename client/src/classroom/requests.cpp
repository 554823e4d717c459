#include "classroom/requests.h"

#include "common/records.h"

namespace classroom {

void listClassRooms(QObject* context, const QString& failure, api::ListDone done) {
    api::postForList(context, QStringLiteral("api/listclassroom"), api::Form::withTeacher(),
                     failure, std::move(done));
}

QStringList classRoomNames(const Json& list) { return records::textsOf(list, "class_room_name"); }

}  // namespace classroom
