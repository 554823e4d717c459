#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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

// A fixed pool of open sessions. A soci::session constructed from pool()
// leases one for its lifetime.
class Database {
public:
    Database(const DatabaseUrl& url, std::size_t poolSize);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Dialect dialect() const { return m_dialect; }
    std::size_t poolSize() const { return m_poolSize; }
    soci::connection_pool& pool() { return *m_pool; }

private:
    Dialect m_dialect;
    std::size_t m_poolSize;
    std::unique_ptr<soci::connection_pool> m_pool;
};

// Opens one session outside any pool (command-line tools, migrations).
void openSession(soci::session& sql, const DatabaseUrl& url);

// A write transaction. On SQLite it takes the write lock at once (BEGIN
// IMMEDIATE) so that two writers queue on the busy timeout instead of one of
// them failing when it upgrades a read lock.
class Transaction {
public:
    Transaction(soci::session& sql, Dialect dialect);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    soci::session& m_sql;
    bool m_done = false;
};

// A statement for a query run once, with a fetch loop for its rows. On
// PostgreSQL SOCI sends a statement made with `sql.prepare << ...` as
// PREPARE, EXECUTE and DEALLOCATE, three round trips; this one goes in one,
// as `sql << ...` does. SQLite prepares either kind the same way. Keep
// `sql.prepare` for a statement executed many times.
//
// The elements are taken by reference: exchanging one hands its binding to
// the statement and empties it, where a copy would leave two owners.
template <typename... Elements>
soci::statement queryOnce(soci::session& sql, const std::string& query, Elements&&... elements) {
    soci::statement st(sql);
    (st.exchange(elements), ...);
    st.alloc();
    st.prepare(query, soci::details::st_one_time_query);
    st.define_and_bind();
    return st;
}

// True when the error is a unique or foreign-key constraint refusal.
bool isConstraintViolation(const soci::soci_error& error);

}  // namespace sorvane::store
