#pragma once

#include <optional>
#include <string>
#include <vector>

#include <soci/soci.h>

#include "store/subjects.hpp"
#include "store/tokens.hpp"

namespace sorvane::store {

struct ExamRoomFields {
    long long subjectId = 0;
    std::string startTime;  // local "yyyy-MM-dd HH:mm:ss"
    std::string endTime;
    std::string urlAnswer;   // the exam code
    std::string timeAnswer;  // minutes allowed, as sent
};

struct ExamRoom {
    long long id = 0;
    ExamRoomFields fields;
};

// An exam room with the subject (and class room) it belongs to.
struct ExamRoomWithSubject {
    ExamRoom examRoom;
    Subject subject;
};

// A live exam room whose subject and class room are live and the teacher's.
std::optional<ExamRoom> findExamRoom(soci::session& sql, long long teacherId, long long id);
long long insertExamRoom(soci::session& sql, const ExamRoomFields& fields, long long now);

// Live exam rooms of the teacher (of one subject when given), newest first.
std::vector<ExamRoomWithSubject> listExamRooms(soci::session& sql, long long teacherId,
                                               std::optional<long long> subjectId);
// All of them for the teacher the token is bound to, with the token.
TokenWith<ExamRoomWithSubject> listExamRoomsByToken(soci::session& sql,
                                                    const std::string& tokenHash);
std::optional<ExamRoomWithSubject> findExamRoomWithSubject(soci::session& sql, long long teacherId,
                                                           long long id);
// A live exam room with a live subject and class room, whoever's it is.
std::optional<ExamRoom> findLiveExamRoom(soci::session& sql, long long id);
// A live exam room by its code, whoever's it is, with a live subject and class room.
std::optional<ExamRoomWithSubject> findExamRoomByCode(soci::session& sql, const std::string& code);
// The live exam room other than `exceptId` that uses the code, if any.
std::optional<long long> examRoomUsingCode(soci::session& sql, const std::string& code,
                                           long long exceptId = 0);
void updateExamRoom(soci::session& sql, long long id, const ExamRoomFields& fields);
void softDeleteExamRoom(soci::session& sql, long long id, long long now);

}  // namespace sorvane::store
