#include "app.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "auth/passwords.hpp"
#include "auth/tokens.hpp"
#include "store/limits.hpp"
#include "store/migrations.hpp"
#include "store/tokens.hpp"

namespace sorvane {

namespace {
constexpr std::size_t kQueuedPerWorker = 256;
constexpr std::size_t kQueuedImports = 16;
constexpr std::size_t kQueuedPasswordChecks = 64;
}  // namespace

std::size_t poolSizeFor(unsigned cores) {
    return std::clamp<std::size_t>(2 * std::size_t{cores}, 4, 16);
}

std::size_t arrivalWorkersFor(std::size_t requestWorkers) {
    return std::max<std::size_t>(1, requestWorkers / 2);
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
    if (m_options.importWorkers == 0) m_options.importWorkers = 1;
    // A quarter of the cores hash passwords (two to four at once), on workers of
    // their own, twice the turns: a login flood waits there, never in the
    // students' queue.
    const std::size_t turns =
        std::clamp<std::size_t>(std::thread::hardware_concurrency() / 4, 2, 4);
    const std::size_t passwordWorkers = 2 * turns;
    auth::configurePasswordTurns(turns, passwordWorkers);
    const std::size_t arrivalWorkers = arrivalWorkersFor(m_options.dbConnections);
    // Each worker of every lane holds at most one session: none waits for one.
    m_database = std::make_unique<store::Database>(
        m_options.database,
        m_options.dbConnections + arrivalWorkers + passwordWorkers + m_options.importWorkers);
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
    m_pruner = std::thread([this] {
        std::unique_lock lock(m_pruneMutex);
        while (!m_pruneWake.wait_for(lock, m_options.settings.pruneEvery,
                                     [this] { return m_stopping; })) {
            lock.unlock();
            try {
                // The longest window is sign-up's ten minutes; a little more for
                // clocks set back.
                const long long before = m_options.settings.now() - 660;
                m_database->withSession(
                    [&](soci::session& sql) { store::pruneAttempts(sql, before); });
            } catch (const std::exception& e) {
                m_options.settings.log(std::string("pruning attempt counters failed: ") + e.what());
            }
            lock.lock();
        }
    });
    // A whole class room arrives within seconds: its queue holds as many as the
    // students' lane's.
    m_arrivalWorkers = std::make_unique<http::WorkerPool>(
        arrivalWorkers, m_options.dbConnections * kQueuedPerWorker);
    m_passwordWorkers = std::make_unique<http::WorkerPool>(passwordWorkers, kQueuedPasswordChecks);
    m_importWorkers = std::make_unique<http::WorkerPool>(m_options.importWorkers, kQueuedImports);
    m_server = std::make_unique<http::Server>(
        m_options.listen, *m_service,
        http::Lanes{*m_workers, *m_arrivalWorkers, *m_passwordWorkers, *m_importWorkers},
        m_options.settings);
    if (m_options.metricsListen) {
        m_metrics = std::make_unique<http::MetricsServer>(m_options.metricsListen->first,
                                                          m_options.metricsListen->second,
                                                          [this] { return metricsText(); });
    }
}

std::string App::metricsText() const {
    const std::vector<metrics::Gauge> gauges = {
        {"sorvane_worker_queue_length", "Requests waiting for a worker of the students' lane.",
         [this] { return static_cast<double>(m_workers->queued()); }},
        {"sorvane_arrival_queue_length",
         "Check-ins and a student's first reads waiting for an arrivals worker.",
         [this] { return static_cast<double>(m_arrivalWorkers->queued()); }},
        {"sorvane_import_queue_length", "Imports waiting for an import worker.",
         [this] { return static_cast<double>(m_importWorkers->queued()); }},
        {"sorvane_password_queue_length", "Logins and sign-ups waiting for a password worker.",
         [this] { return static_cast<double>(m_passwordWorkers->queued()); }},
        {"sorvane_workers", "Worker threads of the students' lane (one database session each).",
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
    {
        std::lock_guard lock(m_pruneMutex);
        m_stopping = true;
    }
    m_pruneWake.notify_all();
    if (m_pruner.joinable()) m_pruner.join();
    // Answers still being worked on go out before the sockets close.
    if (m_workers) m_workers->stop();
    if (m_arrivalWorkers) m_arrivalWorkers->stop();
    if (m_passwordWorkers) m_passwordWorkers->stop();
    if (m_importWorkers) m_importWorkers->stop();
    if (m_server) m_server->stop();
}

}  // namespace sorvane
