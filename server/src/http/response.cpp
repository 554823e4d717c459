#include "http/response.hpp"

#include <ctime>

#include <fmt/format.h>

namespace sorvane::http {

Response json(const nlohmann::ordered_json& value, int status) {
    // Replace rather than throw on text that is not UTF-8: an answer must go out.
    return Response{status,
                    "application/json; charset=utf-8",
                    value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                    {}};
}

Response jsonText(std::string body, int status) {
    return Response{status, "application/json; charset=utf-8", std::move(body), {}};
}

Response text(std::string body, int status) {
    return Response{status, "text/plain; charset=utf-8", std::move(body), {}};
}

Response error(int status, std::string_view message) {
    return json(nlohmann::ordered_json{{"error", message}}, status);
}

std::string httpDate(long long unixSeconds) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[tm.tm_wday], tm.tm_mday,
                       kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace sorvane::http
