#include "api/once.hpp"

#include <algorithm>
#include <optional>

#include "auth/tokens.hpp"
#include "store/idempotency.hpp"

namespace sorvane::api {

namespace {

// The key belongs to the token that sent it, so that nobody can read another
// caller's answer by guessing a key.
std::string scopeOf(const ActionContext& ctx) {
    const std::string* token = ctx.form.text("tokenID");
    return token && !token->empty() ? auth::tokenHash(*token) : std::string();
}

std::optional<http::Response> keptAnswer(ActionContext& ctx, const std::string& scope,
                                         const std::string& key, const std::string& action) {
    auto kept = store::findKeptAnswer(ctx.sql, scope, key);
    if (!kept) return std::nullopt;
    if (kept->action != action) {
        return http::error(422, "This Idempotency-Key was already used for another request.",
                           "idempotency_key_reused");
    }
    return http::Response{kept->status, kept->contentType, kept->body, {}};
}

}  // namespace

bool isIdempotencyKey(std::string_view key) {
    return !key.empty() && key.size() <= 255 &&
           std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

http::Response runOnce(ActionContext& ctx, const std::string& action, const std::string& key,
                       const ActionHandler& handler) {
    const std::string scope = scopeOf(ctx);
    const long long now = ctx.now();
    store::forgetAnswersBefore(ctx.sql, now - kKeptAnswerSeconds);
    if (auto kept = keptAnswer(ctx, scope, key, action)) return *kept;

    std::optional<http::Response> refused;
    try {
        store::Transaction tx(ctx.sql, ctx.dialect);
        http::Response response = handler(ctx);
        if (response.status < 200 || response.status > 299) {
            refused = std::move(response);
        } else {
            const store::KeptAnswer answer{action, response.status, response.contentType,
                                           response.body};
            if (store::keepAnswer(ctx.sql, scope, key, answer, now)) {
                tx.commit();
                return response;
            }
        }
    } catch (const http::ApiError&) {
        // A first request under this key may have held a row that this one
        // needed (a unique exam code): its answer is the one to give.
        if (auto kept = keptAnswer(ctx, scope, key, action)) return *kept;
        throw;
    }
    // Rolled back. Another request under this key committed while this one ran.
    if (auto kept = keptAnswer(ctx, scope, key, action)) return *kept;
    if (refused) return *refused;
    return http::error(409, "This request is already being handled. Please try again.",
                       "request_in_progress");
}

}  // namespace sorvane::api
