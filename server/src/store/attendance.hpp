#pragma once

#include <string>
#include <vector>

#include <soci/soci.h>

namespace sorvane::store {

// One student's mark in a subject's attendance list of one day. `absent` 1
// means the student came (the client's name for the flag).
struct AttendanceRow {
    long long id = 0;
    long long studentId = 0;
    std::string day;  // local "yyyy-MM-dd"
    int absent = 1;
    int reason = 0;
};

// Adds a row marked as come for each student that has none on that day;
// rows already there keep their marks.
void generateAttendance(soci::session& sql, long long subjectId, const std::string& day,
                        const std::vector<long long>& studentIds, long long now);
// The day's live rows of live students, in the order they were made.
std::vector<AttendanceRow> attendanceOfDay(soci::session& sql, long long subjectId,
                                           const std::string& day);
void softDeleteAttendanceOfDay(soci::session& sql, long long subjectId, const std::string& day,
                               long long now);
// False when the student has no row that day.
bool setAttendanceMark(soci::session& sql, long long subjectId, long long studentId,
                       const std::string& day, int absent, int reason);
bool setAttendanceReason(soci::session& sql, long long subjectId, long long studentId,
                         const std::string& day, int reason);
// Every live row of the student in the subject, oldest day first.
std::vector<AttendanceRow> attendanceHistory(soci::session& sql, long long subjectId,
                                             long long studentId);

}  // namespace sorvane::store
