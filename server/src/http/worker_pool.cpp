#include "http/worker_pool.hpp"

#include <chrono>

namespace sorvane::http {

WorkerPool::WorkerPool(std::size_t threads, std::size_t maxQueued) : m_maxQueued(maxQueued) {
    for (std::size_t i = 0; i < threads; ++i) m_threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::tryPost(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_jobs.size() >= m_maxQueued) return false;
        m_jobs.push_back(std::move(job));
        m_queued.store(m_jobs.size(), std::memory_order_relaxed);
    }
    // A worker looking for its next job takes this one without being woken: no
    // futex call, no thread to schedule. It looks again under the lock before it
    // sleeps, so the job cannot be missed.
    if (m_spinning.load() == 0) m_ready.notify_one();
    return true;
}

bool WorkerPool::takeJob(std::function<void()>& job) {
    std::lock_guard lock(m_mutex);
    if (m_jobs.empty()) return false;
    job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_queued.store(m_jobs.size(), std::memory_order_relaxed);
    return true;
}

bool WorkerPool::spinForJob(std::function<void()>& job) {
    // One worker at a time looks, for a few microseconds: under a stream of short
    // requests the next one is usually there by then.
    if (m_spinning.fetch_add(1) >= kSpinners) {
        m_spinning.fetch_sub(1);
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + kSpin;
    bool got = false;
    while (!got && std::chrono::steady_clock::now() < until) {
        if (m_queued.load(std::memory_order_relaxed) > 0) {
            got = takeJob(job);
        } else {
            std::this_thread::yield();
        }
    }
    m_spinning.fetch_sub(1);
    // Posts made while this worker looked woke nobody: pass the rest on, or they
    // would wait for this job to end.
    if (got && m_queued.load(std::memory_order_relaxed) > 0) m_ready.notify_one();
    return got;
}

void WorkerPool::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping && m_threads.empty()) return;
        m_stopping = true;
    }
    m_ready.notify_all();
    for (auto& t : m_threads) {
        if (t.joinable()) t.join();
    }
    m_threads.clear();
}

void WorkerPool::run() {
    while (true) {
        std::function<void()> job;
        if (!spinForJob(job)) {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) return;  // stopping and drained
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_queued.store(m_jobs.size(), std::memory_order_relaxed);
            if (!m_jobs.empty()) m_ready.notify_one();
        }
        job();
    }
}

}  // namespace sorvane::http
