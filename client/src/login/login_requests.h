#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "common/api.h"

// The requests of a teacher's session: the API token every later request carries, the
// login that stores who the teacher is, and the logout that gives the token back. The
// paths, fields, success rules and the store's keys are written here; the screens get
// what the answer meant.
namespace login {

// "api/apitoken", a GET without body or standard fields. On status 200 with a text body
// (not a JSON object or list) the text is stored under "apitoken" and `done(true)` runs;
// anything else (another success status too: there is no token) writes "Errors api token"
// to the console and runs `done(false)`. The server's clock is noted either way: the
// student's exam entry starts from it. Nothing of this happens once `context` has gone:
// a caller whose token must outlive it passes the application.
void fetchApiToken(QObject* context, std::function<void(bool stored)> done);

// Why a login did not open the dashboard, kept so that the screen can say it again in
// another language.
class LoginFailure {
public:
    enum class Kind {
        WrongPassword,    // a refusal, an answer too short to be a teacher, or a wrong shape
        Unreachable,      // no answer at all
        TooManyAttempts,  // status 429
        ServerFault,      // status 500 and above
        PageExpired,      // status 401 with the code "login_screen_expired"
    };

    LoginFailure() = default;
    explicit LoginFailure(const api::Reply& reply);

    Kind kind() const { return m_kind; }
    // TooManyAttempts: the server's Retry-After in seconds, when it gave a number.
    std::optional<qint64> retryAfterSeconds() const { return m_retryAfter; }
    // ServerFault: what the server's failure means to the teacher, in the current language.
    QString serverFaultText() const;

private:
    Kind m_kind = Kind::WrongPassword;
    std::optional<qint64> m_retryAfter;
    api::Reply m_reply;
};

struct LoginAnswer {
    bool loggedIn = false;
    // The server refused the token rather than (or as well as) the password: the next
    // attempt wants a new one.
    bool tokenRefused = false;
    LoginFailure failure;  // when not logged in
};

// "api/login" with `tokenID`, "username" and "password" as typed (no `teacher_id`). A
// teacher is logged in on status 200 with a JSON object of more than one key whose "id"
// is an integer: that id is stored under "user_id" and the whole object, as JSON text,
// under "user". Another success status or a shorter body is a wrong password, without a
// console line; a failed exchange, a 200 without a body or a wrong "id" writes "Wrong
// Login". The screen shows the failure itself: no notice repeats it.
void submitLogin(QObject* context, const QString& username, const QString& password,
                 std::function<void(const LoginAnswer&)> done);

// "api/logout" with `tokenID`: the server revokes the token at once. Nobody waits for the
// answer (logout works offline too) and its failure raises no notice on the next screen.
void logout();

}  // namespace login
