#pragma once

#include <string>

namespace sorvane::store {

// Copies the SQLite database `from` into a new file `to` with SQLite's online
// backup: one consistent snapshot, taken while the server goes on writing.
// Refuses a `to` that exists. Throws std::runtime_error.
void backupSqlite(const std::string& from, const std::string& to);

// Puts a backup made by backupSqlite in place of the database `into` (which
// may not exist yet). The server must not be running on `into`. The backup is
// checked first: a file that is not a Sorvane database changes nothing.
void restoreSqliteBackup(const std::string& backup, const std::string& into);

}  // namespace sorvane::store
