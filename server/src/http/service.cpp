#include "http/service.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "api/once.hpp"
#include "http/web_page.hpp"
#include "store/images.hpp"

namespace sorvane::http {

namespace {

constexpr std::string_view kApiPrefix = "api/";
constexpr std::string_view kFilesPrefix = "/files/";
constexpr std::string_view kHealthPath = "/health";
constexpr std::string_view kReadyPath = "/ready";

// Stored names are made by the server: random hex, a dot, the extension.
constexpr std::size_t kMaxFileName = 128;

bool storedFileName(std::string_view name) {
    if (name.size() > kMaxFileName) return false;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    if (extension != "png" && extension != "jpg") return false;
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

Response unavailable() {
    Response r =
        error(503, "The database cannot be reached right now. Please try again in a moment.");
    r.headers.emplace_back("Retry-After", "2");
    return r;
}

// The value of r in the query string, or nothing.
std::optional<std::string> actionOf(std::string_view query) {
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && urlDecode(pair.substr(0, eq)) == "r") {
            return urlDecode(pair.substr(eq + 1));
        }
    }
    return std::nullopt;
}

}  // namespace

Service::Service(store::Database& database, const Settings& settings)
    : m_database(database), m_settings(settings) {
    api::registerActions(m_router);
    loadWebPage();
}

std::string Service::label(const Request& request) {
    if (request.path.substr(0, kFilesPrefix.size()) == kFilesPrefix) return "/files";
    if (request.path == kHealthPath) return "/health";
    if (request.path == kReadyPath) return "/ready";
    if (isWebPagePath(request.path)) return "/exam";
    if (request.path == "/index.php") {
        if (auto action = actionOf(request.query)) {
            // Only known shapes go into the log, never arbitrary input.
            const bool plain = action->size() <= 64 &&
                               std::all_of(action->begin(), action->end(), [](unsigned char c) {
                                   return std::isalnum(c) || c == '/' || c == '_';
                               });
            return plain ? *action : "(bad action)";
        }
        return "/index.php";
    }
    return "(other path)";
}

std::vector<std::string> Service::labels() const {
    std::vector<std::string> out = {"/files",
                                    "/health",
                                    "/ready",
                                    "/index.php",
                                    "(bad action)",
                                    "(other path)",
                                    "(oversized request)"};
    for (const std::string& name : m_router.names()) out.push_back(std::string(kApiPrefix) + name);
    return out;
}

api::Lane Service::laneOf(std::string_view path, std::string_view query) const {
    // The service's own routes with no database work: /health answers "ok", the
    // exam page's files are in memory. /ready asks the database, /files reads it.
    if (path == kHealthPath || isWebPagePath(path)) return api::Lane::IoThread;
    if (path != "/index.php") return api::Lane::Requests;
    const auto action = actionOf(query);
    if (!action || action->substr(0, kApiPrefix.size()) != kApiPrefix) return api::Lane::Requests;
    const api::Action* found = m_router.find(std::string_view(*action).substr(kApiPrefix.size()));
    return found ? found->lane : api::Lane::Requests;
}

