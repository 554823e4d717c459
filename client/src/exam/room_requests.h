#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "common/api.h"

// The teacher's requests about exam rooms ("api/listexam", "api/createexam",
// "api/editexam", "api/deleteexam", "api/duplicateexam") and the reading of an exam room
// record as the list gives it. The table shows the records as they came; what the screen
// needs of one is read here.
namespace examroom {

// What a form sends for an exam room, as typed.
struct Fields {
    Json subjectId;
    QString start;  // "yyyy-MM-dd HH:mm"
    QString end;
    QString code;       // the exam code
    QString totalTime;  // whole minutes
};

// The fields of a row that the form is filled with for an edit.
struct Editable {
    qint64 id = 0;
    QString subjectTitle;
    QString classRoomName;
    QString start;
    QString end;
    QString code;
    QString totalTime;
};

// An exam room record's parts as shown ("null" for a missing one, as the table shows it).
QString idText(const Json& room);
QString subjectTitleOf(const Json& room);
QString classRoomNameOf(const Json& room);
QString startOf(const Json& room);
QString endOf(const Json& room);
QString codeOf(const Json& room);
// Nothing when the row lacks an id, its subject's title or its class room's name.
std::optional<Editable> editableOf(const Json& room);

// "api/listexam" with the standard fields and "subject_id" (null: every exam room).
// `wanted` is asked first: an answer no longer wanted is dropped unread, failure or not.
// `done` gets a list of records; a failure or another shape writes "Wrong List Exam".
void listExamRooms(QObject* context, const Json& subjectId, std::function<bool()> wanted,
                   std::function<void(const Json& rooms)> done);
// "api/createexam" with the standard fields and the form's. `codeTaken` runs when the code
// is another room's already (before the failure is told); `created` gets the new record.
void createExamRoom(QObject* context, const Fields& fields, std::function<void()> codeTaken,
                    std::function<void(const Json& room)> created);
// "api/editexam": the form's fields and "exam_id". `after` runs once the answer is handled,
// whatever it was.
void editExamRoom(QObject* context, const Fields& fields, qint64 examId,
                  std::function<void()> edited, std::function<void()> after);
// "api/deleteexam" with "exam_id" as the row has it; `deleted` gets the id as a number,
// when it is one.
void deleteExamRoom(QObject* context, const Json& room,
                    std::function<void(std::optional<qint64> id)> deleted);
// "api/duplicateexam" with "exam_id" and the copy's new "url_answer".
void duplicateExamRoom(QObject* context, const Json& room, const QString& code,
                       std::function<void()> duplicated, std::function<void()> after);

// "api/exampage": the address the server says students open the exam page at; empty when
// it names none, or when it has no such action (an older server), which the console is told.
void examPageAddress(QObject* context, std::function<void(const QString& address)> done);

}  // namespace examroom
