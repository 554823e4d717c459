#include "auth/access.hpp"

#include <string_view>

#include "auth/tokens.hpp"
#include "http/form.hpp"
#include "http/response.hpp"
#include "store/tokens.hpp"

namespace sorvane::auth {

using http::ApiError;

namespace {
// Writing last_used_at on every request would make every read a write.
constexpr long long kTouchEverySeconds = 60;

}  // namespace

std::string requireTokenHash(const RequestContext& ctx) {
    const std::string* token = ctx.form.text("tokenID");
    if (!token || token->empty()) throw ApiError(401, "Please log in first.");
    return tokenHash(*token);
}

long long acceptTeacher(const RequestContext& ctx, const std::string& hash,
                        const std::optional<store::TokenRow>& row) {
    const long long now = ctx.now();
    if (!row || now - row->lastUsedAt >= ctx.settings.tokenIdle.count()) {
        throw ApiError(401, "Your login has ended. Please log in again.");
    }
    if (!row->teacherId) throw ApiError(401, "Please log in first.");
    if (const std::string* claimed = ctx.form.text("teacher_id")) {
        auto id = http::parseInteger(*claimed);
        if (!id || *id != *row->teacherId) {
            throw ApiError(403,
                           "This request was sent for another teacher than the one logged in.");
        }
    }
    if (now - row->lastUsedAt >= kTouchEverySeconds) store::touchToken(ctx.sql, hash, now);
    return *row->teacherId;
}

long long requireTeacher(const RequestContext& ctx) {
    const std::string hash = requireTokenHash(ctx);
    return acceptTeacher(ctx, hash, store::findToken(ctx.sql, hash));
}

bool openingTokenUsable(const RequestContext& ctx, const std::string& token,
                        const std::optional<store::TokenRow>& row) {
    const long long now = ctx.now();
    const long long idle = ctx.settings.tokenIdle.count();
    if (row) return !row->ended && now - row->lastUsedAt < idle;
    auto issued = signedTokenIssuedAt(ctx.settings.tokenKey, token);
    return issued && *issued <= now + 60 && now - *issued < idle;
}

void storeOpeningToken(const RequestContext& ctx, const std::string& hash,
                       const std::optional<store::TokenRow>& row) {
    const long long now = ctx.now();
    if (!row) store::insertToken(ctx.sql, hash, now);  // false: a twin request stored it
    store::deleteTokensIdleSince(ctx.sql, now - ctx.settings.tokenIdle.count());
}

store::ClassRoom requireClassRoom(const RequestContext& ctx, long long teacherId, long long id) {
    auto found = store::findClassRoom(ctx.sql, teacherId, id);
    if (!found) throw ApiError(404, "This class room was not found.");
    return *found;
}

store::Subject requireSubject(const RequestContext& ctx, long long teacherId, long long id) {
    auto found = store::findSubject(ctx.sql, teacherId, id);
    if (!found) throw ApiError(404, "This subject was not found.");
    return *found;
}

store::Student requireStudent(const RequestContext& ctx, long long teacherId, long long id) {
    auto found = store::findStudent(ctx.sql, teacherId, id);
    if (!found) throw ApiError(404, "This student was not found.");
    return *found;
}

store::ExamRoom requireExamRoom(const RequestContext& ctx, long long teacherId, long long id) {
    auto found = store::findExamRoom(ctx.sql, teacherId, id);
    if (!found) throw ApiError(404, "This exam room was not found.");
    return *found;
}

}  // namespace sorvane::auth
