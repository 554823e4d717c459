#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "common/api.h"
#include "common/send_journal.h"

// The attendance screens' requests: today's list of a subject (check, generate, remove),
// the two marks of a student, and a student's history. The paths, fields, JSON reading and
// success rules live here; the screens get marks and outcomes.
namespace attendance {

// One student's row of the day's list.
struct AttendanceMark {
    qint64 studentId = 0;
    bool came = false;    // "absent" equal to 1 means came
    bool reason = false;  // "reason" equal to 1: the absence has a reason
};

// A row's mark; none when its "student_id" names no student.
std::optional<AttendanceMark> markOf(const Json& row);

// The id of a student record of the class room's list; none when it has none that is a
// number or a text of digits.
std::optional<qint64> studentIdOf(const Json& student);

// A student's marks in a subject wait for each other, whichever box they are of: marking
// "came" clears the reason on the server too, so the two must reach it in the user's
// order. Another subject's list is another lane.
QString laneOf(const Json& subjectId, qint64 studentId);

// What "api/absentcheckgeneratedate" answered: today's rows, as sent, and their marks.
struct Check {
    Json rows;
    QList<AttendanceMark> marks;  // of the rows whose student is known, in order
    bool generated = false;       // today's list exists: the answer held a row
};
// Reads a check's answer; throws records::WrongShape when it is no list of records.
Check checkOf(const Json& body);

// Asks whether today's list of `students` in `subjectId` exists. Only an answer of status
// 200 with a body counts, and only while `wanted` says so when it arrives (a newer check
// was sent): `done` gets the check, or none when the answer had the wrong shape. A failed
// exchange, and a wrong shape, write the error and "Wrong check generadate date".
void checkList(QObject* context, const Json& subjectId, const Json& students,
               std::function<bool()> wanted, std::function<void(std::optional<Check>)> done);

// Makes today's list ("api/absentgeneratedate") or removes it
// ("api/deleteabsentgeneratedate"); `done` hears whether it was done, however the request
// ended.
void generateList(QObject* context, const Json& subjectId, const Json& students,
                  std::function<void(bool done)> done);
void removeList(QObject* context, const Json& subjectId, const Json& students,
                std::function<void(bool done)> done);

// One mark of a student sent on its own: whether the student came ("api/editabsent") or
// whether the absence has a reason ("api/editabsentreason").
struct MarkSave {
    QString path;
    api::Form form;
    SendJournal::Entry entry;  // what the journal keeps of it until the server has answered
};
MarkSave cameSave(const QString& lane, const Json& subjectId, const Json& studentId, bool came);
MarkSave reasonSave(const QString& lane, const Json& subjectId, const Json& studentId, bool reason);
// Sends one attempt of `save` under `key`. Stored only on status 200 with a body; a failed
// exchange writes "Wrong Edit Absent". A mark is never sent again: anything else is refused.
void sendMark(QObject* owner, const MarkSave& save, const QByteArray& key,
              std::function<void(bool stored)> done);

// A day of a student's history: "absent" is looked at first, since a student who came has
// no absence to excuse; then "reason" equal to 1.
enum class Day { Came, AbsentWithReason, AbsentWithoutReason };
Day dayOf(const Json& row);
// The day's "date", as the server wrote it ("null" when it has none).
QString dateOf(const Json& row);

// "api/listhistoryabsent": the student's rows in the subject, every element a record.
void listHistory(QObject* context, const Json& subjectId, const Json& studentId,
                 api::ListDone done);

}  // namespace attendance
