#pragma once

#include <optional>
#include <string>
#include <vector>

#include <soci/soci.h>

#include "store/tokens.hpp"

namespace sorvane::store {

struct ClassRoom {
    long long id = 0;
    long long teacherId = 0;
    std::string name;
    long long studentCount = 0;  // live students only
};

// The live class rooms of the teacher the token is bound to, with the token.
// Newest first: the client puts a new class room at the top of its list.
TokenWith<ClassRoom> listClassRoomsByToken(soci::session& sql, const std::string& tokenHash);
// A live class room of this teacher; nothing for another teacher's or a deleted one.
std::optional<ClassRoom> findClassRoom(soci::session& sql, long long teacherId, long long id);
ClassRoom insertClassRoom(soci::session& sql, long long teacherId, const std::string& name,
                          long long now);
void renameClassRoom(soci::session& sql, long long id, const std::string& name);
void softDeleteClassRoom(soci::session& sql, long long id, long long now);

}  // namespace sorvane::store
