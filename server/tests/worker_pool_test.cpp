#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "http/worker_pool.hpp"

namespace sorvane::http {
namespace {

// A worker that looks for work takes a posted job without being woken; jobs
// posted meanwhile must still reach the sleeping workers, not wait behind a
// long job. A and B are posted back to back right after a short job (when a
// worker is looking); B must run while A still holds its worker.
TEST(WorkerPool, AJobPostedBehindALongOneStartsOnAnotherWorker) {
    WorkerPool pool(4, 64);
    for (int round = 0; round < 200; ++round) {
        std::promise<void> shortDone;
        ASSERT_TRUE(pool.tryPost([&] { shortDone.set_value(); }));
        shortDone.get_future().wait();

        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> bDone;
        ASSERT_TRUE(pool.tryPost([released] { released.wait(); }));
        ASSERT_TRUE(pool.tryPost([&] { bDone.set_value(); }));
        const bool ran =
            bDone.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        release.set_value();
        ASSERT_TRUE(ran) << "round " << round << ": B waited for A";
    }
}

// Jobs handed straight to idle workers and jobs queued behind busy ones, from
// several posting threads at once (as the I/O threads post): each accepted job
// runs exactly once, none is lost between a worker going idle and being handed
// its job.
TEST(WorkerPool, EveryAcceptedJobRunsOnceWhilePostersRace) {
    constexpr int kPosters = 4;
    constexpr int kJobs = 20000;
    std::atomic<int> ran{0};
    std::atomic<int> accepted{0};
    {
        WorkerPool pool(3, kPosters * kJobs);
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p) {
            posters.emplace_back([&] {
                for (int i = 0; i < kJobs; ++i) {
                    if (pool.tryPost([&] { ran.fetch_add(1, std::memory_order_relaxed); }))
                        accepted.fetch_add(1, std::memory_order_relaxed);
                }
            });
        }
        for (auto& t : posters) t.join();
        pool.stop();
    }
    EXPECT_EQ(accepted.load(), kPosters * kJobs);
    EXPECT_EQ(ran.load(), accepted.load());
}

// Stopping runs what is queued, then refuses new jobs.
TEST(WorkerPool, StopFinishesQueuedJobsAndRefusesNewOnes) {
    std::atomic<int> done{0};
    WorkerPool pool(2, 1000);
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(pool.tryPost([&] { ++done; }));
    pool.stop();
    EXPECT_EQ(done.load(), 500);
    EXPECT_FALSE(pool.tryPost([] {}));
}

}  // namespace
}  // namespace sorvane::http
