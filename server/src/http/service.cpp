#include "http/service.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <regex>

#include "api/once.hpp"
#include "store/images.hpp"

namespace sorvane::http {

namespace {

constexpr std::string_view kApiPrefix = "api/";
constexpr std::string_view kFilesPrefix = "/files/";
constexpr std::string_view kHealthPath = "/health";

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
}

std::string Service::label(const Request& request) {
    if (request.path.substr(0, kFilesPrefix.size()) == kFilesPrefix) return "/files";
    if (request.path == kHealthPath) return "/health";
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

Response Service::handle(const Request& request) const {
    try {
        if (request.path.substr(0, kFilesPrefix.size()) == kFilesPrefix) {
            if (request.method != "GET") {
                return error(405, "Files can only be fetched.");
            }
            return handleFile(request.path.substr(kFilesPrefix.size()));
        }
        if (request.path == kHealthPath) {
            // No database work: the benchmarks' ceiling is what this route costs
            // (the same I/O threads, worker pool, routing and access log).
            if (request.method != "GET") return error(405, "/health must be fetched with GET.");
            return text("ok\n");
        }
        if (request.path == "/index.php") {
            auto action = actionOf(request.query);
            if (!action) return error(404, "No action was asked for.");
            return handleAction(request, *action);
        }
        return error(404, "There is nothing at this address.");
    } catch (const ApiError& e) {
        return error(e.status(), e.what(), e.code());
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
    Form form;
    try {
        form = parseForm(request.contentType, request.body);
    } catch (const FormError& e) {
        return error(400, std::string("The request form could not be read: ") + e.what() + ".");
    }
    soci::session sql(m_database.pool());
    api::ActionContext ctx{form, sql, m_database.dialect(), m_settings};
    if (found->createsRecord && !request.idempotencyKey.empty()) {
        if (!api::isIdempotencyKey(request.idempotencyKey)) {
            return error(400, "The Idempotency-Key header must be 1 to 255 visible characters.");
        }
        return api::runOnce(ctx, action, std::string(request.idempotencyKey), found->handler);
    }
    return found->handler(ctx);
}

Response Service::handleFile(std::string_view name) const {
    static const std::regex allowed("[A-Za-z0-9_-]+\\.(png|jpg)");
    const std::string wanted(name);
    if (!std::regex_match(wanted, allowed)) return error(404, "This file does not exist.");
    soci::session sql(m_database.pool());
    auto image = store::findImage(sql, wanted);
    if (!image) return error(404, "This file does not exist.");
    return Response{200, image->contentType, std::move(image->bytes)};
}

}  // namespace sorvane::http
