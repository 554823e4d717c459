#include "import/reader_process.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "import/cells.hpp"

extern char** environ;

namespace sorvane::import {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr int kReaderNiceness = 15;

[[noreturn]] void unreadable() {
    throw ImportError(Refusal{"unreadable"}, "The file could not be read.");
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string describeEnd(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = sigabbrev_np(sig);
        std::string text = "ended by signal " + std::to_string(sig) + " (" +
                           (name ? std::string("SIG") + name + ", " : std::string()) +
                           strsignal(sig) + ")";
        if (sig == SIGSYS) text += ": it made a system call its confinement refuses";
        return text;
    }
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

std::vector<StudentRow> decodeAnswer(const std::string& text) {
    const nlohmann::json answer = nlohmann::json::parse(text);
    if (answer.contains("refusal")) {
        const nlohmann::json& r = answer.at("refusal");
        throw ImportError(
            Refusal{r.at("reason").get<std::string>(), r.at("row").get<std::size_t>(),
                    r.at("column").get<std::string>(), r.at("other_row").get<std::size_t>()},
            r.at("message").get<std::string>());
    }
    std::vector<StudentRow> rows;
    const nlohmann::json& list = answer.at("rows");
    rows.reserve(list.size());
    for (const nlohmann::json& row : list) {
        rows.push_back(StudentRow{row.at(0).get<std::size_t>(), row.at(1).get<std::string>(),
                                  row.at(2).get<std::string>(), row.at(3).get<std::string>()});
    }
    return rows;
}

void limit(int resource, rlim_t value, rlim_t hard) {
    const rlimit r{value, hard};
    setrlimit(resource, &r);
}

}  // namespace

std::vector<StudentRow> readStudentRowsIsolated(std::string_view bytes, const ImportLimits& limits,
                                                const ReaderProcess& process,
                                                std::string* failure) {
    auto fail = [&](const std::string& why) {
        if (failure) *failure = why;
        unreadable();
    };
    // The upload reaches the child as its standard input, an unnamed file in memory.
    Fd input(memfd_create("sorvane-upload", MFD_CLOEXEC));
    if (input.get() < 0 || !writeAll(input.get(), bytes) || lseek(input.get(), 0, SEEK_SET) != 0) {
        fail(std::string("cannot pass the file to the reader: ") + std::strerror(errno));
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) fail(std::string("pipe: ") + std::strerror(errno));
    Fd answerRead(pipeFds[0]), answerWrite(pipeFds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, answerWrite.get(), 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string argument(kReaderArgument);
    const std::string unpacked = std::to_string(limits.maxUnpackedBytes);
    const std::string rows = std::to_string(limits.maxStudentRows);
    const std::string memory = std::to_string(process.memoryBytes);
    const std::string cpu = std::to_string(process.cpuSeconds);
    const char* argv[] = {process.executable.c_str(),
                          argument.c_str(),
                          unpacked.c_str(),
                          rows.c_str(),
                          memory.c_str(),
                          cpu.c_str(),
                          nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, process.executable.c_str(), &actions, &attributes,
                                    const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) fail("cannot start " + process.executable + ": " + std::strerror(spawned));
    answerWrite.reset();
    input.reset();

    std::string answer;
    std::string problem;
    const auto deadline = std::chrono::steady_clock::now() + process.wallTime;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            problem = "took longer than " + std::to_string(process.wallTime.count()) + " ms";
            break;
        }
        pollfd p{answerRead.get(), POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // the deadline is checked above
        const ssize_t n = ::read(answerRead.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
        if (answer.size() > process.maxAnswerBytes) {
            problem = "answered more than " + std::to_string(process.maxAnswerBytes) + " bytes";
            break;
        }
    }
    if (!problem.empty()) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!problem.empty()) fail("the spreadsheet reader " + problem);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail("the spreadsheet reader " + describeEnd(status));
    }
    try {
        return decodeAnswer(answer);
    } catch (const ImportError&) {
        throw;
    } catch (const std::exception& e) {
        fail(std::string("the spreadsheet reader's answer cannot be read: ") + e.what());
    }
    unreadable();
}

void limitReaderProcess(std::size_t memoryBytes, int cpuSeconds) {
    if (!kAddressSanitizer) limit(RLIMIT_AS, memoryBytes, memoryBytes);
    // SIGXCPU at the soft limit; the kernel's SIGKILL a second later.
    limit(RLIMIT_CPU, static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds) + 1);
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_FSIZE, 64u * 1024 * 1024, 64u * 1024 * 1024);  // the copy of an xls file
    // A reader burning its whole allowance must not take the cores from the
    // workers answering students: it gets what they leave.
    setpriority(PRIO_PROCESS, 0, kReaderNiceness);
}

namespace {

int readAndAnswer(const ImportLimits& limits) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 2;
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    nlohmann::json answer;
    try {
        std::vector<StudentRow> rows = readStudentRows(bytes, limits);
        nlohmann::json list = nlohmann::json::array();
        for (StudentRow& r : rows) {
            list.push_back({r.rowNumber, std::move(r.studentCode), std::move(r.firstName),
                            std::move(r.lastName)});
        }
        answer["rows"] = std::move(list);
    } catch (const ImportError& e) {
        const Refusal& r = e.refusal();
        answer["refusal"] = {{"reason", r.reason},
                             {"row", r.row},
                             {"column", r.column},
                             {"other_row", r.otherRow},
                             {"message", e.what()}};
    } catch (const std::bad_alloc&) {
        return 3;
    }
    const std::string text = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return writeAll(1, text) ? 0 : 2;
}

}  // namespace

int runReaderProcess(int argc, const char* const* argv) {
    ImportLimits limits;
    std::size_t memory = 1024u * 1024 * 1024, cpu = 10;
    try {
        if (argc >= 6) {
            limits.maxUnpackedBytes = std::stoull(argv[2]);
            limits.maxStudentRows = std::stoull(argv[3]);
            memory = std::stoull(argv[4]);
            cpu = std::stoull(argv[5]);
        }
    } catch (const std::exception&) {
        return 2;
    }
    limitReaderProcess(memory, static_cast<int>(cpu));
    std::string why;
    if (!confineReaderProcess(&why)) {
        const std::string line = "cannot confine the spreadsheet reader: " + why + "\n";
        (void)writeAll(2, line);
        return 4;
    }
    useUploadPath(kUploadPath);
    // _exit: no exit handlers run under the filter (a sanitizer's leak check
    // at exit would need calls it refuses); the answer is written by then.
    _exit(readAndAnswer(limits));
}

}  // namespace sorvane::import
