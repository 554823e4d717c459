#pragma once

#include <map>

#include <soci/soci.h>

namespace sorvane::store {

struct AttendanceCount {
    long long come = 0;
    long long days = 0;  // days on which the student has a row
};

// Per student of the subject's live attendance rows.
std::map<long long, AttendanceCount> attendanceCounts(soci::session& sql, long long subjectId);
// Per student: the live score-list scores of every activity plus the live
// question-and-answer scores of the subject.
std::map<long long, long long> activityScoreSums(soci::session& sql, long long subjectId);

struct ExamCounts {
    long long questions = 0;  // over all live exam rooms of the subject
    std::map<long long, long long> correctByStudent;
};
ExamCounts examCounts(soci::session& sql, long long subjectId);

}  // namespace sorvane::store
