#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "store/database.hpp"
#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::HasSubstr;

// Two request workers, and no pruning to take a session by surprise.
class IoThreadRoutes : public ApiTest {
protected:
    void configure(AppOptions& options) override {
        options.dbConnections = 2;
        options.settings.pruneEvery = std::chrono::hours(24);
    }
};

// Holds the database's write lock (SQLite) or class_rooms (PostgreSQL) from a
// session of its own, as a stuck administrator's transaction would.
class DatabaseHold {
public:
    DatabaseHold(const std::string& databaseArgument, Backend backend) {
        store::openSession(m_sql, store::parseDatabaseUrl(databaseArgument));
        if (backend == Backend::Sqlite) {
            m_sql << "BEGIN IMMEDIATE";
        } else {
            m_sql << "BEGIN";
            m_sql << "LOCK TABLE class_rooms IN ACCESS EXCLUSIVE MODE";
        }
    }
    void release() {
        if (m_held) m_sql << "ROLLBACK";
        m_held = false;
    }
    ~DatabaseHold() { release(); }

private:
    soci::session m_sql;
    bool m_held = true;
};

// With every worker waiting on the database, the routes that need none are
// still answered, with their access-log line; the waiting requests finish once
// the database is free again.
TEST_P(IoThreadRoutes, RoutesWithNoDatabaseWorkAnswerWhileEveryWorkerWaitsOnTheDatabase) {
    const Teacher t = signUpAndLogIn("teacher");
    DatabaseHold hold(databaseArgument(), GetParam());

    std::vector<std::future<Reply>> waiting;
    for (const char* name : {"5A", "5B"}) {
        waiting.push_back(std::async(std::launch::async, [this, &t, name] {
            return post("addclassroom", as(t, {{"class_room_name", name}}));
        }));
    }
    // Both workers hold a session they cannot use until the hold ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (app().database().sessionsInUse() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(app().database().sessionsInUse(), 2u) << "the workers never reached the database";

    const Reply health = get("/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
    EXPECT_FALSE(health.header("date").empty());

    const Reply token = get("/index.php?r=api/apitoken");
    EXPECT_EQ(token.status, 200) << token.body;
    EXPECT_FALSE(token.body.empty());
    EXPECT_EQ(token.header("cache-control"), "no-store");

    const Reply page = get("/exam");
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.body, HasSubstr("exam/exam.js"));

    // Answered above, not after the hold: the workers are still waiting.
    for (auto& w : waiting) {
        EXPECT_EQ(w.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    }
    EXPECT_EQ(app().database().sessionsInUse(), 2u);

    hold.release();
    for (auto& w : waiting) {
        const Reply r = w.get();
        EXPECT_EQ(r.status, 200) << r.body;
    }
    const std::string log = logText();
    EXPECT_THAT(log, HasSubstr("GET /health 200"));
    EXPECT_THAT(log, HasSubstr("GET api/apitoken 200"));
    EXPECT_THAT(log, HasSubstr("GET /exam 200"));
    EXPECT_THAT(log, HasSubstr("POST api/addclassroom 200"));
}

// The I/O thread must never be handed an action that has a session to use.
TEST(IoThreadLane, AnActionWithDatabaseWorkCannotBeMovedToTheIoThread) {
    api::Router router;
    router.add("listclassroom", [](api::ActionContext&) { return http::text("rows"); });
    EXPECT_THROW(router.setLane("listclassroom", api::Lane::IoThread), std::logic_error);
    EXPECT_EQ(router.find("listclassroom")->lane, api::Lane::Requests);

    router.addNoDatabase("apitoken", [](const Settings&) { return http::text("token"); });
    EXPECT_EQ(router.find("apitoken")->lane, api::Lane::IoThread);
}

SORVANE_ON_EVERY_DATABASE(IoThreadRoutes);

}  // namespace
}  // namespace sorvane::test
