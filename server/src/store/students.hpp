#pragma once

#include <optional>
#include <string>
#include <vector>

#include <soci/soci.h>

#include "store/tokens.hpp"

namespace sorvane::store {

struct StudentFields {
    std::string studentCode;
    std::string firstName;
    std::string lastName;
};

struct Student {
    long long id = 0;
    long long classRoomId = 0;
    StudentFields fields;
};

// Live students of a class room, newest first (the client puts a new one on top).
std::vector<Student> listStudents(soci::session& sql, long long classRoomId);
// The same for a class room of the teacher the token is bound to, with the
// token; `classRoomFound` tells an empty class room from one that is not the
// teacher's (or is deleted).
struct StudentsByToken : TokenWith<Student> {
    bool classRoomFound = false;
};
StudentsByToken listStudentsByToken(soci::session& sql, const std::string& tokenHash,
                                    long long classRoomId);
// A live student whose live class room belongs to the teacher.
std::optional<Student> findStudent(soci::session& sql, long long teacherId, long long id);
std::optional<Student> findStudentByCode(soci::session& sql, long long classRoomId,
                                         const std::string& studentCode);
long long insertStudent(soci::session& sql, long long classRoomId, const StudentFields& fields,
                        long long now);
void updateStudent(soci::session& sql, long long id, const StudentFields& fields);
void softDeleteStudent(soci::session& sql, long long id, long long now);

struct UpsertCounts {
    long long added = 0;
    long long updated = 0;
};
// Adds each row, or renames the live student who already has its code. Run it
// inside a transaction: a row that fails must leave nothing behind.
UpsertCounts upsertStudentsByCode(soci::session& sql, long long classRoomId,
                                  const std::vector<StudentFields>& rows, long long now);

}  // namespace sorvane::store
