#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <soci/soci.h>

namespace sorvane::store {

enum class Dialect { Sqlite, Postgres };

struct DatabaseUrl {
    Dialect dialect = Dialect::Sqlite;
    // For SQLite the file path; for PostgreSQL a libpq connection string or URI.
    std::string target;
};

// Accepts "sqlite:PATH", "postgresql://..." (a libpq URI) and
// "postgresql:KEY=VALUE ..." (libpq keywords). Throws std::invalid_argument.
DatabaseUrl parseDatabaseUrl(std::string_view text);

namespace detail {
class StatementCache;
class CommitGroup;

// What the current request has sent on its session, so that a statement that
// failed on a broken connection is retried only when it was the request's
// first and only read: then nothing of the request can have been written. One request runs
// on one worker thread, so the count is kept per thread.
struct RoundTrips {
    int started = 0;
    bool firstFailed = false;
};
RoundTrips& roundTrips();
// Counts one statement about to be sent; true when it is the request's first.
inline bool startRoundTrip() { return roundTrips().started++ == 0; }
// A statement that only reads: retrying it can write nothing twice.
inline bool onlyReads(const std::string& text) { return text.compare(0, 7, "SELECT ") == 0; }
inline void noteFailure(bool first) {
    if (first) roundTrips().firstFailed = true;
}
}  // namespace detail

// The database cannot be reached (PostgreSQL down or restarting). Answered 503.
class DatabaseUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A fixed pool of open sessions. A soci::session constructed from pool()
// leases one for its lifetime; withSession() does too, and also mends it.
class Database {
public:
    Database(const DatabaseUrl& url, std::size_t poolSize);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Dialect dialect() const { return m_dialect; }
    std::size_t poolSize() const { return m_poolSize; }
    soci::connection_pool& pool() { return *m_pool; }

    // Runs `work` on a leased session. A session whose connection broke (a
    // PostgreSQL restart) is reopened before it is used again; when the break
    // surfaced on the request's first statement, `work` runs once more on a
    // fresh connection. Throws DatabaseUnavailable while the database cannot be
    // reached; reconnecting is then tried at most every few hundred
    // milliseconds, not on every request.
    void withSession(const std::function<void(soci::session&)>& work);
    // Whether a statement can be run now (for the readiness route).
    bool reachable();
    // Sessions leased through withSession now (for /metrics).
    std::size_t sessionsInUse() const { return m_inUse.load(std::memory_order_relaxed); }
    // Writes handed to commitTogether() that wait for their shared commit, and
    // the commits made so far (SQLite; 0 on PostgreSQL).
    std::size_t writesWaitingToCommit() const;
    std::uint64_t sharedCommits() const;

private:
    bool broken(soci::session& sql);
    void reopen(std::size_t position);

    Dialect m_dialect;
    std::size_t m_poolSize;
    std::unique_ptr<soci::connection_pool> m_pool;
    // Declared after the pool: the kept statements go before their sessions.
    std::unique_ptr<detail::CommitGroup> m_commits;
    std::vector<std::unique_ptr<detail::StatementCache>> m_caches;

