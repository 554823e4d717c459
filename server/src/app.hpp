#pragma once

#include <cstddef>
#include <memory>

#include "http/server.hpp"
#include "settings.hpp"
#include "store/database.hpp"

namespace sorvane {

struct AppOptions {
    http::ListenOptions listen;
    store::DatabaseUrl database;
    // Database sessions, and as many worker threads to use them. Sixteen keep a
    // class arriving at an exam from queueing behind PostgreSQL round trips.
    std::size_t dbConnections = 16;
    Settings settings = defaultSettings();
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
    store::Database& database() { return *m_database; }
    // Finishes queued requests, then closes the listener. Called by the destructor.
    void stop();

private:
    AppOptions m_options;
    std::unique_ptr<store::Database> m_database;
    std::unique_ptr<http::Service> m_service;
    std::unique_ptr<http::WorkerPool> m_workers;
    std::unique_ptr<http::Server> m_server;
};

}  // namespace sorvane
