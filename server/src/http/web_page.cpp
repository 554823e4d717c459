#include "http/web_page.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "http/web_files.hpp"

namespace sorvane::http {

namespace {

constexpr std::string_view kPage = "/exam";
constexpr std::string_view kFontName = "phetsarath.ttf";

// Scripts, styles, pictures, fonts and requests from this server only; nothing inline,
// no frames around it, no form sent anywhere.
constexpr std::string_view kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "font-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

std::string_view typeOf(std::string_view name) {
    auto endsWith = [name](std::string_view end) {
        return name.size() >= end.size() && name.substr(name.size() - end.size()) == end;
    };
    if (endsWith(".html")) return "text/html; charset=utf-8";
    if (endsWith(".css")) return "text/css; charset=utf-8";
    if (endsWith(".js")) return "text/javascript; charset=utf-8";
    if (endsWith(".svg")) return "image/svg+xml";
    if (endsWith(".ttf")) return "font/ttf";
    return "application/octet-stream";
}

const WebFile* findFile(std::string_view name) {
    for (const WebFile& f : webFiles())
        if (f.name == name) return &f;
    return nullptr;
}

std::optional<std::string> readFont() {
    std::ifstream in{std::string(kLaoFontFile), std::ios::binary};
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Read once: the font does not change while the server runs.
const std::optional<std::string>& laoFont() {
    static const std::optional<std::string> font = readFont();
    return font;
}

Response pageFile(std::string_view contentType, std::string body, std::string_view caching) {
    Response r{200, std::string(contentType), std::move(body), {}};
    r.headers.emplace_back("Content-Security-Policy", std::string(kPolicy));
    r.headers.emplace_back("Cache-Control", std::string(caching));
    // The address may hold the exam code: it is not handed on to anyone.
    r.headers.emplace_back("Referrer-Policy", "no-referrer");
    return r;
}

// A query that can go back into a Location header as it came.
bool plainQuery(std::string_view query) {
    return query.size() <= 256 && std::all_of(query.begin(), query.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '=' || c == '&' || c == '%' || c == '-' || c == '_' ||
                      c == '.';
           });
}

}  // namespace

bool isWebPagePath(std::string_view path) {
    return path == kPage || (path.size() > kPage.size() && path.substr(0, kPage.size()) == kPage &&
                             path[kPage.size()] == '/');
}

void loadWebPage() { laoFont(); }

Response webPage(const Request& request) {
    if (request.method != "GET") return error(405, "The exam page can only be fetched.");
    if (request.path == kPage) {
        const WebFile* index = findFile("index.html");
        if (!index) return error(404, "There is nothing at this address.");
        // Always asked again, so that a new server's page replaces the old one at once.
        return pageFile(typeOf(index->name), std::string(index->bytes), "no-cache");
    }
    const std::string_view name = request.path.substr(kPage.size() + 1);
    if (name.empty()) {
        // The page's own addresses are relative to /exam (so that it also works under a
        // proxy's prefix): /exam/ would resolve them one folder too deep.
        Response r{308, "text/plain; charset=utf-8", "", {}};
        std::string location = "../exam";
        if (!request.query.empty() && plainQuery(request.query))
            location += "?" + std::string(request.query);
        r.headers.emplace_back("Location", location);
        return r;
    }
    if (name == kFontName) {
        const auto& font = laoFont();
        if (!font) return error(404, "The Lao font is not installed on this server.");
        return pageFile(typeOf(name), *font, "public, max-age=604800");
    }
    const WebFile* file = name == "index.html" ? nullptr : findFile(name);
    if (!file) return error(404, "There is nothing at this address.");
    return pageFile(typeOf(file->name), std::string(file->bytes), "no-cache");
}

}  // namespace sorvane::http
