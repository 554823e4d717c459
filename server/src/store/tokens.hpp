#pragma once

#include <optional>
#include <string>

#include <soci/soci.h>

namespace sorvane::store {

// A token as stored: only its hash is kept, so a copy of the database does not
// hand out working tokens. Unbound when issued; login binds it to a teacher.
struct TokenRow {
    std::optional<long long> teacherId;
    std::optional<long long> studentId;
    std::optional<long long> examRoomId;
    long long lastUsedAt = 0;
};

// False when the hash is already stored.
bool insertToken(soci::session& sql, const std::string& tokenHash, long long now);
std::optional<TokenRow> findToken(soci::session& sql, const std::string& tokenHash);
void touchToken(soci::session& sql, const std::string& tokenHash, long long now);
void bindTokenToTeacher(soci::session& sql, const std::string& tokenHash, long long teacherId,
                        long long now);
void deleteTokensIdleSince(soci::session& sql, long long lastUsedBefore);

}  // namespace sorvane::store
