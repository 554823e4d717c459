#include "auth/exam_access.hpp"

#include "auth/tokens.hpp"
#include "http/response.hpp"
#include "store/database.hpp"
#include "store/tokens.hpp"

namespace sorvane::auth {

using http::ApiError;

ExamSeat requireExamSeat(const RequestContext& ctx) {
    const std::string* token = ctx.form.text("tokenID");
    if (!token || token->empty()) {
        throw ApiError(401, "Please enter your student code and exam code first.");
    }
    const std::string hash = tokenHash(*token);
    auto seat = store::findSeatToken(ctx.sql, hash);
    const long long now = ctx.now();
    if (!seat || now - seat->token.lastUsedAt >= ctx.settings.tokenIdle.count()) {
        throw ApiError(401, "Your exam entry has ended. Please enter your codes again.");
    }
    const store::TokenRow* row = &seat->token;
    if (!row->studentId || !row->examRoomId) {
        throw ApiError(401, "Please enter your student code and exam code first.");
    }
    // Checked on every request: a student or exam removed after the check-in
    // is no longer served, whatever token was bound before.
    if (!seat->live) {
        throw ApiError(401, "This exam entry is no longer valid. Please ask your teacher.");
    }
    // A student's token is used every few seconds during an exam; write less often,
    // and (SQLite) in the commit the answers share.
    if (now - row->lastUsedAt >= kSeatTouchEverySeconds) {
        store::commitTogether(ctx.sql,
                              [&](soci::session& sql) { store::touchToken(sql, hash, now); });
    }
    return ExamSeat{*row->studentId, *row->examRoomId};
}

store::Question requireQuestion(const RequestContext& ctx, long long teacherId, long long id) {
    auto found = store::findQuestion(ctx.sql, teacherId, id);
    if (!found) throw ApiError(404, "This question was not found.");
    return *found;
}

}  // namespace sorvane::auth
