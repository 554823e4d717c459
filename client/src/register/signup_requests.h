#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The requests of the sign-up screen: who may make an account, and making one. Paths,
// fields and success rules are written here.
namespace signup {

// Who may sign up here, as the server's "signup" says.
enum class Policy {
    Open,    // anyone: the form as it always was
    Code,    // with the school's code, sent as "signup_code"
    Closed,  // accounts come from the administrator
};

// "api/signupsettings", a GET. `done` runs only for a status 200 JSON object: an older
// server (a 404), no answer or another shape leaves the form as it is, and a "signup" that
// is missing, not a text or a policy not known here means Open.
void loadSettings(QObject* context, std::function<void(Policy)> done);

struct Teacher {
    QString firstName;
    QString lastName;
    QString phoneNumber;
    QString email;
    QString username;
    QString password;
    std::optional<QString> signUpCode;  // sent only when the server asks for it
};

// "api/submitsignup" with `tokenID` and the fields in the order of `Teacher`, as typed.
// `done` runs on status 200 with a body, which is not read further; a failed exchange
// writes "Wrong submit first use", and another success status does nothing.
void submitSignUp(QObject* context, const Teacher& teacher, std::function<void()> done);

}  // namespace signup
