// The server through a PostgreSQL restart and outage, without being restarted
// itself. These cases stop the shared test cluster, so ctest runs them alone.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include <gmock/gmock.h>

#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using namespace std::chrono_literals;

bool control(const std::string& what) {
    const char* command = std::getenv("SORVANE_TEST_POSTGRES_CONTROL");
    return command && std::system((std::string(command) + " " + what).c_str()) == 0;
}

class DatabaseRestart : public ApiTest {
protected:
    void configure(AppOptions& options) override { options.dbConnections = 4; }
    void SetUp() override {
        if (GetParam() == Backend::Sqlite) GTEST_SKIP() << "a PostgreSQL matter";
        if (!std::getenv("SORVANE_TEST_POSTGRES_CONTROL")) {
            GTEST_SKIP() << "SORVANE_TEST_POSTGRES_CONTROL is not set";
        }
        ApiTest::SetUp();
    }
    void TearDown() override {
        // Whatever happened, the cluster is back for the next case.
        if (GetParam() == Backend::Postgres) control("start 2>/dev/null");
        ApiTest::TearDown();
    }
    // Polls until the route answers 200, for at most `limit`.
    bool answersWithin(const std::string& path, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (get(path).status == 200) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

TEST_P(DatabaseRestart, AnOutageAnswers503AndTheServerRecoversByItself) {
    const Teacher t = signUpAndLogIn("teacher");
    EXPECT_EQ(get("/ready").status, 200);

    ASSERT_TRUE(control("stop"));
    // Every pooled session is now cut off; none may hand out a false answer.
    for (int i = 0; i < 6; ++i) {
        Reply r = post("listclassroom", as(t));
        EXPECT_EQ(r.status, 503) << r.body;
        EXPECT_FALSE(r.header("retry-after").empty());
    }
    EXPECT_EQ(get("/ready").status, 503);
    EXPECT_EQ(get("/health").status, 200) << "liveness stays cheap and independent";

    ASSERT_TRUE(control("start"));
    EXPECT_TRUE(answersWithin("/ready", 5s));
    // Every session of the pool is mended, not only the one /ready used.
    for (int i = 0; i < 8; ++i) {
        Reply r = post("addclassroom", as(t, {{"class_room_name", "after " + std::to_string(i)}}));
        EXPECT_EQ(r.status, 200) << r.body;
    }
}

TEST_P(DatabaseRestart, ARestartUnderLoadLosesNothingAcknowledged) {
    const Teacher t = signUpAndLogIn("teacher");
    std::atomic<bool> stop{false};
    std::atomic<bool> restarted{false};
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::set<int> statusesDuring;
    std::atomic<int> failuresAfter{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; !stop; ++i) {
                const std::string name = "room " + std::to_string(c) + "-" + std::to_string(i);
                const bool afterRestart = restarted;
                Reply r = post("addclassroom", as(t, {{"class_room_name", name}}));
                std::lock_guard lock(mutex);
                if (r.status == 200) {
                    acknowledged.insert(name);
                } else if (afterRestart) {
                    ++failuresAfter;
                } else {
                    statusesDuring.insert(r.status);
                }
            }
        });
    }
    std::this_thread::sleep_for(300ms);
    const bool ok = control("restart");
    // Sessions cut by the restart are replaced on their next use: a few
    // requests may be refused while that happens, then none.
    const bool ready = answersWithin("/ready", 5s);
    std::this_thread::sleep_for(200ms);
    restarted = true;
    std::this_thread::sleep_for(700ms);
    stop = true;
    for (auto& client : clients) client.join();
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ready);
    EXPECT_EQ(failuresAfter, 0);
    for (int status : statusesDuring)
        EXPECT_EQ(status, 503) << "only 'try again' while it restarts";

    Reply list = post("listclassroom", as(t));
    ASSERT_EQ(list.status, 200) << list.body;
    std::set<std::string> stored;
    for (const auto& room : list.json()) stored.insert(room["class_room_name"].get<std::string>());
    for (const auto& name : acknowledged) EXPECT_TRUE(stored.count(name)) << name << " was lost";
    EXPECT_GT(acknowledged.size(), 10u);
}

SORVANE_ON_EVERY_DATABASE(DatabaseRestart);

}  // namespace
}  // namespace sorvane::test
