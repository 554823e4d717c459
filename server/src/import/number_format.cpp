#include "import/number_format.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

namespace sorvane::import {

namespace {

struct CivilDate {
    long long year;
    unsigned month, day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
CivilDate civilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

// What a format section asks for, read once from its code.
struct Section {
    bool general = false;
    bool date = false, time = false;
    bool month = false;  // "m": a month, unless the section also has hours or seconds
    bool scientific = false;
    bool percent = false;
    bool grouping = false;
    int integerZeros = 0;
    int decimals = 0;
    std::string prefix, suffix;  // literal text before and after the number
};

// The section of a format code that a value uses: ";" separates positive,
// negative and zero sections.
std::string_view sectionFor(std::string_view code, double value, bool& negativeSection) {
    std::string_view sections[3];
    std::size_t count = 0, start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < code.size() && count < 2; ++i) {
        const char c = code[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\\') {
            ++i;
        } else if (c == ';') {
            sections[count++] = code.substr(start, i - start);
            start = i + 1;
        }
    }
    sections[count++] = code.substr(start);
    negativeSection = false;
    if (value < 0 && count >= 2 && !sections[1].empty()) {
        negativeSection = true;
        return sections[1];
    }
    if (value == 0 && count >= 3 && !sections[2].empty()) return sections[2];
    return sections[0];
}

Section readSection(std::string_view code) {
    Section s;
    bool seenDigit = false, afterPoint = false;
    std::string literal;
    auto flushLiteral = [&] {
        (seenDigit ? s.suffix : s.prefix) += literal;
        literal.clear();
    };
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '"') {
            std::size_t end = code.find('"', i + 1);
            if (end == std::string_view::npos) end = code.size();
            literal += code.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == '\\' && i + 1 < code.size()) {
            literal += code[++i];
        } else if (c == '_' && i + 1 < code.size()) {
            literal += ' ';
            ++i;
        } else if (c == '*' && i + 1 < code.size()) {
            ++i;  // fill character: no width to fill here
        } else if (c == '[') {
            const std::size_t end = code.find(']', i);
            if (end == std::string_view::npos) break;
            const std::string_view inside = code.substr(i + 1, end - i - 1);
            if (!inside.empty() &&
                std::string_view("hHmMsS").find(inside[0]) != std::string_view::npos) {
                s.time = true;  // elapsed time, [h]:mm:ss
            }
            i = end;
        } else if (lower == 'g' && code.substr(i).size() >= 7 &&
                   (code.substr(i, 7) == "General" || code.substr(i, 7) == "general")) {
            s.general = true;
            i += 6;
        } else if (lower == 'e' && i + 1 < code.size() &&
                   (code[i + 1] == '+' || code[i + 1] == '-')) {
            s.scientific = true;
            ++i;
        } else if (lower == 'y' || lower == 'd' || lower == 'b' || lower == 'e') {
            s.date = true;
        } else if (lower == 'm') {
            s.month = true;
        } else if (lower == 'h' || lower == 's') {
            s.time = true;
        } else if (lower == 'a' && (code.substr(i, 5) == "AM/PM" || code.substr(i, 5) == "am/pm" ||
                                    code.substr(i, 3) == "A/P" || code.substr(i, 3) == "a/p")) {
            s.time = true;
            i += code.substr(i, 5) == "AM/PM" || code.substr(i, 5) == "am/pm" ? 4 : 2;
        } else if (c == '@') {
            s.general = true;
        } else if (c == '0' || c == '#' || c == '?') {
            flushLiteral();
            seenDigit = true;
            if (afterPoint) {
                ++s.decimals;
            } else if (c == '0') {
                ++s.integerZeros;
            }
        } else if (c == '.' && !afterPoint &&
                   (seenDigit ||
                    (i + 1 < code.size() && (code[i + 1] == '0' || code[i + 1] == '#')))) {
            flushLiteral();
            seenDigit = true;
            afterPoint = true;
        } else if (c == ',' && seenDigit && !afterPoint) {
            s.grouping = true;
        } else if (c == '%') {
            s.percent = true;
            literal += '%';
        } else if (c == ',') {
            // thousands scaling after the digits: rare in student lists
        } else {
            literal += c;
        }
    }
    flushLiteral();
    if (s.month && !s.time) s.date = true;
    if (!seenDigit && !s.date && !s.time) s.general = true;
    return s;
}

