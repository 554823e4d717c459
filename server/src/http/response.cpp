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

std::string_view defaultCode(int status) {
    switch (status) {
        case 400:
            return "bad_request";
        case 401:
            return "login_required";
        case 403:
            return "forbidden";
        case 404:
            return "not_found";
        case 405:
            return "wrong_method";
        case 409:
            return "conflict";
        case 413:
            return "too_large";
        case 415:
            return "unsupported_type";
        case 422:
            return "invalid";
        case 429:
            return "too_many_attempts";
        case 503:
            return "busy";
        default:
            return status >= 500 ? "server_error" : "refused";
    }
}

Response error(int status, std::string_view message, std::string_view code) {
    return json(nlohmann::ordered_json{{"error", message},
                                       {"code", code.empty() ? defaultCode(status) : code}},
                status);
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
