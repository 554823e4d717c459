#include "cli.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>

#include "app.hpp"
#include "config_file.hpp"
#include "store/backup.hpp"
#include "store/migrations.hpp"
#include "store/restore.hpp"

namespace sorvane {

namespace {

const char* const kUsage = R"(Usage:
  sorvane-server [OPTIONS]               serve the Sorvane API
  sorvane-server restore KIND ID [--database URL]
                                         bring back a deleted record
  sorvane-server backup PATH [--database URL]
                                         copy a running SQLite database to PATH
  sorvane-server restore-backup PATH [--database URL]
                                         put a backup in place of the database
                                         (stop the server first)
  sorvane-server --help | --version

Options:
  --config FILE             read options from FILE, one `option = value` per line
                            (e.g. `listen = 127.0.0.1:8080`); options given on
                            the command line win
  --listen HOST:PORT        address to listen on (default 127.0.0.1:8080)
  --database URL            sqlite:PATH, postgresql://USER@HOST/DB or
                            postgresql:KEY=VALUE... (default: an SQLite file
                            sorvane/sorvane.db under the user's data folder)
  --threads N               I/O threads (default 2)
  --db-connections N        database connections and worker threads (default
                            2 per core the server may use, at least 4, at most 16)
  --token-idle-hours H      refuse a login token unused for H hours (default 12)
  --trusted-proxy ADDRESS   believe X-Forwarded-For from this reverse proxy
                            (exact address; may be given more than once)

Kinds for restore: )";

struct Options {
    std::string host = "127.0.0.1";
    unsigned short port = 8080;
    std::optional<std::string> database;
    std::size_t threads = 2;
    std::size_t dbConnections = defaultDbConnections();
    double tokenIdleHours = 12;
    std::vector<std::string> trustedProxies;
    std::vector<std::string> positional;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::size_t positiveNumber(const std::string& option, const std::string& value) {
    try {
        std::size_t used = 0;
        const long n = std::stol(value, &used);
        if (used == value.size() && n > 0 && n <= 1024) return static_cast<std::size_t>(n);
    } catch (const std::exception&) {
    }
    throw UsageError(option + " needs a whole number from 1 to 1024");
}

Options parse(int argc, const char* const* argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--listen") {
            const std::string v = value();
            const std::size_t colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0)
                throw UsageError("--listen needs HOST:PORT");
            o.host = v.substr(0, colon);
            try {
                const int port = std::stoi(v.substr(colon + 1));
                if (port < 0 || port > 65535)
                    throw UsageError("--listen: the port is out of range");
                o.port = static_cast<unsigned short>(port);
            } catch (const std::logic_error&) {
                throw UsageError("--listen: the port is not a number");
            }
        } else if (arg == "--database") {
            o.database = value();
        } else if (arg == "--threads") {
            o.threads = positiveNumber(arg, value());
        } else if (arg == "--db-connections") {
            o.dbConnections = positiveNumber(arg, value());
        } else if (arg == "--trusted-proxy") {
            o.trustedProxies.push_back(value());
        } else if (arg == "--token-idle-hours") {
            const std::string v = value();
            try {
                o.tokenIdleHours = std::stod(v);
            } catch (const std::exception&) {
                throw UsageError("--token-idle-hours needs a number");
            }
            if (!(o.tokenIdleHours > 0)) throw UsageError("--token-idle-hours must be above 0");
        } else if (!arg.empty() && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else {
            o.positional.push_back(arg);
        }
    }
    return o;
}

std::string defaultDatabase() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = ".";
    }
    const auto dir = base / "sorvane";
    std::filesystem::create_directories(dir);
    return "sqlite:" + (dir / "sorvane.db").string();
}

// The default folder is made only when no --database is given.
std::string databaseOf(const Options& o) { return o.database ? *o.database : defaultDatabase(); }

