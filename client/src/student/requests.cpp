#include "student/requests.h"

namespace student {

void listStudentsOfClassRoom(QObject* context, const Json& classRoomId, const QString& failure,
                             api::ListDone done) {
    api::postForList(context, QStringLiteral("api/liststudent"),
                     api::Form::withTeacher().add(QStringLiteral("class_room_id"), classRoomId),
                     failure, std::move(done));
}

}  // namespace student