std::string grouped(const std::string& digits) {
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[i];
        if (i + 1 < n && (n - i - 1) % 3 == 0) out += ',';
    }
    return out;
}

}  // namespace

std::string builtinNumberFormat(unsigned id) {
    switch (id) {
        case 1:
            return "0";
        case 2:
            return "0.00";
        case 3:
            return "#,##0";
        case 4:
            return "#,##0.00";
        case 9:
            return "0%";
        case 10:
            return "0.00%";
        case 11:
            return "0.00E+00";
        case 14:
            return "yyyy-mm-dd";
        case 15:
            return "d-mmm-yy";
        case 16:
            return "d-mmm";
        case 17:
            return "mmm-yy";
        case 18:
            return "h:mm AM/PM";
        case 19:
            return "h:mm:ss AM/PM";
        case 20:
            return "h:mm";
        case 21:
            return "h:mm:ss";
        case 22:
            return "yyyy-mm-dd h:mm";
        case 37:
            return "#,##0 ;(#,##0)";
        case 38:
            return "#,##0 ;[Red](#,##0)";
        case 39:
            return "#,##0.00;(#,##0.00)";
        case 40:
            return "#,##0.00;[Red](#,##0.00)";
        case 45:
            return "mm:ss";
        case 46:
            return "[h]:mm:ss";
        case 47:
            return "mm:ss.0";
        case 48:
            return "##0.0E+0";
        case 49:
            return "@";
        default:
            // 27-36 and 50-58 are the East Asian date formats.
            if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return "yyyy-mm-dd";
            return "General";
    }
}

std::string generalNumber(double value) {
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

std::string serialDateTime(double serial, bool date1904, bool withDate, bool withTime) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.0) return generalNumber(serial);
    long long seconds = std::llround(serial * 86400.0);
    long long days = seconds / 86400;
    seconds %= 86400;
    char buffer[40];
    std::string out;
    if (withDate) {
        CivilDate date{};
        if (date1904) {
            date = civilFromDays(days - 24107);  // 1904-01-01 is day 0
        } else if (days == 60) {
            date = {1900, 2, 29};  // the day that the 1900 system counts although it never was
        } else {
            // Day 1 is 1900-01-01; from day 61 on, the false 1900-02-29 is counted.
            date = civilFromDays(days - (days < 60 ? 25568 : 25569));
        }
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", date.year, date.month, date.day);
        out = buffer;
    }
    if (withTime) {
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
        if (!out.empty()) out += ' ';
        out += buffer;
    }
    return out;
}

std::string formatNumber(double value, std::string_view code, bool date1904) {
    if (!std::isfinite(value)) return generalNumber(value);
    bool negativeSection = false;
    const Section s = readSection(sectionFor(code, value, negativeSection));
    if (s.date || s.time) {
        return serialDateTime(value, date1904, s.date, s.time);
    }
    if (s.general || s.scientific) return generalNumber(value);
    double shown = std::fabs(value) * (s.percent ? 100.0 : 1.0);
    if (shown >= 1e15) return generalNumber(value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", s.decimals, shown);
    std::string number = buffer;
    const std::size_t point = number.find('.');
    std::string integer = number.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : number.substr(point);
    if (integer == "0" && s.integerZeros == 0) integer.clear();
    while (integer.size() < static_cast<std::size_t>(s.integerZeros)) integer.insert(0, "0");
    if (s.grouping) integer = grouped(integer);
    if (integer.empty() && fraction.empty()) integer = "0";
    std::string sign = value < 0 && !negativeSection && std::stod(number) != 0 ? "-" : "";
    return s.prefix + sign + integer + fraction + s.suffix;
}

}  // namespace sorvane::import
