#include "app.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "auth/passwords.hpp"
#include "auth/tokens.hpp"
#include "store/migrations.hpp"
#include "store/tokens.hpp"

namespace sorvane {

namespace {
constexpr std::size_t kQueuedPerWorker = 256;
}

std::size_t poolSizeFor(unsigned cores) {
    return std::clamp<std::size_t>(2 * std::size_t{cores}, 4, 16);
}

std::size_t defaultDbConnections() {
    // taskset, a cpuset or a service's CPUAffinity narrow what the process gets;
    // hardware_concurrency does not see that.
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned cores = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
    if (cores == 0) cores = std::thread::hardware_concurrency();
    return poolSizeFor(cores == 0 ? 1 : cores);
}

App::App(AppOptions options) : m_options(std::move(options)) {
    auth::initCrypto();
    if (m_options.dbConnections == 0) m_options.dbConnections = 1;
    // A quarter of the cores hash passwords (two to four at once), and password
    // work holds at most half the workers (or twice the turns, if more): a login
    // flood leaves the rest free for everyone else.
    const std::size_t turns =
        std::clamp<std::size_t>(std::thread::hardware_concurrency() / 4, 2, 4);
    auth::configurePasswordTurns(turns, std::max(2 * turns, m_options.dbConnections / 2));
    m_database = std::make_unique<store::Database>(m_options.database, m_options.dbConnections);
    {
        soci::session sql(m_database->pool());
        store::migrate(sql, m_database->dialect());
        if (m_options.settings.tokenKey.empty()) {
            m_options.settings.tokenKey = store::serverSecret(sql, "token", auth::randomHex(32));
        }
    }
    m_service = std::make_unique<http::Service>(*m_database, m_options.settings);
    // The service and the listener read these settings by reference.
    m_requests = std::make_shared<metrics::Requests>(m_service->labels());
    m_options.settings.requestMetrics = m_requests;
    m_workers = std::make_unique<http::WorkerPool>(m_options.dbConnections,
                                                   m_options.dbConnections * kQueuedPerWorker);
    m_server = std::make_unique<http::Server>(m_options.listen, *m_service, *m_workers,
                                              m_options.settings);
    if (m_options.metricsListen) {
        m_metrics = std::make_unique<http::MetricsServer>(m_options.metricsListen->first,
                                                          m_options.metricsListen->second,
                                                          [this] { return metricsText(); });
    }
}

std::string App::metricsText() const {
    const std::vector<metrics::Gauge> gauges = {
        {"sorvane_worker_queue_length", "Requests waiting for a worker.",
         [this] { return static_cast<double>(m_workers->queued()); }},
        {"sorvane_workers", "Worker threads (one database session each).",
         [this] { return static_cast<double>(m_options.dbConnections); }},
        {"sorvane_db_sessions_in_use", "Database sessions leased by requests now.",
         [this] { return static_cast<double>(m_database->sessionsInUse()); }},
        // Counts as a session in use while it runs, as /ready does.
        {"sorvane_database_up", "1 when a statement can be run on the database now, else 0.",
         [this] { return m_database->reachable() ? 1.0 : 0.0; }},
    };
    return metrics::render(*m_requests, gauges);
}

App::~App() { stop(); }

void App::stop() {
    // Answers still being worked on go out before the sockets close.
    if (m_workers) m_workers->stop();
    if (m_server) m_server->stop();
}

}  // namespace sorvane
