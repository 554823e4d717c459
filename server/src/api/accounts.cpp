#include <string>

#include "api/areas.hpp"
#include "api/fields.hpp"
#include "api/records.hpp"
#include "auth/passwords.hpp"
#include "auth/tokens.hpp"
#include "store/teachers.hpp"
#include "store/tokens.hpp"

namespace sorvane::api {

using http::ApiError;

namespace {

http::Response apiToken(ActionContext& ctx) {
    const long long now = ctx.now();
    store::deleteTokensIdleSince(ctx.sql, now - ctx.settings.tokenIdle.count());
    // 256 random bits do not collide in practice; the loop makes "not yet
    // anyone's" a guarantee rather than a likelihood.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string token = auth::newToken();
        if (store::insertToken(ctx.sql, auth::tokenHash(token), now)) {
            return http::text(std::move(token));
        }
    }
    throw std::runtime_error("no free token found");
}

// Checked against when the user name is unknown, so that an unknown name
// takes as long to refuse as a wrong password.
const std::string& decoyHash(auth::PasswordCost cost) {
    if (cost == auth::PasswordCost::Minimum) {
        static const std::string minimum = auth::hashPassword("decoy", auth::PasswordCost::Minimum);
        return minimum;
    }
    static const std::string interactive =
        auth::hashPassword("decoy", auth::PasswordCost::Interactive);
    return interactive;
}

http::Response login(ActionContext& ctx) {
    const std::string* token = ctx.form.text("tokenID");
    if (!token || token->empty()) {
        throw ApiError(401, "The login screen has no token. Please open it again.",
                       "login_screen_expired");
    }
    const std::string username = requireText(ctx, "username", "user name");
    const std::string* password = ctx.form.text("password");
    if (!password || password->empty())
        throw ApiError(422, "The password is empty.", "empty_field");

    const long long now = ctx.now();
    const std::string hash = auth::tokenHash(*token);
    auto tokenRow = store::findToken(ctx.sql, hash);
    if (!tokenRow || now - tokenRow->lastUsedAt >= ctx.settings.tokenIdle.count()) {
        throw ApiError(401, "The login screen has expired. Please open it again.",
                       "login_screen_expired");
    }
    if (store::countLoginFailures(ctx.sql, username, now - 60) >=
        ctx.settings.loginFailuresPerMinute) {
        throw ApiError(429,
                       "Too many failed logins for this user name. Please wait a minute and try "
                       "again.",
                       "too_many_attempts");
    }
    auto found = store::findTeacherLogin(ctx.sql, username);
    const bool ok =
        found ? auth::verifyPassword(found->passwordHash, *password)
              : (auth::verifyPassword(decoyHash(ctx.settings.passwordCost), *password), false);
    if (!ok) {
        store::recordLoginFailure(ctx.sql, username, now);
        throw ApiError(401, "The user name or password is incorrect.", "wrong_login");
    }
    store::bindTokenToTeacher(ctx.sql, hash, found->teacher.id, now);
    store::clearLoginFailures(ctx.sql, username);
    return recordAnswer(found->teacher);
}

http::Response submitSignUp(ActionContext& ctx) {
    store::NewTeacher t;
    t.firstName = requireText(ctx, "first_name", "first name");
    t.lastName = requireText(ctx, "last_name", "last name");
    t.phoneNumber = requireText(ctx, "phone_number", "phone number");
    t.email = requireText(ctx, "email", "email");
    t.username = requireText(ctx, "username", "user name");
    const std::string password = requireText(ctx, "password", "password");

    // Hash before taking the write lock: it is the slow part.
    const std::string hash = auth::hashPassword(password, ctx.settings.passwordCost);
    const ApiError taken(409, "This user name is already taken. Please choose another one.",
                         "username_taken");
    try {
        store::Transaction tx(ctx.sql, ctx.dialect);
        if (store::usernameTaken(ctx.sql, t.username)) throw taken;
        store::Teacher teacher = store::insertTeacher(ctx.sql, t, hash, ctx.now());
        tx.commit();
        return recordAnswer(teacher);
    } catch (const soci::soci_error& e) {
        // Two sign-ups with one name at the same moment: the unique index decides.
        if (store::isConstraintViolation(e)) throw taken;
        throw;
    }
}

}  // namespace

void registerAccountActions(Router& router) {
    router.add("apitoken", apiToken, Verb::Get);
    router.add("login", login);
    router.addCreate("submitsignup", submitSignUp);
}

}  // namespace sorvane::api
