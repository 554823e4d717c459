#include "http/response.hpp"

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

}  // namespace sorvane::http
