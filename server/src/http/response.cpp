#include "http/response.hpp"

namespace sorvane::http {

Response json(const nlohmann::ordered_json& value, int status) {
    // Replace rather than throw on text that is not UTF-8: an answer must go out.
    return Response{status, "application/json; charset=utf-8",
                    value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

Response jsonText(std::string body, int status) {
    return Response{status, "application/json; charset=utf-8", std::move(body)};
}

Response text(std::string body, int status) {
    return Response{status, "text/plain; charset=utf-8", std::move(body)};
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

}  // namespace sorvane::http
