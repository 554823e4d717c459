#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorvane::http {

struct Request {
    std::string_view method;  // "GET", "POST"
    std::string_view path;    // "/index.php", "/files/abc.png"
    std::string_view query;   // raw, without "?"
    std::string_view contentType;
    std::string_view body;
    // The caller's address: the peer's, or the one a trusted proxy forwarded.
    std::string_view clientAddress;
    std::string_view idempotencyKey;  // the Idempotency-Key header, "" when absent
};

struct Response {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    // Extra header lines, e.g. Retry-After on a 429.
    std::vector<std::pair<std::string, std::string>> headers;
};

Response json(const nlohmann::ordered_json& value, int status = 200);
// JSON text already written (JsonWriter).
Response jsonText(std::string body, int status = 200);
Response text(std::string body, int status = 200);
// A refusal: {"error": message, "code": code}. The message is for people and may change;
// the code is stable, for clients to choose their own words. Without a code, the one of
// the status (defaultCode) is sent.
Response error(int status, std::string_view message, std::string_view code = {});
// The code of a refusal that names none: "not_found" for 404, and so on (docs/api.md).
std::string_view defaultCode(int status);

// An HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT") for Unix seconds, as the
// Date header carries it; it does not depend on the process's locale.
std::string httpDate(long long unixSeconds);

// Thrown by handlers and helpers to refuse a request. The message is shown to
// teachers, so it says what was wrong in plain words.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, const std::string& message, std::string code = {})
        : std::runtime_error(message), m_status(status), m_code(std::move(code)) {}
    int status() const { return m_status; }
    const std::string& code() const { return m_code; }
    // Seconds the caller should wait before trying again (a Retry-After header); 0 for none.
    long long retryAfter() const { return m_retryAfter; }
    ApiError& withRetryAfter(long long seconds) {
        m_retryAfter = seconds;
        return *this;
    }

private:
    int m_status;
    std::string m_code;
    long long m_retryAfter = 0;
};

}  // namespace sorvane::http
