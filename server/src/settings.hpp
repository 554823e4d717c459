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
    // Failed logins allowed per user name within one minute.
    int loginFailuresPerMinute = 5;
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
