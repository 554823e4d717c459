#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvane::http {

// A fixed number of threads taking jobs from a bounded queue. The I/O threads
// hand every request with database work here, so a slow query holds a worker,
// never a socket loop; sized to the connection pool, no worker waits for a
// session.
//
// A job posted while a worker is idle goes straight to that worker: one wake-up,
// and the woken thread takes no lock to find its job. Only when every worker is
// busy does a job wait in the queue, and a worker coming back takes it without
// sleeping at all.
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
    // Its own lock and signal: the thread woken takes a lock no one else is
    // after, and waking it never spins or yields.
    struct Worker {
        std::mutex mutex;
        std::condition_variable wake;
        std::function<void()> job;  // handed over by tryPost; empty: stop
        std::atomic<bool> handed{false};
    };

    // The newest idle worker looks for its job this long before it sleeps:
    // under a stream of short requests the next one comes by then, and taking
    // it costs no wake-up at all.
    static constexpr std::chrono::microseconds kSpin{50};

    static void hand(Worker& worker, std::function<void()> job);

    void run(Worker& self);

    std::mutex m_mutex;
    // The idle workers, the last one to finish on top: its caches are warm.
    std::vector<Worker*> m_idle;
    std::atomic<Worker*> m_idleTop{nullptr};  // m_idle.back(), read without the lock
    std::deque<std::function<void()>> m_jobs;
    std::atomic<std::size_t> m_queued{0};
    std::size_t m_maxQueued;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<std::thread> m_threads;
};

}  // namespace sorvane::http
