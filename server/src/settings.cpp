#include "settings.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

namespace sorvane {

long long Settings::now() const {
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

// The access log of standard error, written by its own thread: a request only
// appends its line to a buffer, and the writer sends what gathered in a few
// milliseconds in one system call. At exit the buffer is written out first.
class StderrLog {
public:
    static StderrLog& instance() {
        // Never destroyed: a line logged while the process ends still has a log.
        static StderrLog* log = [] {
            auto* l = new StderrLog;
            std::atexit([] { instance().stop(); });
            return l;
        }();
        return *log;
    }

    void line(std::string_view text) {
        std::unique_lock lock(m_mutex);
        const std::time_t t = std::time(nullptr);
        if (t != m_stampTime) {
            std::tm tm{};
            gmtime_r(&t, &tm);
            m_stampLength = std::strftime(m_stamp, sizeof m_stamp, "%Y-%m-%dT%H:%M:%SZ ", &tm);
            m_stampTime = t;
        }
        if (m_stopped) {
            std::string once(m_stamp, m_stampLength);
            once.append(text).push_back('\n');
            writeAll(once);
            return;
        }
        // A writer that cannot keep up (a blocked pipe) holds requests back, as a
        // direct write would, rather than letting the buffer grow without end.
        m_room.wait(lock, [this] { return m_buffer.size() < kMaxBuffered || m_stopped; });
        const bool wake = m_buffer.empty();
        m_buffer.append(m_stamp, m_stampLength).append(text).push_back('\n');
        lock.unlock();
        if (wake) m_ready.notify_one();
    }

private:
    static constexpr std::size_t kMaxBuffered = 4u << 20;
    static constexpr auto kGather = std::chrono::milliseconds(5);

    StderrLog() {
        // The writer takes no signals: the server waits for its stop signals with
        // sigwait, and this thread may start before they are blocked.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        m_writer = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    void stop() {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped) return;
            m_stopping = true;
        }
        m_ready.notify_one();
        if (m_writer.joinable()) m_writer.join();
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_room.notify_all();
    }

    void run() {
        std::string out;
        std::unique_lock lock(m_mutex);
        while (true) {
            m_ready.wait(lock, [this] { return !m_buffer.empty() || m_stopping; });
            if (m_buffer.empty()) return;  // stopping, all written
            if (!m_stopping) {
                lock.unlock();
                std::this_thread::sleep_for(kGather);
                lock.lock();
            }
            out.swap(m_buffer);
            m_room.notify_all();
            lock.unlock();
            writeAll(out);
            out.clear();
            lock.lock();
        }
    }

    static void writeAll(std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // nowhere to write: the lines are dropped
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::string m_buffer;
    bool m_stopping = false;
    bool m_stopped = false;
    std::time_t m_stampTime = 0;
    char m_stamp[32] = {};
    std::size_t m_stampLength = 0;
    std::thread m_writer;
};

}  // namespace

Settings defaultSettings() {
    Settings s;
    s.log = [](std::string_view line) { StderrLog::instance().line(line); };
    return s;
}

}  // namespace sorvane
