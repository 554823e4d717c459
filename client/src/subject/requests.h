#pragma once

#include <QStringList>
#include <functional>
#include <optional>

#include "common/api.h"
#include "common/class_room_picker.h"

// Requests about subjects, and what their records mean. The list of a class room's
// subjects is sent by several screens, each with its own console message for a failure.
namespace subject {

// "api/listsubjectbyclassroom" with `tokenID`, `teacher_id` and "class_room_id" (left
// out when null): the subjects of one class room.
void listSubjectsOfClassRoom(QObject* context, const Json& classRoomId, const QString& failure,
                             api::ListDone done);

// The "title" of each subject, in order; throws records::WrongShape when one is not a JSON
// string.
QStringList subjectTitles(const Json& list);

// "api/listsubject" with the standard fields: every subject of the teacher, each with its
// class room record under "classRoom" (a subject without one makes the list wrong).
void listSubjects(QObject* context, const QString& failure, api::ListDone done);

// The subject's class room record ("classRoom"); null when it has none.
Json classRoomOf(const Json& subject);

// What the subject table shows of a record: "title" and the three weights
// "score_class_room", "score_activity" and "score_exam", each as its text form whatever
// its JSON type.
QString titleOf(const Json& subject);
QString scoreClassRoomOf(const Json& subject);
QString scoreActivityOf(const Json& subject);
QString scoreExamOf(const Json& subject);

// What the add/edit form sends, as typed; `classRoomId` is left out when null.
struct SubjectFields {
    Json classRoomId;
    QString title;
    QString scoreClassRoom;
    QString scoreActivity;
    QString scoreExam;
};

// A subject as the edit form takes it: an "id" (an integer, or digits in a text), the
// title and the three weights as texts, and its class room's "class_room_name".
struct SubjectRecord {
    qint64 id = 0;
    QString title;
    QString scoreClassRoom;
    QString scoreActivity;
    QString scoreExam;
    QString classRoomName;
};
// Nothing when a key is missing or of another type: such a record cannot fill the form.
std::optional<SubjectRecord> readSubject(const Json& record);
// The subject's "id" as a delete sends it: an integer, or digits in a text.
std::optional<qint64> idOf(const Json& record);

using Done = std::function<void()>;

// "api/addsubject" with the standard fields, "class_room_id", "title", "score_class_room",
// "score_activity" and "score_exam". Failure: "Wrong add subject".
void addSubject(QObject* context, const SubjectFields& fields, Done done);
// "api/editsubject": the fields of add, then "id". Failure: "Wrong edit subject".
void editSubject(QObject* context, qint64 id, const SubjectFields& fields, Done done);
// "api/deletesubject" with the standard fields and "id". Failure: "Wrong delete subject".
void deleteSubject(QObject* context, qint64 id, Done done);
// The shared class room list and the subjects of a class room, as a ClassRoomPicker loads
// them.
ClassRoomPicker::Loads pickerLoads();

}  // namespace subject
