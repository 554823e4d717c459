#include "http/server.hpp"

#include <atomic>
#include <chrono>

#include <fmt/format.h>
#include <restinio/all.hpp>

namespace sorvane::http {

namespace {

using Traits = restinio::default_traits_t;  // strands: several I/O threads

// Uploads are at most 10 MB; a little more leaves room for the form around them.
constexpr std::uint64_t kMaxBodyBytes = 12u * 1024 * 1024;

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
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
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Unknown";
    }
}

std::string_view view(restinio::string_view_t s) { return {s.data(), s.size()}; }

}  // namespace

struct Server::Impl {
    const Service& service;
    WorkerPool& workers;
    const Settings& settings;
    std::atomic<unsigned short> port{0};
    restinio::running_server_handle_t<Traits> running;

    Impl(const Service& s, WorkerPool& w, const Settings& st)
        : service(s), workers(w), settings(st) {}

    void send(const restinio::request_handle_t& req, const Response& response,
              std::chrono::steady_clock::time_point started, const std::string& label) {
        // Logged before sending, so the line is there by the time the client has its answer.
        const auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        settings.log(fmt::format("{} {} {} {:.1f}ms", view(req->header().method().c_str()), label,
                                 response.status, ms));
        req
            ->create_response(restinio::http_status_line_t{
                restinio::http_status_code_t{static_cast<std::uint16_t>(response.status)},
                reasonPhrase(response.status)})
            .append_header(restinio::http_field::content_type, response.contentType)
            // The clock that judges the exam's times: clients set their countdown by it.
            .append_header(restinio::http_field::date, httpDate(settings.now()))
            .set_body(response.body)
            .done();
    }

    restinio::request_handling_status_t onRequest(restinio::request_handle_t req) {
        const auto started = std::chrono::steady_clock::now();
        auto job = [this, req, started] {
            std::string contentType;
            if (auto ct = req->header().opt_value_of(restinio::http_field::content_type)) {
                contentType = std::string(view(*ct));
            }
            std::string idempotencyKey;
            if (auto key = req->header().opt_value_of("Idempotency-Key")) {
                idempotencyKey = std::string(view(*key));
            }
            const Request request{view(req->header().method().c_str()),
                                  view(req->header().path()),
                                  view(req->header().query()),
                                  contentType,
                                  req->body(),
                                  idempotencyKey};
            send(req, service.handle(request), started, Service::label(request));
        };
        if (!workers.tryPost(job)) {
            const Request request{view(req->header().method().c_str()),
                                  view(req->header().path()),
                                  view(req->header().query()),
                                  {},
                                  {},
                                  {}};
            send(req, error(503, "The server is too busy right now. Please try again."), started,
                 Service::label(request));
        }
        return restinio::request_accepted();
    }
};

Server::Server(const ListenOptions& options, const Service& service, WorkerPool& workers,
               const Settings& settings)
    : m_impl(std::make_unique<Impl>(service, workers, settings)) {
    Impl* impl = m_impl.get();
    auto serverSettings =
        restinio::server_settings_t<Traits>{}
            .address(options.host)
            .port(options.port)
            .request_handler(
                [impl](restinio::request_handle_t req) { return impl->onRequest(std::move(req)); })
            .incoming_http_msg_limits(
                restinio::incoming_http_msg_limits_t{}.max_body_size(kMaxBodyBytes))
            .handle_request_timeout(std::chrono::seconds(120))
            .acceptor_post_bind_hook([impl](restinio::asio_ns::ip::tcp::acceptor& acceptor) {
                impl->port = acceptor.local_endpoint().port();
            });
    m_impl->running = restinio::run_async<Traits>(restinio::own_io_context(),
                                                  std::move(serverSettings), options.ioThreads);
}

Server::~Server() { stop(); }

unsigned short Server::port() const { return m_impl->port; }

void Server::stop() {
    if (m_impl->running) {
        m_impl->running->stop();
        m_impl->running->wait();
    }
}

}  // namespace sorvane::http
