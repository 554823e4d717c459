#pragma once

#include <optional>
#include <string>
#include <string_view>

// Exam times, attendance days and score dates are the school's wall-clock
// time: texts without a zone, read and written in the server process's local
// time zone, which the clients share.
namespace sorvane {

// "yyyy-MM-dd HH:mm:ss" of a Unix time.
std::string localDateTime(long long unixSeconds);
// "yyyy-MM-dd" of a Unix time.
std::string localDate(long long unixSeconds);

// Reads "yyyy-MM-dd HH:mm" or "yyyy-MM-dd HH:mm:ss" (a "T" may stand for the
// blank); nothing for any other text or an impossible date such as 02-30.
std::optional<long long> parseLocalDateTime(std::string_view text);

// The Unix time at the local time of day of `time` on the local day of `day`
// moved on by `daysLater` calendar days.
long long atSameTimeOn(long long time, long long day, int daysLater = 0);

}  // namespace sorvane