    std::atomic<std::size_t> m_inUse{0};
    std::mutex m_reconnectMutex;
    std::chrono::steady_clock::time_point m_nextReconnect{};
    std::chrono::milliseconds m_backoff{0};
};

// Opens one session outside any pool (command-line tools, migrations).
void openSession(soci::session& sql, const DatabaseUrl& url);

// A write transaction. On SQLite it takes the write lock at once (BEGIN
// IMMEDIATE) so that two writers queue on the busy timeout instead of one of
// them failing when it upgrades a read lock. Opened while another is open on
// the same session, it is a savepoint inside that one.
class Transaction {
public:
    Transaction(soci::session& sql, Dialect dialect);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    // Ends it now, as leaving it would (after a failed statement, so that the
    // session can be used again before the transaction goes).
    void rollback();

private:
    soci::session& m_sql;
    int m_depth = 1;
    bool m_done = false;
};

// A statement whose best plan depends on how many rows its table holds at the
// time: a table that starts nearly empty and grows while the server runs (the
// attempt counters, the tokens). PostgreSQL plans a kept statement generically
// after its first runs and keeps that plan until it next takes the table's
// statistics, so a plan made at a few rows (a sequential scan) went on being
// used at tens of thousands. Such a text is planned for its values at every run
// on PostgreSQL (one round trip still, 0.03 to 0.2 ms of planning);
// SQLite keeps it like any other.
struct PlannedEachRun {
    std::string text;
};

namespace detail {
struct CachedStatement;
// The kept statement for this text on this session, marked busy; nullptr
// when the session keeps none (outside the pool), the cache is full, the
// same text is already running on this session, or the text is planned at
// each run on this session's database.
CachedStatement* acquireStatement(soci::session& sql, const std::string& text,
                                  bool plannedEachRun = false);
soci::statement& statementOf(CachedStatement& cached);
void releaseStatement(CachedStatement& cached) noexcept;
}  // namespace detail

// One run of a query: bind, execute, fetch. On a pooled session the statement
// is prepared once and kept, so later runs skip SQLite's parse and
// PostgreSQL's parse and plan (it is executed by name, one round trip).
// Elsewhere it is prepared for this run alone, as `sql << ...` does; on
// PostgreSQL that is one round trip too, where `sql.prepare << ...` takes
// three (PREPARE, EXECUTE, DEALLOCATE).
//
// The elements are taken by reference: exchanging one hands its binding to
// the statement and empties it, where a copy would leave two owners. The
// bound variables must outlive the Query.
// The binds of a statement whose number of values is known only at run time
// (a VALUES list of many rows): `exchange(statement)` hands each soci::use to it.
template <typename F>
struct BindAll {
    F exchange;
};
template <typename F>
BindAll(F) -> BindAll<F>;

namespace detail {
template <typename T>
struct IsBindAll : std::false_type {};
template <typename F>
struct IsBindAll<BindAll<F>> : std::true_type {};
}  // namespace detail

// Marks a write that leaves the same rows when it runs twice (an upsert of a
// student's choice): as the request's first statement it may be run again
// after a broken connection, as a first read is.
struct Repeatable {};

class Query {
public:
    template <typename... Elements>
    requires(!(detail::IsBindAll<std::decay_t<Elements>>::value || ...))
        Query(soci::session& sql, const std::string& text, Elements&&... elements)
        : m_first(detail::startRoundTrip() && detail::onlyReads(text)) {
        init(sql, text, [&](soci::statement& st) { (st.exchange(elements), ...); });
    }
    template <typename... Elements>
    Query(Repeatable, soci::session& sql, const std::string& text, Elements&&... elements)
        : m_first(detail::startRoundTrip()) {
        init(sql, text, [&](soci::statement& st) { (st.exchange(elements), ...); });
    }
    template <typename F>
    Query(soci::session& sql, const std::string& text, BindAll<F> binds)
        : m_first(detail::startRoundTrip() && detail::onlyReads(text)) {
        init(sql, text, binds.exchange);
    }
    template <typename... Elements>
    Query(soci::session& sql, const PlannedEachRun& text, Elements&&... elements)
        : m_first(detail::startRoundTrip() && detail::onlyReads(text.text)) {
        init(
            sql, text.text, [&](soci::statement& st) { (st.exchange(elements), ...); }, true);
    }
    ~Query() { release(); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // With `withData`, the first row is fetched too; true when one came.
    bool execute(bool withData = false) {
        try {
            return m_st->execute(withData);
        } catch (...) {
            detail::noteFailure(m_first);
            throw;
        }
    }
    bool fetch() { return m_st->fetch(); }
    long long affectedRows() { return m_st->get_affected_rows(); }

private:
    template <typename F>
    void init(soci::session& sql, const std::string& text, F&& exchangeAll,
              bool plannedEachRun = false) {
        try {
            m_cached = detail::acquireStatement(sql, text, plannedEachRun);
            if (m_cached) {
                m_st = &detail::statementOf(*m_cached);
            } else {
                m_own = std::make_unique<soci::statement>(sql);
                m_st = m_own.get();
            }
            exchangeAll(*m_st);
            if (m_own) {
                m_st->alloc();
                m_st->prepare(text, soci::details::st_one_time_query);
            }
            m_st->define_and_bind();
        } catch (...) {
            detail::noteFailure(m_first);
            release();
            throw;
        }
    }
    void release() noexcept {
        if (m_cached) detail::releaseStatement(*m_cached);
        m_cached = nullptr;
    }

    bool m_first;
    detail::CachedStatement* m_cached = nullptr;
    std::unique_ptr<soci::statement> m_own;
    soci::statement* m_st = nullptr;
};

// `sql << text, elements...` through a kept statement: executes and fetches
// the first row, if any; true when there was one.
template <typename... Elements>
bool run(soci::session& sql, const std::string& text, Elements&&... elements) {
    Query q(sql, text, elements...);
    return q.execute(true);
}
template <typename... Elements>
bool run(soci::session& sql, const PlannedEachRun& text, Elements&&... elements) {
    Query q(sql, text, elements...);
    return q.execute(true);
}

// A small write that a request answers only once it is on the disk (a student's
// answer). SQLite syncs the disk at every commit and lets one writer commit at a
// time, so under an exam room's answers the syncs, not the work, made the queue.
// Here the writes that workers hand in while a commit is under way are committed
// together by the next worker to arrive: one transaction and one sync, each write
// in a savepoint of its own, so that one that fails undoes only itself and throws
// to its own caller. It returns once the commit that holds `write` is done, or
// throws what made it fail. `write` may run on another worker's session and
// thread: it must use only the session it is given and the values it captured.
// On PostgreSQL (which commits concurrently), outside the pool, or inside an
// open transaction (which must keep its writes), `write` runs at once on `sql`.
void commitTogether(soci::session& sql, const std::function<void(soci::session&)>& write);

// True when the error is a unique or foreign-key constraint refusal.
bool isConstraintViolation(const soci::soci_error& error);

}  // namespace sorvane::store
