#pragma once

#include <iosfwd>
#include <string>

#include "store/database.hpp"

// The administrator's commands of sorvane-server: accounts and the database check.
namespace sorvane::admin {

// Where a command talks to the person running it. `interactive` is true when
// `in` is a terminal: a password is then asked for without echo.
struct Console {
    std::istream& in;
    bool interactive;
    std::ostream& out;
    std::ostream& err;
};

// Each returns the process exit status.
int listTeachers(const store::DatabaseUrl& url, const Console& console);
// The new password comes from standard input (one line), or is made and
// printed when `generate` is set; never from the command line. Every token of
// the teacher is revoked, so old sessions end.
int resetPassword(const store::DatabaseUrl& url, const std::string& username, bool generate,
                  const Console& console);
// A locked account cannot log in, and its sessions end at once.
int setLocked(const store::DatabaseUrl& url, const std::string& username, bool locked,
              const Console& console);
// Migrations applied, every table readable, SQLite's integrity check: prints
// what it found, non-zero on any fault. Changes nothing.
int checkDatabase(const store::DatabaseUrl& url, const Console& console);

}  // namespace sorvane::admin
