#pragma once

#include <string>
#include <vector>

#include "api/action.hpp"
#include "http/response.hpp"
#include "settings.hpp"
#include "store/database.hpp"

namespace sorvane::http {

// Turns one request into one response: routing, form reading, a database
// session, the action, and refusals as {"error": ...}. Knows nothing of
// sockets; runs on a worker thread (on the I/O thread for the routes of
// api::Lane::IoThread) and is safe to call from several at once.
class Service {
public:
    Service(store::Database& database, const Settings& settings);

    Response handle(const Request& request) const;
    // The workers the request at this path and query is to run on: decided on
    // the I/O thread, from the route's declared lane alone.
    api::Lane laneOf(std::string_view path, std::string_view query) const;

    // What the access log calls the request: "api/login", "/files", ...
    static std::string label(const Request& request);
    // Every label a request of this service can get.
    std::vector<std::string> labels() const;

private:
    Response handleAction(const Request& request, const std::string& action) const;
    Response handleFile(std::string_view name) const;

    store::Database& m_database;
    const Settings& m_settings;
    api::Router m_router;
};

}  // namespace sorvane::http
