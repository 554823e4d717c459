#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvane::http {

// A fixed number of threads taking jobs from a bounded queue. The I/O threads
// hand every request with database work here, so a slow query holds a worker,
// never a socket loop; sized to the connection pool, no worker waits for a
// session.
class WorkerPool {
public:
    WorkerPool(std::size_t threads, std::size_t maxQueued);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False when the queue is full or the pool is stopping.
    bool tryPost(std::function<void()> job);
    // Refuses new jobs, finishes the queued ones, joins the threads.
    void stop();
    // Jobs waiting for a worker now.
    std::size_t queued() const { return m_queued.load(std::memory_order_relaxed); }

private:
    static constexpr std::chrono::microseconds kSpin{50};
    static constexpr int kSpinners = 1;

    void run();
    bool takeJob(std::function<void()>& job);
    bool spinForJob(std::function<void()>& job);

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::atomic<std::size_t> m_queued{0};
    std::atomic<int> m_spinning{0};
    std::size_t m_maxQueued;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace sorvane::http
