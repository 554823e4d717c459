#include "http/server.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <fmt/format.h>
#include <restinio/all.hpp>

namespace sorvane::http {

// Strands: several I/O threads. The connection count limiter stops accepting at
// the cap, so that connections never take the last descriptors.
struct Traits : restinio::default_traits_t {
    static constexpr bool use_connection_count_limiter = true;
};

namespace {

// The settings whose log hears of a failed accept or an unreadable header, and
// when it last heard of a failed accept.
std::atomic<const Settings*> g_acceptLog{nullptr};
std::atomic<long long> g_lastAcceptLog{0};
constexpr std::chrono::seconds kAcceptLogInterval{10};
constexpr std::chrono::milliseconds kAcceptRetry{50};

}  // namespace

std::string unreadableHeaderAnswer(std::string_view method) {
    // The code the service gives the same fault where the parser lets it through
    // (a control character first in a value).
    const Response refusal =
        error(400, "A request header holds a character that is not allowed there.");
    const Settings* settings = g_acceptLog.load();
    if (settings) settings->log(fmt::format("{} (unreadable header) 400 0.0ms", method));
    std::string answer = "HTTP/1.1 400 Bad Request\r\nContent-Type: " + refusal.contentType +
                         "\r\nContent-Length: " + std::to_string(refusal.body.size());
    if (settings) answer += "\r\nDate: " + httpDate(settings->now());
    answer += "\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    return answer + refusal.body;
}

// A failed accept (EMFILE, ENFILE, ENOBUFS ...), logged at most once per interval.
void acceptFailed(const std::string& why) {
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    long long last = g_lastAcceptLog.load();
    if (now - last < kAcceptLogInterval.count() && last != 0) return;
    if (!g_lastAcceptLog.compare_exchange_strong(last, now)) return;
    if (const Settings* settings = g_acceptLog.load()) {
        settings->log("cannot accept a connection: " + why + " (retrying; logged at most every " +
                      std::to_string(kAcceptLogInterval.count()) + " s)");
    }
}

}  // namespace sorvane::http

// RESTinio 0.6 stops accepting for good after one failed accept: with the
// descriptors used up for a moment, the server never took a connection again.
// This accepts the same way, but after a failure waits a little and accepts
// again.
template <>
void restinio::impl::acceptor_t<sorvane::http::Traits>::call_accept_now(
    std::size_t index) noexcept {
    m_acceptor.async_accept(
        this->socket(index).lowest_layer(),
        asio_ns::bind_executor(
            get_executor(), [index, ctx = this->shared_from_this()](const auto& ec) noexcept {
                if (!ec) {
                    ctx->accept_current_connection(index, ec);
                    return;
                }
                if (ec == asio_ns::error::operation_aborted || !ctx->m_acceptor.is_open()) return;
                sorvane::http::acceptFailed(ec.message());
                auto timer = std::make_shared<asio_ns::steady_timer>(ctx->m_acceptor.get_executor(),
                                                                     sorvane::http::kAcceptRetry);
                timer->async_wait(asio_ns::bind_executor(
                    ctx->get_executor(), [timer, index, ctx](const auto& waited) noexcept {
                        if (!waited && ctx->m_acceptor.is_open()) ctx->call_accept_now(index);
                    }));
            }));
}

// RESTinio 0.6 closes the connection without a word when its parser refuses a
// request. A header with a character HTTP does not allow in it (a control
// character in an Idempotency-Key, say) is the client's mistake, not an
// attack on the parser: it gets a 400 the client can show, then the close.
// The rest is RESTinio's own consume_data.
template <>
void restinio::impl::connection_t<sorvane::http::Traits>::consume_data(const char* data,
                                                                       std::size_t length) {
    auto& parser = m_input.m_parser;
    const auto nparsed =
        http_parser_execute(&parser, &(m_settings->m_parser_settings), data, length);
    m_input.m_buf.consumed_bytes(nparsed);

    if (HPE_OK != parser.http_errno && HPE_PAUSED != parser.http_errno) {
        const auto err = HTTP_PARSER_ERRNO(&parser);
        // Written straight to the socket, so only when no answer to an earlier
        // request on this connection is waiting or being written.
        if (err == HPE_INVALID_HEADER_TOKEN && m_response_coordinator.empty() &&
            !m_write_output_ctx.transmitting()) {
            const std::string answer = sorvane::http::unreadableHeaderAnswer(
                http_method_str(static_cast<http_method>(parser.method)));
            asio_ns::error_code ignored;
            asio_ns::write(m_socket, asio_ns::buffer(answer), ignored);
        }
        trigger_error_and_close([&] {
            return fmt::format("[connection:{}] parser error {}: {}", connection_id(),
                               http_errno_name(err), http_errno_description(err));
        });
        return;
    }

    if (m_input.m_parser_ctx.m_message_complete) {
        on_request_message_complete();
    } else {
        consume_message();
    }
}

