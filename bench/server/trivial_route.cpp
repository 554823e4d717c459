// The reference for the server's ceiling (GET /health): RESTinio with the
// server's traits and I/O threads answering "ok" to every request, and nothing
// else, either on the I/O thread itself or handed to the server's worker pool
// and back, which measures the hand-off alone.
//
//   sorvane-bench-trivial-route --listen 127.0.0.1:PORT [--threads 2]
//                               [--handoff --workers N]
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>

#include <restinio/all.hpp>

#include "http/worker_pool.hpp"

namespace {

using Traits = restinio::default_traits_t;

void answer(const restinio::request_handle_t& req) {
    req->create_response()
        .append_header(restinio::http_field::content_type, "text/plain")
        .set_body("ok")
        .done();
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    unsigned short port = 18490;
    std::size_t threads = 2, workers = 16;
    bool handoff = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--listen") {
            const std::string v = next();
            host = v.substr(0, v.rfind(':'));
            port = static_cast<unsigned short>(std::stoi(v.substr(v.rfind(':') + 1)));
        } else if (a == "--threads") {
            threads = std::stoul(next());
        } else if (a == "--workers") {
            workers = std::stoul(next());
        } else if (a == "--handoff") {
            handoff = true;
        } else {
            std::cerr << "usage: sorvane-bench-trivial-route --listen HOST:PORT [--threads N]"
                         " [--handoff --workers N]\n";
            return 2;
        }
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    auto pool = std::make_unique<sorvane::http::WorkerPool>(workers, workers * 256);
    auto settings = restinio::server_settings_t<Traits>{}.address(host).port(port).request_handler(
        [&](restinio::request_handle_t req) {
            if (!handoff) {
                answer(req);
            } else if (!pool->tryPost([req] { answer(req); })) {
                answer(req);
            }
            return restinio::request_accepted();
        });
    auto running =
        restinio::run_async<Traits>(restinio::own_io_context(), std::move(settings), threads);
    int signal = 0;
    sigwait(&stop, &signal);
    running->stop();
    running->wait();
    pool->stop();
    return 0;
}