Response Service::handle(const Request& request) const {
    try {
        if (request.path.substr(0, kFilesPrefix.size()) == kFilesPrefix) {
            if (request.method != "GET") {
                return error(405, "Files can only be fetched.");
            }
            return handleFile(request.path.substr(kFilesPrefix.size()));
        }
        if (request.path == kHealthPath) {
            // No database work, answered on the I/O thread: the benchmarks'
            // ceiling is what this route costs (routing, access log, metrics).
            if (request.method != "GET") return error(405, "/health must be fetched with GET.");
            return text("ok\n");
        }
        if (request.path == kReadyPath) {
            // For a supervisor or balancer: can requests be served right now?
            if (request.method != "GET") return error(405, "/ready must be fetched with GET.");
            if (!m_database.reachable()) return unavailable();
            return text("ready\n");
        }
        if (isWebPagePath(request.path)) return webPage(request);
        if (request.path == "/index.php") {
            auto action = actionOf(request.query);
            if (!action) return error(404, "No action was asked for.");
            return handleAction(request, *action);
        }
        return error(404, "There is nothing at this address.");
    } catch (const ApiError& e) {
        Response r = error(e.status(), e.what(), e.code());
        if (e.retryAfter() > 0)
            r.headers.emplace_back("Retry-After", std::to_string(e.retryAfter()));
        return r;
    } catch (const store::DatabaseUnavailable&) {
        m_settings.log("database unreachable in " + label(request));
        return unavailable();
    } catch (const soci::soci_error& e) {
        // SOCI's messages may quote values; the category is enough to go on.
        m_settings.log("database error (category " + std::to_string(e.get_error_category()) +
                       ") in " + label(request));
        return error(500, "The server could not complete the request. Please try again.");
    } catch (const std::exception& e) {
        m_settings.log("internal error in " + label(request) + ": " + e.what());
        return error(500, "The server could not complete the request. Please try again.");
    }
}

Response Service::handleAction(const Request& request, const std::string& action) const {
    const api::Action* found = nullptr;
    if (action.substr(0, kApiPrefix.size()) == kApiPrefix) {
        found = m_router.find(std::string_view(action).substr(kApiPrefix.size()));
    }
    if (!found) {
        return error(404, "This server does not know the request " + action.substr(0, 64) + ".");
    }
    const std::string_view wanted = found->verb == api::Verb::Get ? "GET" : "POST";
    if (request.method != wanted) {
        return error(405, action + " must be sent with " + std::string(wanted) + ".");
    }
    if (found->noDatabase) {
        Response response = found->noDatabase(m_settings);
        response.headers.emplace_back("Cache-Control", "no-store");
        return response;
    }
    Form form;
    try {
        form = parseForm(request.contentType, request.body);
    } catch (const FormError& e) {
        return error(e.status(),
                     std::string("The request form could not be read: ") + e.what() + ".");
    }
    const bool once = found->createsRecord && !request.idempotencyKey.empty();
    if (once && !api::isIdempotencyKey(request.idempotencyKey)) {
        return error(400, "The Idempotency-Key header must be 1 to 255 visible characters.");
    }
    Response response;
    if (found->slow) {
        // The slow part holds no session: the students' workers always find one.
        api::SlowSteps steps;
        m_database.withSession([&](soci::session& sql) {
            api::ActionContext ctx{form, sql, m_database.dialect(), m_settings,
                                   request.clientAddress};
            steps = found->slow(ctx);
        });
        if (steps.outside) steps.outside();
        m_database.withSession([&](soci::session& sql) {
            api::ActionContext ctx{form, sql, m_database.dialect(), m_settings,
                                   request.clientAddress};
            response = steps.finish(ctx);
        });
    } else {
        m_database.withSession([&](soci::session& sql) {
            api::ActionContext ctx{form, sql, m_database.dialect(), m_settings,
                                   request.clientAddress};
            if (found->admit) found->admit(ctx);
            response = once ? api::runOnce(ctx, action, std::string(request.idempotencyKey), *found)
                            : found->handler(ctx);
        });
    }
    // Answers carry tokens, records and a student's answers: never kept by a cache.
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

Response Service::handleFile(std::string_view name) const {
    if (!storedFileName(name)) return error(404, "This file does not exist.");
    std::optional<store::Image> image;
    m_database.withSession(
        [&](soci::session& sql) { image = store::findImage(sql, std::string(name)); });
    if (!image) return error(404, "This file does not exist.");
    Response r{200, image->contentType, std::move(image->bytes), {}};
    // Whatever bytes follow the picture's header, a browser must not run them.
    r.headers.emplace_back("Content-Security-Policy", "default-src 'none'; sandbox");
    return r;
}

}  // namespace sorvane::http
