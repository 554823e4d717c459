#include <atomic>
#include <chrono>
#include <future>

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