namespace sorvane::http {

namespace {

// Uploads are at most 10 MB; a little more leaves room for the form around them.
constexpr std::uint64_t kMaxBodyBytes = 12u * 1024 * 1024;

// A request target or header block above these is answered 414 or 431. The
// client's longest target is a few hundred bytes.
constexpr std::size_t kMaxTargetBytes = 8 * 1024;
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxHeaderFields = 64;
constexpr std::size_t kMaxFieldNameBytes = 256;
// Far above those, the parser stops reading and closes the connection without
// an answer, so that nothing unbounded is ever held in memory.
constexpr std::size_t kHardTargetBytes = 64 * 1024;
constexpr std::size_t kHardFieldNameBytes = 8 * 1024;
constexpr std::size_t kHardFieldValueBytes = 64 * 1024;
constexpr std::size_t kHardHeaderFields = 1024;

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Unknown";
    }
}

std::string_view view(restinio::string_view_t s) { return {s.data(), s.size()}; }

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A refusal decided from the request line and headers alone, before any work.
std::optional<Response> oversized(const restinio::request_handle_t& req) {
    if (req->header().request_target().size() > kMaxTargetBytes) {
        return error(414, "The request address is too long.");
    }
    std::size_t bytes = 0;
    bool longName = false;
    for (const auto& field : req->header()) {
        bytes += field.name().size() + field.value().size();
        longName = longName || field.name().size() > kMaxFieldNameBytes;
    }
    if (bytes > kMaxHeaderBytes || longName || req->header().fields_count() > kMaxHeaderFields) {
        return error(431, "The request headers are too large.");
    }
    return std::nullopt;
}

}  // namespace

std::size_t connectionCap(std::size_t asked) {
    if (asked > 0) return asked;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return 10000;
    // Room beside the connections for database files and sockets, uploads
    // being read (a file and a pipe each), the log.
    const auto limit = static_cast<std::size_t>(files.rlim_cur);
    return limit > 512 ? limit - 256 : limit / 2;
}

struct Server::Impl {
    const Service& service;
    Lanes lanes;
    const Settings& settings;
    std::atomic<unsigned short> port{0};
    restinio::running_server_handle_t<Traits> running;

    std::vector<std::string> trustedProxies;

    Impl(const Service& s, Lanes l, const Settings& st, std::vector<std::string> proxies)
        : service(s), lanes(l), settings(st), trustedProxies(std::move(proxies)) {}

    // The workers of a lane; nullptr for the I/O thread itself.
    WorkerPool* workersFor(api::Lane lane) const {
        switch (lane) {
            case api::Lane::Arrivals:
                return &lanes.arrivals;
            case api::Lane::Passwords:
                return &lanes.passwords;
            case api::Lane::Imports:
                return &lanes.imports;
            case api::Lane::IoThread:
                return nullptr;
            case api::Lane::Requests:
                break;
        }
        return &lanes.requests;
    }

    bool trusted(std::string_view address) const {
        return std::find(trustedProxies.begin(), trustedProxies.end(), address) !=
               trustedProxies.end();
    }

    // The peer, unless it is a trusted proxy: then the nearest address in
    // X-Forwarded-For that is not one of ours. Entries further left were
    // written by the caller and prove nothing.
    std::string clientAddress(const restinio::request_handle_t& req) const {
        std::string peer = req->remote_endpoint().address().to_string();
        if (!trusted(peer)) return peer;
        auto forwarded = req->header().opt_value_of("X-Forwarded-For");
        if (!forwarded) return peer;
        std::string_view list = view(*forwarded);
        std::string client = peer;
        while (!list.empty()) {
            const std::size_t comma = list.rfind(',');
            const std::string_view entry =
                trimBlanks(comma == std::string_view::npos ? list : list.substr(comma + 1));
            list = comma == std::string_view::npos ? std::string_view{} : list.substr(0, comma);
            if (entry.empty()) continue;
            client = std::string(entry);
            if (!trusted(entry)) break;
        }
        return client;
    }

    void send(const restinio::request_handle_t& req, const Response& response,
              std::chrono::steady_clock::time_point started, const std::string& label) {
        // Logged before sending, so a log sink that keeps lines (the tests') has the line by
        // the time the client has its answer; standard error gets it a few ms later.
        const auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        settings.log(fmt::format("{} {} {} {:.1f}ms", view(req->header().method().c_str()), label,
                                 response.status, ms));
        if (settings.requestMetrics)
            settings.requestMetrics->record(label, response.status, ms / 1e3);
        auto answer = req->create_response(restinio::http_status_line_t{
            restinio::http_status_code_t{static_cast<std::uint16_t>(response.status)},
            reasonPhrase(response.status)});
        answer
            .append_header(restinio::http_field::content_type, response.contentType)
            // The clock that judges the exam's times: clients set their countdown by it.
            .append_header(restinio::http_field::date, httpDate(settings.now()))
            .append_header("X-Content-Type-Options", "nosniff");
        for (const auto& [name, value] : response.headers) answer.append_header(name, value);
        answer.set_body(response.body).done();
    }

