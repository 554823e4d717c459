#include "subject/requests.h"

#include "classroom/requests.h"
#include "common/records.h"

namespace subject {

void listSubjectsOfClassRoom(QObject* context, const Json& classRoomId, const QString& failure,
                             api::ListDone done) {
    api::postForList(context, QStringLiteral("api/listsubjectbyclassroom"),
                     api::Form::withTeacher().add(QStringLiteral("class_room_id"), classRoomId),
                     failure, std::move(done));
}

QStringList subjectTitles(const Json& list) { return records::textsOf(list, "title"); }

ClassRoomPicker::Loads pickerLoads() {
    return {[](QObject* context, const QString& failure, api::ListDone done) {
                classroom::listClassRooms(context, failure, std::move(done));
            },
            listSubjectsOfClassRoom};
}

}  // namespace subject
