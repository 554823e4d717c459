#include "store/backup.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include <sqlite3.h>

namespace sorvane::store {

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection open(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    Connection owned(db);
    if (rc != SQLITE_OK) {
        throw std::runtime_error("cannot open " + path + ": " +
                                 (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    }
    // The server's writers hold the write lock only briefly.
    sqlite3_busy_timeout(db, 10000);
    return owned;
}

// All pages in one step: the copy is read in one read transaction, so it is
// the database as it was at one moment. WAL lets the server write meanwhile.
void copy(sqlite3* from, sqlite3* to, const std::string& what) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) throw std::runtime_error(what + ": " + sqlite3_errmsg(to));
    int rc = SQLITE_OK;
    for (int tries = 0; tries < 1000; ++tries) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw std::runtime_error(what + ": " + sqlite3_errstr(rc));
}

bool hasTable(sqlite3* db, const char* name) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1,
                           &st, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

bool intact(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK) return false;
    const bool ok = sqlite3_step(st) == SQLITE_ROW &&
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    return ok;
}

}  // namespace

void backupSqlite(const std::string& from, const std::string& to) {
    if (std::filesystem::exists(to)) throw std::runtime_error(to + " exists already");
    Connection source = open(from, SQLITE_OPEN_READONLY);
    Connection target = open(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        copy(source.get(), target.get(), "backup to " + to);
    } catch (...) {
        target.reset();
        std::error_code ignored;
        std::filesystem::remove(to, ignored);
        throw;
    }
}

void restoreSqliteBackup(const std::string& backup, const std::string& into) {
    if (!std::filesystem::exists(backup)) throw std::runtime_error(backup + " does not exist");
    Connection source = open(backup, SQLITE_OPEN_READONLY);
    if (!hasTable(source.get(), "schema_version") || !intact(source.get())) {
        throw std::runtime_error(backup + " is not a readable Sorvane database");
    }
    Connection target = open(into, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    copy(source.get(), target.get(), "restore into " + into);
}

}  // namespace sorvane::store