    // Reads what the service needs from the request, has it answered, sends
    // the answer: on a worker, or for a route with no database work on the I/O
    // thread that read it.
    void serve(const restinio::request_handle_t& req,
               std::chrono::steady_clock::time_point started) {
        std::string contentType;
        if (auto ct = req->header().opt_value_of(restinio::http_field::content_type)) {
            contentType = std::string(view(*ct));
        }
        const std::string address = clientAddress(req);
        std::string idempotencyKey;
        if (auto key = req->header().opt_value_of("Idempotency-Key")) {
            idempotencyKey = std::string(view(*key));
        }
        const Request request{view(req->header().method().c_str()),
                              view(req->header().path()),
                              view(req->header().query()),
                              contentType,
                              req->body(),
                              address,
                              idempotencyKey};
        send(req, service.handle(request), started, Service::label(request));
    }

    restinio::request_handling_status_t onRequest(restinio::request_handle_t req) {
        const auto started = std::chrono::steady_clock::now();
        if (auto refusal = oversized(req)) {
            send(req, *refusal, started, "(oversized request)");
            return restinio::request_accepted();
        }
        WorkerPool* workers =
            workersFor(service.laneOf(view(req->header().path()), view(req->header().query())));
        if (!workers) {
            serve(req, started);
            return restinio::request_accepted();
        }
        if (!workers->tryPost([this, req, started] { serve(req, started); })) {
            const Request request{view(req->header().method().c_str()),
                                  view(req->header().path()),
                                  view(req->header().query()),
                                  {},
                                  {},
                                  {},
                                  {}};
            send(req, error(503, "The server is too busy right now. Please try again."), started,
                 Service::label(request));
        }
        return restinio::request_accepted();
    }
};

Server::Server(const ListenOptions& options, const Service& service, Lanes lanes,
               const Settings& settings)
    : m_impl(std::make_unique<Impl>(service, lanes, settings, options.trustedProxies)) {
    Impl* impl = m_impl.get();
    g_acceptLog = &settings;
    auto serverSettings =
        restinio::server_settings_t<Traits>{}
            .address(options.host)
            .port(options.port)
            .request_handler(
                [impl](restinio::request_handle_t req) { return impl->onRequest(std::move(req)); })
            .incoming_http_msg_limits(restinio::incoming_http_msg_limits_t{}
                                          .max_url_size(kHardTargetBytes)
                                          .max_field_name_size(kHardFieldNameBytes)
                                          .max_field_value_size(kHardFieldValueBytes)
                                          .max_field_count(kHardHeaderFields)
                                          .max_body_size(kMaxBodyBytes))
            .handle_request_timeout(std::chrono::seconds(120))
            .max_parallel_connections(connectionCap(options.maxConnections))
            .acceptor_post_bind_hook([impl](restinio::asio_ns::ip::tcp::acceptor& acceptor) {
                impl->port = acceptor.local_endpoint().port();
            });
    m_impl->running = restinio::run_async<Traits>(restinio::own_io_context(),
                                                  std::move(serverSettings), options.ioThreads);
}

Server::~Server() {
    stop();
    const Settings* ours = &m_impl->settings;
    g_acceptLog.compare_exchange_strong(ours, nullptr);
}

struct MetricsServer::Impl {
    std::function<std::string()> text;
    std::atomic<unsigned short> port{0};
    restinio::running_server_handle_t<restinio::default_single_thread_traits_t> running;
};

MetricsServer::MetricsServer(const std::string& host, unsigned short port,
                             std::function<std::string()> text)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->text = std::move(text);
    Impl* impl = m_impl.get();
    auto settings =
        restinio::server_settings_t<restinio::default_single_thread_traits_t>{}
            .address(host)
            .port(port)
            .request_handler([impl](restinio::request_handle_t req) {
                const bool metrics = req->header().method() == restinio::http_method_get() &&
                                     view(req->header().path()) == "/metrics";
                if (!metrics) {
                    req->create_response(restinio::status_not_found())
                        .append_header(restinio::http_field::content_type, "text/plain")
                        .set_body("Only /metrics is served here.\n")
                        .done();
                    return restinio::request_accepted();
                }
                req->create_response()
                    .append_header(restinio::http_field::content_type,
                                   "text/plain; version=0.0.4; charset=utf-8")
                    .set_body(impl->text())
                    .done();
                return restinio::request_accepted();
            })
            .acceptor_post_bind_hook([impl](restinio::asio_ns::ip::tcp::acceptor& acceptor) {
                impl->port = acceptor.local_endpoint().port();
            });
    m_impl->running = restinio::run_async<restinio::default_single_thread_traits_t>(
        restinio::own_io_context(), std::move(settings), 1);
}

MetricsServer::~MetricsServer() {
    if (m_impl->running) {
        m_impl->running->stop();
        m_impl->running->wait();
    }
}

unsigned short MetricsServer::port() const { return m_impl->port; }

unsigned short Server::port() const { return m_impl->port; }

void Server::stop() {
    if (m_impl->running) {
        m_impl->running->stop();
        m_impl->running->wait();
    }
}

}  // namespace sorvane::http
