#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/service.hpp"
#include "http/worker_pool.hpp"

namespace sorvane::http {

struct ListenOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 8080;  // 0 picks a free port
    std::size_t ioThreads = 2;
    // Reverse proxies whose X-Forwarded-For is believed (exact addresses).
    std::vector<std::string> trustedProxies;
    // Connections served at once; more wait, unaccepted, in the listen queue.
    // 0: the open-file limit less room for everything else.
    std::size_t maxConnections = 0;
};

// The worker pools of the lanes (api::Lane): every request runs on one.
struct Lanes {
    WorkerPool& requests;
    WorkerPool& arrivals;
    WorkerPool& passwords;
    WorkerPool& imports;
};

// The socket side: RESTinio on Asio. Each request is handed to the workers of
// its lane and its answer sent from there, or, on a route with no database
// work, answered on the I/O thread; one access-log line each.
// RESTinio is included only by server.cpp, to keep build times down.
class Server {
public:
    Server(const ListenOptions& options, const Service& service, Lanes lanes,
           const Settings& settings);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The port actually bound (useful when 0 was asked for).
    unsigned short port() const;
    // Closes the listening socket and every connection; waits for the I/O threads.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// /metrics on an address of its own (one thread), so that the figures are never
// served where the API is public.
class MetricsServer {
public:
    MetricsServer(const std::string& host, unsigned short port, std::function<std::string()> text);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;
    unsigned short port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sorvane::http
