#pragma once

#include <optional>
#include <string>

#include <soci/soci.h>

namespace sorvane::store {

struct ExamRoomFields {
    long long subjectId = 0;
    std::string startTime;
    std::string endTime;
    std::string urlAnswer;   // the exam code
    std::string timeAnswer;  // minutes allowed, as sent
};

struct ExamRoom {
    long long id = 0;
    ExamRoomFields fields;
};

// A live exam room whose subject and class room are live and the teacher's.
std::optional<ExamRoom> findExamRoom(soci::session& sql, long long teacherId, long long id);
long long insertExamRoom(soci::session& sql, const ExamRoomFields& fields, long long now);

}  // namespace sorvane::store
