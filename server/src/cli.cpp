#include "cli.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "admin_commands.hpp"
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
  sorvane-server teachers [--database URL]
                                         list the teacher accounts
  sorvane-server reset-password USER [--generate] [--database URL]
                                         set a new password, read from standard
                                         input (or made and printed with
                                         --generate); ends the teacher's sessions
  sorvane-server lock USER | unlock USER [--database URL]
                                         refuse or allow an account's logins
  sorvane-server check [--database URL]  check the database: migrations, tables,
                                         SQLite's integrity; non-zero on a fault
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
  --metrics-listen HOST:PORT
                            serve /metrics (Prometheus text format) on this
                            address only; off by default. Keep it private: a
                            loopback or monitoring-network address
  --signup POLICY           who may make a teacher account: open (anyone; the
                            default), closed (nobody: accounts come from the
                            administrator) or code (whoever has the school's code)
  --signup-code CODE        the school's code for --signup code; keep it in the
                            --config file rather than on the command line, where
                            other users of the machine can read it
  --public-url URL          the address students reach this server at, as
                            http(s)://HOST[:PORT][/PATH] (e.g. https://exam.school.la
                            behind nginx); the student's exam page is URL/exam,
                            and the teacher's "Show to class" shows it

Kinds for restore: )";

struct Options {
    std::string host = "127.0.0.1";
    unsigned short port = 8080;
    std::optional<std::string> database;
    std::size_t threads = 2;
    std::size_t dbConnections = defaultDbConnections();
    double tokenIdleHours = 12;
    std::vector<std::string> trustedProxies;
    bool generate = false;
    std::optional<std::pair<std::string, unsigned short>> metricsListen;
    Settings::SignUp signUp = Settings::SignUp::Open;
    std::string signUpCode;
    std::string publicUrl;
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

std::pair<std::string, unsigned short> hostAndPort(const std::string& option,
                                                   const std::string& v) {
    const std::size_t colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0) throw UsageError(option + " needs HOST:PORT");
    try {
        const int port = std::stoi(v.substr(colon + 1));
        if (port < 0 || port > 65535) throw UsageError(option + ": the port is out of range");
        return {v.substr(0, colon), static_cast<unsigned short>(port)};
    } catch (const std::logic_error&) {
        throw UsageError(option + ": the port is not a number");
    }
}

// An address shown to a class and put in a QR code: http(s), a host, no blanks, no query;
// a trailing "/" is dropped so that "/exam" can follow.
std::string publicUrl(std::string url) {
    const bool http = url.rfind("http://", 0) == 0;
    const bool https = url.rfind("https://", 0) == 0;
    const std::size_t hostAt = http ? 7 : 8;
    while (url.size() > hostAt && url.back() == '/') url.pop_back();
    const bool plain = std::all_of(url.begin(), url.end(), [](unsigned char c) {
        return c > 0x20 && c < 0x7f && c != '?' && c != '#' && c != '"' && c != '<' && c != '>';
    });
    if (!(http || https) || url.size() <= hostAt || url[hostAt] == '/' || !plain ||
        url.size() > 200)
        throw UsageError("--public-url needs an address such as https://exam.school.la");
    return url;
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
            std::tie(o.host, o.port) = hostAndPort(arg, value());
        } else if (arg == "--metrics-listen") {
            o.metricsListen = hostAndPort(arg, value());
        } else if (arg == "--database") {
            o.database = value();
        } else if (arg == "--threads") {
            o.threads = positiveNumber(arg, value());
        } else if (arg == "--db-connections") {
            o.dbConnections = positiveNumber(arg, value());
        } else if (arg == "--signup") {
            const std::string v = value();
            if (v == "open") {
                o.signUp = Settings::SignUp::Open;
            } else if (v == "closed") {
                o.signUp = Settings::SignUp::Closed;
            } else if (v == "code") {
                o.signUp = Settings::SignUp::Code;
            } else {
                throw UsageError("--signup is open, closed or code");
            }
        } else if (arg == "--signup-code") {
            o.signUpCode = value();
        } else if (arg == "--generate") {
            o.generate = true;
        } else if (arg == "--trusted-proxy") {
            o.trustedProxies.push_back(value());
        } else if (arg == "--public-url") {
            o.publicUrl = publicUrl(value());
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
    if (o.signUp == Settings::SignUp::Code && o.signUpCode.empty())
        throw UsageError("--signup code needs --signup-code");
    options.metricsListen = o.metricsListen;
    options.settings.signUp = o.signUp;
    options.settings.signUpCode = o.signUpCode;
    options.settings.publicUrl = o.publicUrl;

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
    if (o.metricsListen) {
        err << "sorvane-server metrics on " << o.metricsListen->first << ":" << app.metricsPort()
            << "/metrics" << std::endl;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    err << "sorvane-server stopping" << std::endl;
    app.stop();
    return 0;
}

// USER of `command USER`.
const std::string& userOf(const Options& o, const std::string& command) {
    if (o.positional.size() != 2) throw UsageError(command + " needs USER");
    return o.positional[1];
}

int accountCommand(const Options& o, const std::string& command, const admin::Console& console) {
    const store::DatabaseUrl url = store::parseDatabaseUrl(databaseOf(o));
    if (command == "teachers") {
        if (o.positional.size() != 1) throw UsageError("teachers takes no argument");
        return admin::listTeachers(url, console);
    }
    if (command == "reset-password")
        return admin::resetPassword(url, userOf(o, command), o.generate, console);
    if (command == "check") {
        if (o.positional.size() != 1) throw UsageError("check takes no argument");
        return admin::checkDatabase(url, console);
    }
    return admin::setLocked(url, userOf(o, command), command == "lock", console);
}

}  // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    return runCli(argc, argv, std::cin, isatty(STDIN_FILENO) == 1, out, err);
}

int runCli(int argc, const char* const* argv, std::istream& in, bool interactive, std::ostream& out,
           std::ostream& err) {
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
        if (command == "teachers" || command == "reset-password" || command == "lock" ||
            command == "unlock" || command == "check") {
            return accountCommand(o, command, admin::Console{in, interactive, out, err});
        }
        if (o.generate) throw UsageError("--generate goes with reset-password");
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
