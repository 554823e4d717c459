#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "auth/passwords.hpp"
#include "metrics/metrics.hpp"

namespace sorvane {

// Behaviour that a deployment (or a test) may tune.
struct Settings {
    // A token not used for this long is refused.
    std::chrono::seconds tokenIdle = std::chrono::hours(12);
    // Failed logins allowed within one minute: per user name from one address
    // (the teacher's own typing), per user name from everywhere (guesses spread
    // over many addresses), and per address whatever the names. The last is far
    // higher: a school's computers share one address, and a teacher there who
    // types the right password must not pay for the room's mistakes.
    int loginFailuresPerMinute = 5;
    int loginFailuresPerAccount = 30;
    int loginFailuresPerAddress = 200;
    // Failed exam check-ins allowed within one minute per token (a student's
    // own typing), and per address: far higher, since a whole school may sit
    // behind one address, yet low enough to stop a script trying codes.
    int checkExamFailuresPerToken = 10;
    int checkExamFailuresPerAddress = 600;
    // Who may create a teacher account: anyone (a single-machine install),
    // nobody (the administrator makes no accounts through the API then), or
    // whoever has the school's code.
    enum class SignUp { Open, Closed, Code };
    SignUp signUp = SignUp::Open;
    std::string signUpCode;
    // Sign-up attempts per address in ten minutes, right code or not: room for
    // a staff room signing up together, none for a script making accounts.
    int signUpsPerAddress = 20;
    // Spreadsheet imports being read at once per teacher and per address (in
    // this process), and begun within a minute (counted in the database).
    int importsAtOncePerTeacher = 2;
    int importsAtOncePerAddress = 4;
    int importsPerMinutePerTeacher = 10;
    int importsPerMinutePerAddress = 30;
    // How often the attempt counters whose minute has passed are removed, so
    // that refused requests with ever new names cannot fill the database.
    std::chrono::milliseconds pruneEvery = std::chrono::seconds(30);
    // Signs the tokens handed out before login; the app reads it from the
    // database at start, so that it outlives a restart.
    std::string tokenKey;
    auth::PasswordCost passwordCost = auth::PasswordCost::Interactive;
    // Unix seconds; replaced in tests to move time on.
    std::function<long long()> clock;
    // The program started to read each uploaded spreadsheet (with
    // --read-spreadsheet): this server's own binary unless replaced.
    std::string spreadsheetReader = "/proc/self/exe";
    // The address students reach the server at (--public-url), without a trailing "/";
    // empty when not given.
    std::string publicUrl;
    // One access-log or error line; standard error unless replaced.
    std::function<void(std::string_view)> log;
    // Where each answered request is counted for /metrics; set by the app.
    std::shared_ptr<metrics::Requests> requestMetrics;

    long long now() const;
};

Settings defaultSettings();

}  // namespace sorvane
