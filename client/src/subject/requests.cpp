#include "subject/requests.h"

#include "common/records.h"

namespace subject {

void listSubjectsOfClassRoom(QObject* context, const Json& classRoomId, const QString& failure,
                             api::ListDone done) {
    api::postForList(context, QStringLiteral("api/listsubjectbyclassroom"),
                     api::Form::withTeacher().add(QStringLiteral("class_room_id"), classRoomId),
                     failure, std::move(done));
}

QStringList subjectTitles(const Json& list) { return records::textsOf(list, "title"); }

}  // namespace subject
