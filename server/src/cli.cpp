#include "cli.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>

#include "app.hpp"
#include "store/migrations.hpp"
#include "store/restore.hpp"

namespace sorvane {

namespace {

const char* const kUsage = R"(Usage:
  sorvane-server [OPTIONS]               serve the Sorvane API
  sorvane-server restore KIND ID [--database URL]
                                         bring back a deleted record
  sorvane-server --help | --version

Options:
  --listen HOST:PORT        address to listen on (default 127.0.0.1:8080)
  --database URL            sqlite:PATH, postgresql://USER@HOST/DB or
                            postgresql:KEY=VALUE... (default: an SQLite file
                            sorvane/sorvane.db under the user's data folder)
  --threads N               I/O threads (default 2)
  --db-connections N        database connections and worker threads (default 16)
  --token-idle-hours H      refuse a login token unused for H hours (default 12)

Kinds for restore: )";

struct Options {
    std::string host = "127.0.0.1";
    unsigned short port = 8080;
    std::optional<std::string> database;
    std::size_t threads = 2;
    std::size_t dbConnections = 16;
    double tokenIdleHours = 12;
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
    const store::DatabaseUrl url = store::parseDatabaseUrl(o.database.value_or(defaultDatabase()));
    soci::session sql;
    store::openSession(sql, url);
    store::migrate(sql, url.dialect);
    const store::RestoreOutcome outcome = store::restoreRecord(sql, url.dialect, kind, id);
    (outcome.restored ? out : err) << outcome.message << "\n";
    return outcome.restored ? 0 : 1;
}

int serve(const Options& o, std::ostream& err) {
    if (!o.positional.empty()) throw UsageError("unexpected argument " + o.positional.front());
    AppOptions options;
    options.listen = {o.host, o.port, o.threads};
    options.database = store::parseDatabaseUrl(o.database.value_or(defaultDatabase()));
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
        const Options o = parse(argc, argv);
        if (!o.positional.empty() && o.positional.front() == "restore") return restore(o, out, err);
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
