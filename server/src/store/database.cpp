#include "store/database.hpp"

#include <stdexcept>

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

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

void prepareSession(soci::session& sql, Dialect dialect) {
    if (dialect == Dialect::Sqlite) {
        sql << "PRAGMA busy_timeout = 10000";
        sql << "PRAGMA foreign_keys = ON";
        sql << "PRAGMA journal_mode = WAL";
        sql << "PRAGMA synchronous = NORMAL";
    } else {
        sql << "SET client_min_messages TO WARNING";
    }
}

}  // namespace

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
    for (std::size_t i = 0; i < poolSize; ++i) {
        openSession(m_pool->at(i), url);
    }
}

Database::~Database() = default;

Transaction::Transaction(soci::session& sql, Dialect dialect) : m_sql(sql) {
    m_sql << (dialect == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (m_done) return;
    try {
        m_sql << "ROLLBACK";
    } catch (...) {
        // The connection is already in a bad state; the pool keeps it and the
        // next statement reports the error.
    }
}

void Transaction::commit() {
    m_sql << "COMMIT";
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
