#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "auth/passwords.hpp"

namespace sorvane {

// Behaviour that a deployment (or a test) may tune.
struct Settings {
    // A token not used for this long is refused.
    std::chrono::seconds tokenIdle = std::chrono::hours(12);
    // Failed logins allowed within one minute per user name from one address,
    // and per address whatever the names. A guesser elsewhere cannot lock a
    // teacher out.
    int loginFailuresPerMinute = 5;
    int loginFailuresPerAddress = 20;
    // Failed exam check-ins allowed within one minute per token and per
    // address (a class room may share one address).
    int checkExamFailuresPerToken = 10;
    int checkExamFailuresPerAddress = 60;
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
    // One access-log or error line; standard error unless replaced.
    std::function<void(std::string_view)> log;

    long long now() const;
};

Settings defaultSettings();

}  // namespace sorvane
