#include "admin_commands.hpp"

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

#include <termios.h>
#include <unistd.h>

#include "auth/passwords.hpp"
#include "local_time.hpp"
#include "store/migrations.hpp"
#include "store/teachers.hpp"
#include "store/tokens.hpp"

namespace sorvane::admin {

namespace {

constexpr std::size_t kMaxPassword = 200;  // what sign-up accepts
constexpr std::size_t kGeneratedLength = 12;

void openMigrated(soci::session& sql, const store::DatabaseUrl& url) {
    store::openSession(sql, url);
    store::migrate(sql, url.dialect);
}

// Echo off while a password is typed, back on however the read ends.
class NoEcho {
public:
    explicit NoEcho(bool active) {
        if (!active || tcgetattr(STDIN_FILENO, &m_saved) != 0) return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho() {
        if (m_active) tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

std::optional<std::string> readLine(const Console& c, const char* prompt) {
    if (c.interactive) c.err << prompt << std::flush;
    std::string line;
    bool got = false;
    {
        NoEcho quiet(c.interactive);
        got = static_cast<bool>(std::getline(c.in, line));
    }
    if (c.interactive) c.err << "\n";
    if (!got) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The password to set, or nothing after telling why not.
std::optional<std::string> newPassword(bool generate, const Console& c) {
    if (generate) return auth::randomPassword(kGeneratedLength);
    const auto first = readLine(c, "New password: ");
    if (!first || first->empty()) {
        c.err << "sorvane-server: no password given on standard input\n";
        return std::nullopt;
    }
    if (first->size() > kMaxPassword) {
        c.err << "sorvane-server: the password is longer than " << kMaxPassword << " characters\n";
        return std::nullopt;
    }
    if (c.interactive) {
        const auto again = readLine(c, "The same password again: ");
        if (!again || *again != *first) {
            c.err << "sorvane-server: the two passwords differ; nothing changed\n";
            return std::nullopt;
        }
    }
    return first;
}

std::optional<long long> requireTeacher(soci::session& sql, const std::string& username,
                                        const Console& c) {
    auto id = store::teacherIdOf(sql, username);
    if (!id) c.err << "sorvane-server: no teacher has the user name " << username << "\n";
    return id;
}

long long nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int listTeachers(const store::DatabaseUrl& url, const Console& c) {
    soci::session sql;
    openMigrated(sql, url);
    const auto accounts = store::listTeacherAccounts(sql);
    c.out << std::left << std::setw(6) << "id" << std::setw(22) << "user name" << std::setw(32)
          << "names" << std::setw(18) << "created" << std::setw(18) << "last login"
          << "locked\n";
    for (const auto& a : accounts) {
        const std::string names = a.firstName + " " + a.lastName;
        const std::string lastLogin =
            a.lastLoginAt ? localDateTime(*a.lastLoginAt).substr(0, 16) : "never";
        // setw counts bytes, so a Lao name only gets a separating blank.
        c.out << std::setw(6) << a.id << std::setw(22) << a.username << " " << std::setw(31)
              << names << " " << std::setw(17) << localDateTime(a.createdAt).substr(0, 16) << " "
              << std::setw(17) << lastLogin << " " << (a.locked ? "locked" : "no") << "\n";
    }
    return 0;
}

int resetPassword(const store::DatabaseUrl& url, const std::string& username, bool generate,
                  const Console& c) {
    soci::session sql;
    openMigrated(sql, url);
    const auto id = requireTeacher(sql, username, c);
    if (!id) return 1;
    const auto password = newPassword(generate, c);
    if (!password) return 1;
    const std::string hash = auth::hashPassword(*password, auth::PasswordCost::Interactive);
    {
        store::Transaction tx(sql, url.dialect);
        store::setPasswordHash(sql, *id, hash);
        store::endTeacherTokens(sql, *id, nowSeconds());
        tx.commit();
    }
    if (generate) {
        c.out << "New password for " << username << ": " << *password << "\n";
        c.err << "Give it to the teacher in person; their old sessions have ended.\n";
    } else {
        c.out << "The password of " << username << " is changed; their old sessions have ended.\n";
    }
    return 0;
}

int setLocked(const store::DatabaseUrl& url, const std::string& username, bool locked,
              const Console& c) {
    soci::session sql;
    openMigrated(sql, url);
    const auto id = requireTeacher(sql, username, c);
    if (!id) return 1;
    {
        store::Transaction tx(sql, url.dialect);
        store::setLocked(sql, *id, locked, nowSeconds());
        if (locked) store::endTeacherTokens(sql, *id, nowSeconds());
        tx.commit();
    }
    c.out << username
          << (locked ? " is locked: it cannot log in, and its sessions have ended.\n"
                     : " is unlocked.\n");
    return 0;
}

int checkDatabase(const store::DatabaseUrl& url, const Console& c) {
    if (url.dialect == store::Dialect::Sqlite && !std::filesystem::exists(url.target)) {
        c.out << "FAULT: the database " << url.target << " does not exist\n";
        return 1;
    }
    int faults = 0;
    auto fault = [&](const std::string& what) {
        c.out << "FAULT: " << what << "\n";
        ++faults;
    };
    soci::session sql;
    try {
        store::openSession(sql, url);
    } catch (const std::exception& e) {
        c.out << "FAULT: the database cannot be opened: " << e.what() << "\n";
        return 1;
    }
    c.out << "database: opened ("
          << (url.dialect == store::Dialect::Sqlite ? "SQLite " + url.target : "PostgreSQL")
          << ")\n";

    const int version = store::schemaVersion(sql);
    const int newest = store::newestSchemaVersion();
    if (version == newest) {
        c.out << "migrations: all " << newest << " applied\n";
    } else if (version < newest) {
        fault("migrations: " + std::to_string(version) + " of " + std::to_string(newest) +
              " applied (starting the server applies the rest)");
    } else {
        fault("migrations: the database is at version " + std::to_string(version) +
              ", newer than this server's " + std::to_string(newest));
    }

    if (url.dialect == store::Dialect::Sqlite) {
        try {
            soci::rowset<std::string> rows = (sql.prepare << "PRAGMA integrity_check");
            std::vector<std::string> found(rows.begin(), rows.end());
            if (found.size() == 1 && found.front() == "ok") {
                c.out << "integrity: ok\n";
            } else {
                for (const auto& line : found) fault("integrity: " + line);
            }
        } catch (const std::exception& e) {
            fault(std::string("integrity: the check could not run: ") + e.what());
        }
    }

    if (version > 0) {
        for (const char* table : store::schemaTables()) {
            try {
                long long count = 0;
                sql << "SELECT COUNT(*) FROM " + std::string(table), soci::into(count);
                c.out << "table " << table << ": " << count << " rows\n";
            } catch (const std::exception& e) {
                fault(std::string("table ") + table + ": cannot be read: " + e.what());
            }
        }
    }
    c.out << (faults == 0 ? "check: no fault found\n"
                          : "check: " + std::to_string(faults) + " fault(s)\n");
    return faults == 0 ? 0 : 1;
}

}  // namespace sorvane::admin
