#include "store/database.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "metrics/metrics.hpp"

namespace sorvane::store {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// SOCI's sqlite3 backend reads its own "key=value" options from the connection
// string; quoting keeps paths with blanks intact.
std::string sqliteConnectString(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"') throw std::invalid_argument("an SQLite path may not contain '\"'");
        quoted += c;
    }
    quoted += '"';
    return "db=" + quoted;
}

// SQLite keeps memory statistics by default, under one process-wide mutex that
// every allocation takes: with several workers parsing statements at once,
// they spent more time waiting for it than working. It has to be switched off
// before the library starts, so before the first connection.
void configureSqliteOnce() {
    // soci-sqlite3.h declares the SQLite API inside sqlite_api.
    static const int result = sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)result;  // SQLITE_MISUSE when something in the process started it first
}

// How long a statement waits for another connection's write lock.
constexpr long long kBusyWaitMicros = 10'000'000;

// Microseconds waited once the handler has been called `count` times.
long long busyWaited(int count) {
    // Short naps first: a write holds the lock for tens of microseconds.
    constexpr int kShortNaps = 20;
    if (count <= kShortNaps) return 25LL * count * (count + 1);
    return 25LL * kShortNaps * (kShortNaps + 1) + 1000LL * (count - kShortNaps);
}

// SQLite's own busy timeout sleeps 1, 2, 5, 10 ... 100 ms between tries,
// far longer than any write here takes; under many small writes (an exam
// room answering) that sleep, not the work, made the slowest answers.
int onBusy(void*, int count) {
    if (busyWaited(count) >= kBusyWaitMicros) return 0;
    std::this_thread::sleep_for(
        std::chrono::microseconds(busyWaited(count + 1) - busyWaited(count)));
    return 1;
}

void prepareSession(soci::session& sql, Dialect dialect) {
    if (dialect == Dialect::Sqlite) {
        auto* backend = static_cast<soci::sqlite3_session_backend*>(sql.get_backend());
        sqlite_api::sqlite3_busy_handler(backend->conn_, onBusy, nullptr);
        sql << "PRAGMA foreign_keys = ON";
        sql << "PRAGMA journal_mode = WAL";
        // An answer acknowledged to a student must survive a power cut: with WAL,
        // NORMAL syncs only at checkpoints, FULL at every commit.
        sql << "PRAGMA synchronous = FULL";
    } else {
        sql << "SET client_min_messages TO WARNING";
    }
}

}  // namespace

// Open transactions per session on this thread: an inner one is a savepoint,
// so that an action can run inside the transaction of a request wrapped
// around it (the once-only creates) and still roll back its own part.
namespace {
thread_local std::map<const soci::session*, int> t_depths;
}  // namespace

namespace detail {

// The writes of commitTogether() on one SQLite database. Whoever arrives while
// no commit is under way leads: it takes every write waiting, its own among
// them, commits them on its own session and wakes their callers; the writes
// that came meanwhile wait for the next leader. Under load a commit holds as
// many writes as arrived during the one before; alone, a write commits at once.
class CommitGroup {
public:
    void run(soci::session& sql, const std::function<void(soci::session&)>& write) {
        Pending mine{&write, nullptr, false};
        std::unique_lock lock(m_mutex);
        m_queue.push_back(&mine);
        while (!mine.done) {
            if (m_leading) {
                m_finished.wait(lock);
                continue;
            }
            m_leading = true;
            std::vector<Pending*> batch;
            batch.swap(m_queue);
            lock.unlock();
            commit(sql, batch);
            lock.lock();
            for (Pending* p : batch) p->done = true;
            m_leading = false;
            m_finished.notify_all();
        }
        lock.unlock();
        if (mine.error) std::rethrow_exception(mine.error);
    }

    std::size_t waiting() const {
        std::lock_guard lock(m_mutex);
        return m_queue.size();
    }
    std::uint64_t commits() const { return m_commits.load(std::memory_order_relaxed); }

private:
    struct Pending {
        const std::function<void(soci::session&)>* write;
        std::exception_ptr error;
        bool done;
    };

