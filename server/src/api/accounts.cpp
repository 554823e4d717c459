#include <string>

#include "api/areas.hpp"
#include "api/fields.hpp"
#include "api/records.hpp"
#include "auth/access.hpp"
#include "auth/passwords.hpp"
#include "auth/tokens.hpp"
#include "store/limits.hpp"
#include "store/teachers.hpp"
#include "store/tokens.hpp"

namespace sorvane::api {

using http::ApiError;

namespace {

// Costs no database work: the token is signed, and stored once a login or
// exam check-in binds it, so anonymous callers cannot fill the database.
// Answered on the I/O thread.
http::Response apiToken(const Settings& settings) {
    return http::text(auth::newSignedToken(settings.tokenKey, settings.now()));
}

http::Response logout(ActionContext& ctx) {
    const std::string hash = auth::requireTokenHash(ctx);
    store::endToken(ctx.sql, hash, ctx.now());
    return http::json(nlohmann::ordered_json{{"logged_out", true}});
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
    limitLength(*password, "password", kMaxShortText);

    const long long now = ctx.now();
    const std::string hash = auth::tokenHash(*token);
    auto tokenRow = store::findToken(ctx.sql, hash);
    if (!auth::openingTokenUsable(ctx, *token, tokenRow)) {
        throw ApiError(401, "The login screen has expired. Please open it again.",
                       "login_screen_expired");
    }
    // Both counters are taken before the password is checked and handed back
    // on success: a burst of guesses finds them full, however many run at once.
    const std::string address(ctx.clientAddress);
    const store::AttemptLimit byName{"login:" + address + ":" + username,
                                     ctx.settings.loginFailuresPerMinute, 60};
    const store::AttemptLimit byAddress{"login@" + address, ctx.settings.loginFailuresPerAddress,
                                        60};
    if (auto taken = store::takeAttempt(ctx.sql, byName, now); !taken.allowed) {
        throw ApiError(429,
                       "Too many failed logins for this user name. Please wait a minute and try "
                       "again.",
                       "too_many_attempts")
            .withRetryAfter(taken.retryAfter);
    }
    if (auto taken = store::takeAttempt(ctx.sql, byAddress, now); !taken.allowed) {
        store::giveBackAttempt(ctx.sql, byName.key);
        throw ApiError(429,
                       "Too many failed logins from this computer. Please wait a minute and try "
                       "again.",
                       "too_many_attempts")
            .withRetryAfter(taken.retryAfter);
    }
    // However many addresses the guesses come from, one account gets only so many checks.
    const store::AttemptLimit byAccount{"login#" + username, ctx.settings.loginFailuresPerAccount,
                                        60};
    if (auto taken = store::takeAttempt(ctx.sql, byAccount, now); !taken.allowed) {
        store::giveBackAttempt(ctx.sql, byName.key);
        store::giveBackAttempt(ctx.sql, byAddress.key);
        throw ApiError(429,
                       "Too many failed logins for this user name. Please wait a minute and try "
                       "again.",
                       "too_many_attempts")
            .withRetryAfter(taken.retryAfter);
    }
    auto found = store::findTeacherLogin(ctx.sql, username);
    bool ok = false;
    {
        auth::PasswordTurn turn;
        if (!turn) {
            store::giveBackAttempt(ctx.sql, byName.key);
            store::giveBackAttempt(ctx.sql, byAddress.key);
            store::giveBackAttempt(ctx.sql, byAccount.key);
            throw ApiError(503, "The server is busy with other logins. Please try again.")
                .withRetryAfter(1);
        }
        ok = found ? auth::verifyPassword(found->passwordHash, *password)
                   : (auth::verifyPassword(decoyHash(ctx.settings.passwordCost), *password), false);
    }
    if (!ok) {
        // Old counters say nothing any more; keep the table small.
        store::pruneAttempts(ctx.sql, now - 3600);
        throw ApiError(401, "The user name or password is incorrect.", "wrong_login");
    }
    // Told only after the right password, so the lock says nothing to a guesser.
    if (found->locked) {
        store::forgetAttempts(ctx.sql, byName.key);
        store::giveBackAttempt(ctx.sql, byAddress.key);
        store::giveBackAttempt(ctx.sql, byAccount.key);
        throw ApiError(403,
                       "This account is locked. Please ask the school's administrator to "
                       "unlock it.",
                       "account_locked");
    }
    auth::storeOpeningToken(ctx, hash, tokenRow);
    store::bindTokenToTeacher(ctx.sql, hash, found->teacher.id, now);
    store::noteLogin(ctx.sql, found->teacher.id, now);
    store::forgetAttempts(ctx.sql, byName.key);
    store::giveBackAttempt(ctx.sql, byAddress.key);
    store::giveBackAttempt(ctx.sql, byAccount.key);
    return recordAnswer(found->teacher);
}

// Sign-up as the server's policy allows it. Every attempt from an address is
// counted, so the school's code cannot be guessed at speed.
void admitSignUp(ActionContext& ctx) {
    const Settings& s = ctx.settings;
    if (s.signUp == Settings::SignUp::Closed) {
        throw ApiError(403,
                       "New accounts cannot be made here. Please ask the school's administrator "
                       "for one.",
                       "signup_closed");
    }
    const store::AttemptLimit byAddress{"signup@" + std::string(ctx.clientAddress),
                                        s.signUpsPerAddress, 600};
    if (auto taken = store::takeAttempt(ctx.sql, byAddress, ctx.now()); !taken.allowed) {
        throw ApiError(429,
                       "Too many sign-ups from this computer. Please wait a few minutes and try "
                       "again.",
                       "too_many_attempts")
            .withRetryAfter(taken.retryAfter);
    }
    if (s.signUp == Settings::SignUp::Code) {
        const std::string* code = ctx.form.text("signup_code");
        if (!code || !auth::sameSecret(*code, s.signUpCode)) {
            throw ApiError(403, "The school's code is not right.", "wrong_signup_code");
        }
    }
}

nlohmann::ordered_json signUpPolicyName(Settings::SignUp policy) {
    switch (policy) {
        case Settings::SignUp::Closed:
            return "closed";
        case Settings::SignUp::Code:
            return "code";
        case Settings::SignUp::Open:
            break;
    }
    return "open";
}

// What the sign-up screen asks before it shows its form: nothing secret.
http::Response signUpSettings(ActionContext& ctx) {
    return http::json(nlohmann::ordered_json{{"signup", signUpPolicyName(ctx.settings.signUp)}});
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
    std::string hash;
    {
        auth::PasswordTurn turn;
        if (!turn) {
            throw ApiError(503, "The server is busy with other logins. Please try again.")
                .withRetryAfter(1);
        }
        hash = auth::hashPassword(password, ctx.settings.passwordCost);
    }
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
    router.addNoDatabase("apitoken", apiToken);
    router.add("login", login);
    router.add("logout", logout);
    router.add("signupsettings", signUpSettings, Verb::Get);
    router.addOpenCreate("submitsignup", submitSignUp, admitSignUp);
    router.setLane("login", Lane::Passwords);
    router.setLane("submitsignup", Lane::Passwords);
}

}  // namespace sorvane::api
