#include "http/worker_pool.hpp"

namespace sorvane::http {

namespace {

// Tells the core this is a wait loop (less power, the other hyperthread runs).
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads, std::size_t maxQueued) : m_maxQueued(maxQueued) {
    m_idle.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) m_workers.push_back(std::make_unique<Worker>());
    for (auto& worker : m_workers) {
        m_threads.emplace_back([this, w = worker.get()] { run(*w); });
    }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::hand(Worker& worker, std::function<void()> job) {
    {
        std::lock_guard lock(worker.mutex);
        worker.job = std::move(job);
        worker.handed.store(true, std::memory_order_release);
    }
    worker.wake.notify_one();
}

bool WorkerPool::tryPost(std::function<void()> job) {
    Worker* idle = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return false;
        if (!m_idle.empty()) {
            idle = m_idle.back();
            m_idle.pop_back();
            m_idleTop.store(m_idle.empty() ? nullptr : m_idle.back(), std::memory_order_relaxed);
        } else {
            if (m_jobs.size() >= m_maxQueued) return false;
            m_jobs.push_back(std::move(job));
            m_queued.store(m_jobs.size(), std::memory_order_relaxed);
            return true;
        }
    }
    hand(*idle, std::move(job));
    return true;
}

void WorkerPool::stop() {
    std::vector<Worker*> idle;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping && m_threads.empty()) return;
        m_stopping = true;
        idle.swap(m_idle);
        m_idleTop.store(nullptr, std::memory_order_relaxed);
    }
    // Busy workers see the flag when the queue is empty; idle ones are handed
    // nothing, which tells them to end.
    for (Worker* w : idle) hand(*w, nullptr);
    for (auto& t : m_threads) {
        if (t.joinable()) t.join();
    }
    m_threads.clear();
}

void WorkerPool::run(Worker& self) {
    while (true) {
        std::function<void()> job;
        {
            std::lock_guard lock(m_mutex);
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_queued.store(m_jobs.size(), std::memory_order_relaxed);
            } else if (m_stopping) {
                return;
            } else {
                m_idle.push_back(&self);
                m_idleTop.store(&self, std::memory_order_relaxed);
            }
        }
        if (!job) {
            // Only the newest idle worker looks: it is the one the next job goes to.
            const auto until = std::chrono::steady_clock::now() + kSpin;
            for (unsigned i = 1; !self.handed.load(std::memory_order_acquire) &&
                                 m_idleTop.load(std::memory_order_relaxed) == &self;
                 ++i) {
                // The clock now and then: reading it costs more than a pause.
                if (i % 32 == 0 && std::chrono::steady_clock::now() >= until) break;
                pause();
            }
            std::unique_lock lock(self.mutex);
            self.wake.wait(lock, [&self] { return self.handed.load(std::memory_order_relaxed); });
            self.handed.store(false, std::memory_order_relaxed);
            if (!self.job) return;  // stopping
            job = std::move(self.job);
            self.job = nullptr;
        }
        job();
    }
}

}  // namespace sorvane::http