    // Gives each write its outcome; throws nothing.
    void commit(soci::session& sql, const std::vector<Pending*>& batch) noexcept {
        try {
            Transaction shared(sql, Dialect::Sqlite);
            for (Pending* p : batch) {
                if (batch.size() == 1) {
                    (*p->write)(sql);
                    continue;
                }
                try {
                    Transaction own(sql, Dialect::Sqlite);
                    (*p->write)(sql);
                    own.commit();
                } catch (...) {
                    p->error = std::current_exception();
                }
            }
            shared.commit();
            m_commits.fetch_add(1, std::memory_order_relaxed);
        } catch (...) {
            // Nothing of this commit is on the disk: every write of it failed.
            const std::exception_ptr error = std::current_exception();
            for (Pending* p : batch) {
                if (!p->error) p->error = error;
            }
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<Pending*> m_queue;
    bool m_leading = false;
    std::atomic<std::uint64_t> m_commits{0};
};

struct CachedStatement {
    std::unique_ptr<soci::statement> statement;
    Dialect dialect;
    bool busy = false;
};

// The statements kept for one pooled session. Only the thread that holds the
// session's lease touches it, so it needs no lock of its own.
class StatementCache {
public:
    // `sql` is the pooled session itself, which outlives every lease of it.
    StatementCache(soci::session& sql, Dialect dialect, CommitGroup* commits)
        : m_sql(sql), m_dialect(dialect), m_commits(commits) {}

    // The database's shared commits; nullptr on PostgreSQL.
    CommitGroup* commits() const { return m_commits; }

    // Before the connection is reopened: the kept statements belong to the old one.
    void clear() { m_statements.clear(); }

    CachedStatement* acquire(const std::string& text, bool plannedEachRun) {
        if (plannedEachRun && m_dialect == Dialect::Postgres) return nullptr;
        auto found = m_statements.find(text);
        if (found == m_statements.end()) {
            // Texts are the program's own, so they are few; the bound keeps a
            // text built from varying parts from growing the cache for ever.
            if (m_statements.size() >= kMaxStatements) return nullptr;
            auto st = std::make_unique<soci::statement>(m_sql);
            st->alloc();
            st->prepare(text, soci::details::st_repeatable_query);
            found = m_statements.emplace(text, CachedStatement{std::move(st), m_dialect}).first;
        }
        CachedStatement& cached = found->second;
        if (cached.busy) return nullptr;
        cached.busy = true;
        return &cached;
    }

private:
    static constexpr std::size_t kMaxStatements = 256;
    soci::session& m_sql;
    Dialect m_dialect;
    CommitGroup* m_commits;
    std::unordered_map<std::string, CachedStatement> m_statements;
};

namespace {
std::shared_mutex registryMutex;
// Keyed by the connection, not the session object: a session leased from
// the pool is a front of its own for the pooled one, made anew each lease.
std::unordered_map<const soci::details::session_backend*, StatementCache*>& registry() {
    static std::unordered_map<const soci::details::session_backend*, StatementCache*> caches;
    return caches;
}

StatementCache* cacheOf(soci::session& sql) {
    std::shared_lock lock(registryMutex);
    auto found = registry().find(sql.get_backend());
    return found == registry().end() ? nullptr : found->second;
}
}  // namespace

CachedStatement* acquireStatement(soci::session& sql, const std::string& text,
                                  bool plannedEachRun) {
    StatementCache* cache = cacheOf(sql);
    return cache ? cache->acquire(text, plannedEachRun) : nullptr;
}

soci::statement& statementOf(CachedStatement& cached) { return *cached.statement; }

RoundTrips& roundTrips() {
    thread_local RoundTrips trips;
    return trips;
}

void releaseStatement(CachedStatement& cached) noexcept {
    try {
        // The bound variables belong to the caller and end with it.
        cached.statement->bind_clean_up();
        if (cached.dialect == Dialect::Sqlite) {
            // A statement stopped before its last row keeps a read snapshot
            // open; reset, it holds nothing until the next run.
            auto* backend =
                static_cast<soci::sqlite3_statement_backend*>(cached.statement->get_backend());
            sqlite_api::sqlite3_reset(backend->stmt_);
        }
        cached.busy = false;
    } catch (...) {
        // Left busy: later runs of this text prepare their own statement.
    }
}

}  // namespace detail

DatabaseUrl parseDatabaseUrl(std::string_view text) {
    if (startsWith(text, "sqlite:")) {
        std::string path(text.substr(7));
        if (path.empty()) throw std::invalid_argument("sqlite: needs a file path");
        return {Dialect::Sqlite, path};
    }
    if (startsWith(text, "postgresql://") || startsWith(text, "postgres://")) {
        return {Dialect::Postgres, std::string(text)};
    }
    if (startsWith(text, "postgresql:")) {
        return {Dialect::Postgres, std::string(text.substr(11))};
    }
    throw std::invalid_argument("the database must be sqlite:PATH or postgresql://...");
}

void openSession(soci::session& sql, const DatabaseUrl& url) {
    if (url.dialect == Dialect::Sqlite) {
        configureSqliteOnce();
        sql.open(soci::sqlite3, sqliteConnectString(url.target));
    } else {
        sql.open(soci::postgresql, url.target);
    }
    prepareSession(sql, url.dialect);
}

Database::Database(const DatabaseUrl& url, std::size_t poolSize)
    : m_dialect(url.dialect),
      m_poolSize(poolSize),
      m_pool(std::make_unique<soci::connection_pool>(poolSize)) {
    if (m_dialect == Dialect::Sqlite) m_commits = std::make_unique<detail::CommitGroup>();
    for (std::size_t i = 0; i < poolSize; ++i) {
        soci::session& sql = m_pool->at(i);
        openSession(sql, url);
        m_caches.push_back(
            std::make_unique<detail::StatementCache>(sql, m_dialect, m_commits.get()));
    }
    std::unique_lock lock(detail::registryMutex);
    for (std::size_t i = 0; i < poolSize; ++i) {
        detail::registry()[m_pool->at(i).get_backend()] = m_caches[i].get();
    }
}

Database::~Database() {
    std::unique_lock lock(detail::registryMutex);
    for (std::size_t i = 0; i < m_poolSize; ++i) {
        detail::registry().erase(m_pool->at(i).get_backend());
    }
}

namespace {

// A pool lease that is given back however the work ends. A lease that finds
// every session taken is counted as a wait.
class Lease {
public:
    Lease(soci::connection_pool& pool, std::atomic<std::size_t>& inUse)
        : m_pool(pool), m_inUse(inUse) {
        if (!m_pool.try_lease(m_position, 0)) {
            metrics::count(metrics::Event::DbWait);
            m_position = m_pool.lease();
        }
        m_inUse.fetch_add(1, std::memory_order_relaxed);
    }
    ~Lease() {
        m_inUse.fetch_sub(1, std::memory_order_relaxed);
        m_pool.give_back(m_position);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    std::size_t position() const { return m_position; }

private:
    soci::connection_pool& m_pool;
    std::atomic<std::size_t>& m_inUse;
    std::size_t m_position = 0;
};

constexpr std::chrono::milliseconds kFirstBackoff{100};
constexpr std::chrono::milliseconds kLongestBackoff{2000};

std::string savepointName(int depth) { return "sorvane_sp" + std::to_string(depth); }
}  // namespace

bool Database::broken(soci::session& sql) {
    soci::details::session_backend* backend = sql.get_backend();
    if (!backend) return true;  // an earlier reopen failed
    if (m_dialect != Dialect::Postgres) return false;
    // libpq marks the connection bad once it has seen it fail; no round trip.
    auto* pg = static_cast<soci::postgresql_session_backend*>(backend);
    return PQstatus(pg->conn_) != CONNECTION_OK;
}

void Database::reopen(std::size_t position) {
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_reconnectMutex);
        if (now < m_nextReconnect) throw DatabaseUnavailable("the database is not reachable");
    }
    soci::session& sql = m_pool->at(position);
    {
        std::unique_lock lock(detail::registryMutex);
        if (sql.get_backend()) detail::registry().erase(sql.get_backend());
    }
    m_caches[position]->clear();
    try {
        sql.reconnect();
        prepareSession(sql, m_dialect);
    } catch (const std::exception&) {
        std::lock_guard lock(m_reconnectMutex);
        m_backoff = std::min(kLongestBackoff,
                             m_backoff == m_backoff.zero() ? kFirstBackoff : m_backoff * 2);
        m_nextReconnect = std::chrono::steady_clock::now() + m_backoff;
        throw DatabaseUnavailable("the database is not reachable");
    }
    metrics::count(metrics::Event::DbReconnect);
    {
        std::lock_guard lock(m_reconnectMutex);
        m_backoff = m_backoff.zero();
        m_nextReconnect = {};
    }
    std::unique_lock lock(detail::registryMutex);
    detail::registry()[sql.get_backend()] = m_caches[position].get();
}

void Database::withSession(const std::function<void(soci::session&)>& work) {
    for (int attempt = 0;; ++attempt) {
        Lease lease(*m_pool, m_inUse);
        soci::session& sql = m_pool->at(lease.position());
        if (broken(sql)) reopen(lease.position());
        detail::roundTrips() = {};
        try {
            work(sql);
            return;
        } catch (const soci::soci_error&) {
            if (!broken(sql)) throw;
            const bool retry = attempt == 0 && detail::roundTrips().firstFailed;
            reopen(lease.position());
            if (!retry) throw DatabaseUnavailable("the connection to the database broke");
        }
    }
}

std::size_t Database::writesWaitingToCommit() const { return m_commits ? m_commits->waiting() : 0; }

std::uint64_t Database::sharedCommits() const { return m_commits ? m_commits->commits() : 0; }

void commitTogether(soci::session& sql, const std::function<void(soci::session&)>& write) {
    detail::StatementCache* cache = detail::cacheOf(sql);
    detail::CommitGroup* commits = cache ? cache->commits() : nullptr;
    bool inTransaction = t_depths.count(&sql) > 0;
    if (commits && !inTransaction) {
        auto* backend = static_cast<soci::sqlite3_session_backend*>(sql.get_backend());
        inTransaction = sqlite_api::sqlite3_get_autocommit(backend->conn_) == 0;
    }
    if (!commits || inTransaction) {
        write(sql);
        return;
    }
    commits->run(sql, write);
}

bool Database::reachable() {
    try {
        withSession([](soci::session& sql) {
            int one = 0;
            run(sql, "SELECT 1", soci::into(one));
        });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Transaction::Transaction(soci::session& sql, Dialect dialect) : m_sql(sql) {
    // Counted, so that a later statement is not taken for the request's first.
    detail::startRoundTrip();
    const int depth = t_depths[&sql] + 1;
    if (depth == 1) {
        m_sql << (dialect == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
    } else {
        m_sql << "SAVEPOINT " + savepointName(depth);
    }
    t_depths[&sql] = depth;
    m_depth = depth;
}

Transaction::~Transaction() {
    if (!m_done) {
        try {
            rollback();
        } catch (...) {
            // The connection is already in a bad state; the pool keeps it and the
            // next statement reports the error.
        }
    }
    if (--t_depths[&m_sql] <= 0) t_depths.erase(&m_sql);
}

void Transaction::rollback() {
    if (m_done) return;
    m_done = true;
    if (m_depth == 1) {
        m_sql << "ROLLBACK";
    } else {
        m_sql << "ROLLBACK TO SAVEPOINT " + savepointName(m_depth);
        m_sql << "RELEASE SAVEPOINT " + savepointName(m_depth);
    }
}

void Transaction::commit() {
    m_sql << (m_depth == 1 ? std::string("COMMIT") : "RELEASE SAVEPOINT " + savepointName(m_depth));
    m_done = true;
}

bool isConstraintViolation(const soci::soci_error& error) {
    if (error.get_error_category() == soci::soci_error::constraint_violation) return true;
    std::string_view message = error.what();
    return message.find("UNIQUE constraint failed") != std::string_view::npos ||
           message.find("duplicate key value") != std::string_view::npos ||
           message.find("constraint failed") != std::string_view::npos;
}

}  // namespace sorvane::store
