#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "http/server.hpp"
#include "settings.hpp"
#include "store/database.hpp"

namespace sorvane {

// The default number of database sessions (and worker threads) on `cores` cores:
// two a core, so workers waiting on PostgreSQL round trips keep the cores busy, but
// at least 4 and at most 16. Sixteen keep a class arriving at an exam from queueing
// on a large machine; on two cores they would starve the I/O threads and
// PostgreSQL itself.
std::size_t poolSizeFor(unsigned cores);
// Workers for the arrivals' lane beside that many of the students' lane: half as many,
// so that an arriving class room leaves most of the cores' turns to answers.
std::size_t arrivalWorkersFor(std::size_t requestWorkers);
// poolSizeFor the cores this process may run on (its CPU affinity).
std::size_t defaultDbConnections();

struct AppOptions {
    http::ListenOptions listen;
    store::DatabaseUrl database;
    // Worker threads for the requests, and as many database sessions for them
    // (the password and import lanes get sessions of their own besides).
    std::size_t dbConnections = defaultDbConnections();
    // Uploads read at once; more wait in a short queue, then are refused 503.
    std::size_t importWorkers = 2;
    Settings settings = defaultSettings();
    // Where /metrics is served; nowhere when empty.
    std::optional<std::pair<std::string, unsigned short>> metricsListen;
};

// One running server: database pool (schema brought up to date), workers and
// listener. The test suites start it in-process exactly as main does.
class App {
public:
    explicit App(AppOptions options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    unsigned short port() const { return m_server->port(); }
    // The port of /metrics, 0 when it is not served.
    unsigned short metricsPort() const { return m_metrics ? m_metrics->port() : 0; }
    // The text /metrics serves.
    std::string metricsText() const;
    store::Database& database() { return *m_database; }
    // Finishes queued requests, then closes the listener. Called by the destructor.
    void stop();

private:
    AppOptions m_options;
    std::unique_ptr<store::Database> m_database;
    std::unique_ptr<http::Service> m_service;
    std::unique_ptr<http::WorkerPool> m_workers;
    std::unique_ptr<http::WorkerPool> m_arrivalWorkers;
    std::unique_ptr<http::WorkerPool> m_passwordWorkers;
    std::unique_ptr<http::WorkerPool> m_importWorkers;
    std::unique_ptr<http::Server> m_server;
    std::shared_ptr<metrics::Requests> m_requests;
    std::unique_ptr<http::MetricsServer> m_metrics;
    // Removes ended attempt counters every settings.pruneEvery.
    std::mutex m_pruneMutex;
    std::condition_variable m_pruneWake;
    bool m_stopping = false;
    std::thread m_pruner;
};

}  // namespace sorvane
