#include "api/once.hpp"

#include <algorithm>
#include <optional>

#include "auth/access.hpp"
#include "auth/tokens.hpp"
#include "store/idempotency.hpp"

namespace sorvane::api {

namespace {

// The key belongs to the token that sent it, so that nobody can read another
// caller's answer by guessing a key. A create without a login (the sign-up)
// is scoped by everything it sent as well: only the same request, password
// included, finds its answer again.
std::string scopeOf(const ActionContext& ctx, const Action& action) {
    const std::string* token = ctx.form.text("tokenID");
    const std::string tokenScope = token && !token->empty() ? auth::tokenHash(*token) : "";
    if (action.byTeacher) return tokenScope;
    std::string sent = tokenScope + "\n" + ctx.form.fields.dump();
    for (const auto& [field, file] : ctx.form.files) {
        sent += "\n" + field + "\n" + file.fileName + "\n" + auth::tokenHash(file.data);
    }
    return "form:" + auth::tokenHash(sent);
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

http::Response runOnce(ActionContext& ctx, const std::string& name, const std::string& key,
                       const Action& action) {
    const std::string scope = scopeOf(ctx, action);
    const long long now = ctx.now();
    store::forgetAnswersBefore(ctx.sql, now - kKeptAnswerSeconds);
    if (auto kept = keptAnswer(ctx, scope, key, name)) {
        if (action.byTeacher) auth::requireTeacher(ctx);
        return *kept;
    }
    const ActionHandler& handler = action.handler;

    std::optional<http::Response> refused;
    try {
        store::Transaction tx(ctx.sql, ctx.dialect);
        http::Response response = handler(ctx);
        if (response.status < 200 || response.status > 299) {
            refused = std::move(response);
        } else {
            const store::KeptAnswer answer{name, response.status, response.contentType,
                                           response.body};
            if (store::keepAnswer(ctx.sql, scope, key, answer, now)) {
                tx.commit();
                return response;
            }
        }
    } catch (const http::ApiError& e) {
        // A first request under this key may have held a row that this one
        // needed (a unique exam code): its answer is the one to give; but never
        // to a request whose token was refused.
        const bool tokenRefused = e.status() == 401 || e.status() == 403;
        if (!tokenRefused) {
            if (auto kept = keptAnswer(ctx, scope, key, name)) return *kept;
        }
        throw;
    }
    // Rolled back. Another request under this key committed while this one ran.
    if (auto kept = keptAnswer(ctx, scope, key, name)) return *kept;
    if (refused) return *refused;
    return http::error(409, "This request is already being handled. Please try again.",
                       "request_in_progress");
}

}  // namespace sorvane::api