int restore(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.positional.size() != 3) throw UsageError("restore needs KIND and ID");
    const std::string& kind = o.positional[1];
    long long id = 0;
    try {
        std::size_t used = 0;
        id = std::stoll(o.positional[2], &used);
        if (used != o.positional[2].size()) throw std::invalid_argument("id");
    } catch (const std::exception&) {
        throw UsageError("restore: the ID must be a number");
    }
    const store::DatabaseUrl url = store::parseDatabaseUrl(databaseOf(o));
    soci::session sql;
    store::openSession(sql, url);
    store::migrate(sql, url.dialect);
    const store::RestoreOutcome outcome = store::restoreRecord(sql, url.dialect, kind, id);
    (outcome.restored ? out : err) << outcome.message << "\n";
    return outcome.restored ? 0 : 1;
}

std::string sqlitePathOf(const Options& o, const std::string& command) {
    const store::DatabaseUrl url = store::parseDatabaseUrl(databaseOf(o));
    if (url.dialect != store::Dialect::Sqlite) {
        throw UsageError(command + " copies SQLite databases; for PostgreSQL use pg_dump and " +
                         "pg_restore (docs/deploy.md)");
    }
    return url.target;
}

int backup(const Options& o, std::ostream& out) {
    if (o.positional.size() != 2) throw UsageError("backup needs PATH");
    store::backupSqlite(sqlitePathOf(o, "backup"), o.positional[1]);
    out << "backed up to " << o.positional[1] << "\n";
    return 0;
}

int restoreBackup(const Options& o, std::ostream& out) {
    if (o.positional.size() != 2) throw UsageError("restore-backup needs PATH");
    const std::string into = sqlitePathOf(o, "restore-backup");
    store::restoreSqliteBackup(o.positional[1], into);
    out << "restored " << into << " from " << o.positional[1] << "\n";
    return 0;
}

// argv with the words of a --config file put where the option stood.
std::vector<std::string> expandConfig(int argc, const char* const* argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg != "--config") {
            words.push_back(arg);
            continue;
        }
        if (i + 1 >= argc) throw UsageError("--config needs a value");
        for (std::string& w : readConfigFile(argv[++i])) words.push_back(std::move(w));
    }
    return words;
}

// The soft open-file limit up to the hard one: the soft default (1,024) is a
// few hundred students' connections.
void raiseOpenFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
}

int serve(const Options& o, std::ostream& err) {
    if (!o.positional.empty()) throw UsageError("unexpected argument " + o.positional.front());
    raiseOpenFileLimit();
    AppOptions options;
    options.listen = {o.host, o.port, o.threads, o.trustedProxies};
    options.database = store::parseDatabaseUrl(databaseOf(o));
    options.dbConnections = o.dbConnections;
    options.settings.tokenIdle =
        std::chrono::seconds(static_cast<long long>(o.tokenIdleHours * 3600));

    // Every thread started from here on inherits the blocked signals, so
    // that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    App app(std::move(options));
    err << "sorvane-server " << SORVANE_VERSION << " listening on " << o.host << ":" << app.port()
        << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    err << "sorvane-server stopping" << std::endl;
    app.stop();
    return 0;
}

}  // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--help" || arg == "-h") {
                out << kUsage;
                for (const auto& k : store::restorableKinds()) out << k << " ";
                out << "\n";
                return 0;
            }
            if (arg == "--version") {
                out << "sorvane-server " << SORVANE_VERSION << "\n";
                return 0;
            }
        }
        const std::vector<std::string> words = expandConfig(argc, argv);
        std::vector<const char*> expanded;
        for (const std::string& w : words) expanded.push_back(w.c_str());
        const Options o = parse(static_cast<int>(expanded.size()), expanded.data());
        const std::string command = o.positional.empty() ? "" : o.positional.front();
        if (command == "restore") return restore(o, out, err);
        if (command == "backup") return backup(o, out);
        if (command == "restore-backup") return restoreBackup(o, out);
        return serve(o, err);
    } catch (const UsageError& e) {
        err << "sorvane-server: " << e.what() << "\n(see sorvane-server --help)\n";
        return 2;
    } catch (const std::exception& e) {
        err << "sorvane-server: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace sorvane
