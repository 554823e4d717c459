#include "app.hpp"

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
    m_workers = std::make_unique<http::WorkerPool>(m_options.dbConnections,
                                                   m_options.dbConnections * kQueuedPerWorker);
    m_server = std::make_unique<http::Server>(m_options.listen, *m_service, *m_workers,
                                              m_options.settings);
}

App::~App() { stop(); }

void App::stop() {
    // Answers still being worked on go out before the sockets close.
    if (m_workers) m_workers->stop();
    if (m_server) m_server->stop();
}

}  // namespace sorvane
