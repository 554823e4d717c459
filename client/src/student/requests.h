#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "common/api.h"

// The server's refusal of an imported file in the current language, from its "reason",
// "row", "column" and "other_row" (docs/api.md, api/importcsv); empty for a reason not
// known here, whose "error" words are shown instead.
QString translatedImportReason(const Json& body);

// Requests about students, and what their records mean. The list request is sent by
// several screens, each with its own console message for a failure.
namespace student {

// "api/liststudent" with `tokenID`, `teacher_id` and "class_room_id" (left out when
// null): the students of one class room, in the order to show. The records come back
// whole, with every key the server sent, for the screens that send them back.
void listStudentsOfClassRoom(QObject* context, const Json& classRoomId, const QString& failure,
                             api::ListDone done);

// What the add/edit form sends, as typed; `classRoomId` as the class room record gave it
// (left out when null).
struct StudentFields {
    QString studentCode;
    QString firstName;
    QString lastName;
    Json classRoomId;
};

// A student as the edit form takes it: an integer "id" and the three texts.
struct StudentRecord {
    qint64 id = 0;
    QString studentCode;
    QString firstName;
    QString lastName;
};
// Nothing when a key is missing or of another type: such a record cannot fill the form.
std::optional<StudentRecord> readStudent(const Json& record);
// What the student table shows of a record: "student_code", and "first_name" and
// "last_name" with a space between, each as its text form whatever its JSON type.
QString codeOf(const Json& record);
QString fullNameOf(const Json& record);
// The student record's "id" when it is a JSON integer, as a delete sends it.
std::optional<qint64> integerIdOf(const Json& record);

// What a change hands its screen. It runs inside the success test (api::whenOk), so it may
// throw records::WrongShape to report the request's failure message too.
using RecordDone = std::function<void(const Json& record)>;
using Done = std::function<void()>;

// "api/addstudent" with `tokenID` (no `teacher_id`), "student_code", "first_name",
// "last_name" and "class_room_id": `done` gets the new student record (it must be one).
// Failure: "Wrong add student".
void addStudent(QObject* context, const StudentFields& fields, RecordDone done);
// "api/editstudent": the fields of add, then "id". Failure: "Wrong edit Student".
void editStudent(QObject* context, qint64 id, const StudentFields& fields, Done done);
// "api/deletestudent" with `tokenID`, "id" and "class_room_id". Failure: "Wrong delete
// student".
void deleteStudent(QObject* context, qint64 id, const Json& classRoomId, Done done);

// How an import ended.
struct ImportAnswer {
    enum class Outcome {
        Imported,     // status 200 with a body: the list has new students
        Unchanged,    // another success status, no body, or a file that could not be read
        Unreachable,  // no answer at all
        Busy,         // status 503
        ServerFault,  // another status of 500 and above: some students may have been stored
        Refused,      // the server refused the file or the request
    };
    Outcome outcome = Outcome::Unchanged;
    // Refused: what was wrong, in a line a teacher can act on ("Row 7: the last name is
    // empty.") in the current language, or the server's own words; empty when the server
    // said nothing of use.
    QString reason;
};

// "api/importcsv" with `tokenID`, "class_room_id" and the file as "upfile" under its own
// name. A failed exchange writes the server's answer and then "Wrong import csv student"
// to the console; the screen tells the teacher itself (no notice repeats it).
void importStudents(QObject* context, const Json& classRoomId, const QString& fileName,
                    const QString& filePath, std::function<void(const ImportAnswer&)> done);

}  // namespace student
