#include "store/tokens.hpp"

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

bool insertToken(soci::session& sql, const std::string& tokenHash, long long now) {
    try {
        run(sql,
            "INSERT INTO api_tokens (token_hash, created_at, last_used_at)"
            " VALUES (:h, :now, :now2)",
            use(tokenHash), use(now), use(now));
        return true;
    } catch (const soci::soci_error& e) {
        if (isConstraintViolation(e)) return false;
        throw;
    }
}

namespace {
std::optional<long long> fromIndicator(long long value, soci::indicator ind) {
    if (ind != soci::i_ok) return std::nullopt;
    return value;
}
}  // namespace

TokenRow TokenColumns::row() const {
    return TokenRow{fromIndicator(teacher, teacherInd), fromIndicator(student, studentInd),
                    fromIndicator(exam, examInd), lastUsed};
}

std::optional<TokenRow> findToken(soci::session& sql, const std::string& tokenHash) {
    long long teacher = 0, student = 0, exam = 0, lastUsed = 0, ended = 0;
    soci::indicator teacherInd = soci::i_null, studentInd = soci::i_null, examInd = soci::i_null,
                    endedInd = soci::i_null;
    if (!run(sql,
             "SELECT teacher_id, student_id, exam_room_id, last_used_at, ended_at FROM api_tokens"
             " WHERE token_hash = :h",
             use(tokenHash), into(teacher, teacherInd), into(student, studentInd),
             into(exam, examInd), into(lastUsed), into(ended, endedInd)))
        return std::nullopt;
    return TokenRow{fromIndicator(teacher, teacherInd), fromIndicator(student, studentInd),
                    fromIndicator(exam, examInd), lastUsed, endedInd == soci::i_ok};
}

std::optional<SeatToken> findSeatToken(soci::session& sql, const std::string& tokenHash) {
    long long teacher = 0, student = 0, exam = 0, lastUsed = 0, live = 0;
    soci::indicator teacherInd = soci::i_null, studentInd = soci::i_null, examInd = soci::i_null;
    if (!run(sql,
             "SELECT t.teacher_id, t.student_id, t.exam_room_id, t.last_used_at,"
             " CASE WHEN EXISTS (SELECT 1 FROM students st"
             " JOIN exam_rooms e ON e.id = t.exam_room_id"
             " JOIN subjects s ON s.id = e.subject_id"
             " JOIN class_rooms c ON c.id = s.class_room_id"
             " WHERE st.id = t.student_id AND st.class_room_id = c.id"
             " AND st.deleted_at IS NULL AND e.deleted_at IS NULL AND s.deleted_at IS NULL"
             " AND c.deleted_at IS NULL) THEN 1 ELSE 0 END"
             " FROM api_tokens t WHERE t.token_hash = :h",
             use(tokenHash), into(teacher, teacherInd), into(student, studentInd),
             into(exam, examInd), into(lastUsed), into(live)))
        return std::nullopt;
    return SeatToken{
        TokenRow{fromIndicator(teacher, teacherInd), fromIndicator(student, studentInd),
                 fromIndicator(exam, examInd), lastUsed},
        live == 1};
}

void touchToken(soci::session& sql, const std::string& tokenHash, long long now) {
    run(sql, "UPDATE api_tokens SET last_used_at = :now WHERE token_hash = :h", use(now),
        use(tokenHash));
}

void bindTokenToTeacher(soci::session& sql, const std::string& tokenHash, long long teacherId,
                        long long now) {
    run(sql,
        "UPDATE api_tokens SET teacher_id = :t, student_id = NULL, exam_room_id = NULL,"
        " last_used_at = :now WHERE token_hash = :h AND ended_at IS NULL",
        use(teacherId), use(now), use(tokenHash));
}

std::string serverSecret(soci::session& sql, const std::string& name, const std::string& fresh) {
    // Whoever comes first stores theirs; everyone reads the stored one.
    run(sql, "INSERT INTO server_keys (name, secret) VALUES (:n, :s) ON CONFLICT (name) DO NOTHING",
        use(name), use(fresh));
    std::string secret;
    run(sql, "SELECT secret FROM server_keys WHERE name = :n", use(name), into(secret));
    return secret;
}

void endToken(soci::session& sql, const std::string& tokenHash, long long now) {
    run(sql,
        "UPDATE api_tokens SET teacher_id = NULL, student_id = NULL, exam_room_id = NULL,"
        " ended_at = :now, last_used_at = :now2 WHERE token_hash = :h",
        use(now), use(now), use(tokenHash));
}

void deleteTokensIdleSince(soci::session& sql, long long lastUsedBefore) {
    // Planned for the value: few tokens are idle that long, where a plan made
    // without it expects a third of the table, and one made at a few rows a scan.
    run(sql, PlannedEachRun{"DELETE FROM api_tokens WHERE last_used_at < :t"}, use(lastUsedBefore));
}

void endTeacherTokens(soci::session& sql, long long teacherId, long long now) {
    run(sql,
        "UPDATE api_tokens SET teacher_id = NULL, student_id = NULL, exam_room_id = NULL,"
        " ended_at = :now, last_used_at = :now2 WHERE teacher_id = :id",
        use(now), use(now), use(teacherId));
}

}  // namespace sorvane::store
