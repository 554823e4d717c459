#include "local_time.hpp"

#include <cstdio>
#include <ctime>

namespace sorvane {

namespace {

std::tm localParts(long long unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Local parts back to a Unix time; the zone decides whether DST applies.
long long fromLocalParts(std::tm tm) {
    tm.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&tm));
}

bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

}  // namespace

std::string localDateTime(long long unixSeconds) {
    const std::tm tm = localParts(unixSeconds);
    char text[96];  // room for any int the fields could hold
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string localDate(long long unixSeconds) { return localDateTime(unixSeconds).substr(0, 10); }

std::optional<long long> parseLocalDateTime(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const bool shape = (text.size() == 16 || text.size() == 19) && text[4] == '-' &&
                       text[7] == '-' && (text[10] == ' ' || text[10] == 'T') && text[13] == ':' &&
                       (text.size() == 16 || text[16] == ':');
    if (!shape || !digits(text, 0, 4, year) || !digits(text, 5, 2, month) ||
        !digits(text, 8, 2, day) || !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) ||
        (text.size() == 19 && !digits(text, 17, 2, second))) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const long long unixSeconds = fromLocalParts(tm);
    // mktime rolls 02-30 over into March; such a date was never meant.
    const std::tm back = localParts(unixSeconds);
    if (back.tm_mday != day || back.tm_mon != month - 1) return std::nullopt;
    return unixSeconds;
}

long long atSameTimeOn(long long time, long long day, int daysLater) {
    const std::tm clock = localParts(time);
    std::tm tm = localParts(day);
    tm.tm_mday += daysLater;  // mktime carries it into the next month or year
    tm.tm_hour = clock.tm_hour;
    tm.tm_min = clock.tm_min;
    tm.tm_sec = clock.tm_sec;
    return fromLocalParts(tm);
}

}  // namespace sorvane
