#pragma once

#include <optional>
#include <string>
#include <vector>

#include <soci/soci.h>

namespace sorvane::store {

// A token as stored: only its hash is kept, so a copy of the database does not
// hand out working tokens. Unbound when issued; login binds it to a teacher.
struct TokenRow {
    std::optional<long long> teacherId;
    std::optional<long long> studentId;
    std::optional<long long> examRoomId;
    long long lastUsedAt = 0;
    // Logged out: usable for nothing any more, not even to log in again.
    bool ended = false;
};

// A token read together with rows of the teacher it is bound to, in one
// query: on PostgreSQL one round trip where a token check and a list took two,
// and the lists are what teachers open most. `token` is empty when the hash
// is not stored; `rows` is empty too when the token is bound to nobody. The
// token must still be checked (auth::acceptTeacher) before the rows are used.
template <typename Row>
struct TokenWith {
    std::optional<TokenRow> token;
    std::vector<Row> rows;
};

// The token columns such a query selects first, from "api_tokens t".
struct TokenColumns {
    static constexpr const char* kSelect =
        "SELECT t.teacher_id, t.student_id, t.exam_room_id, t.last_used_at";
    long long teacher = 0, student = 0, exam = 0, lastUsed = 0;
    soci::indicator teacherInd = soci::i_null, studentInd = soci::i_null, examInd = soci::i_null;
    TokenRow row() const;
};

// False when the hash is already stored.
bool insertToken(soci::session& sql, const std::string& tokenHash, long long now);
std::optional<TokenRow> findToken(soci::session& sql, const std::string& tokenHash);
// A student's token and whether its student and exam room (with the exam
// room's subject and class room) are all still there, in one query.
struct SeatToken {
    TokenRow token;
    bool live = false;
};
std::optional<SeatToken> findSeatToken(soci::session& sql, const std::string& tokenHash);
void touchToken(soci::session& sql, const std::string& tokenHash, long long now);
void bindTokenToTeacher(soci::session& sql, const std::string& tokenHash, long long teacherId,
                        long long now);
// The server's secret of this name, made on first use (hexadecimal).
std::string serverSecret(soci::session& sql, const std::string& name, const std::string& fresh);
// Revokes a token at once (logout): unbound and marked ended; the row goes
// with the idle ones, by when the token's signature has expired too.
void endToken(soci::session& sql, const std::string& tokenHash, long long now);
void deleteTokensIdleSince(soci::session& sql, long long lastUsedBefore);
// Ends every session of a teacher (a reset password, a locked account), as a
// logout ends one: kept, marked ended, so that none of them opens a login again.
void endTeacherTokens(soci::session& sql, long long teacherId, long long now);

}  // namespace sorvane::store
