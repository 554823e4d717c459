#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sched.h>

#include "app.hpp"
#include "auth/tokens.hpp"
#include "store/database.hpp"
#include "store/migrations.hpp"

namespace sorvane::store {
namespace {

using Clock = std::chrono::steady_clock;

class SqliteFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("sorvane-db-" + auth::randomHex(8));
        std::filesystem::create_directories(m_dir);
        url = {Dialect::Sqlite, (m_dir / "test.db").string()};
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    DatabaseUrl url;

private:
    std::filesystem::path m_dir;
};

// A write that meets another connection's write lock waits for it and then
// succeeds: several workers share one SQLite file.
TEST_F(SqliteFile, AWriteWaitsForAnotherConnectionsLock) {
    soci::session holder, writer;
    openSession(holder, url);
    openSession(writer, url);
    migrate(holder, Dialect::Sqlite);

    const auto held = std::chrono::milliseconds(300);
    Transaction tx(holder, Dialect::Sqlite);
    holder
        << "INSERT INTO attempt_limits (limit_key, window_start, attempts) VALUES ('holder', 1, 0)";
    std::thread release([&] {
        std::this_thread::sleep_for(held);
        tx.commit();
    });

    const auto started = Clock::now();
    EXPECT_NO_THROW(writer << "INSERT INTO attempt_limits (limit_key, window_start, attempts) "
                              "VALUES ('writer', 2, 0)");
    const auto waited = Clock::now() - started;
    release.join();

    EXPECT_GE(waited, held - std::chrono::milliseconds(50));
    long long rows = 0;
    writer << "SELECT COUNT(*) FROM attempt_limits", soci::into(rows);
    EXPECT_EQ(rows, 2);
}

// A transaction opened inside another is a savepoint: rolling it back undoes
// its own rows and leaves the outer one able to commit.
TEST_F(SqliteFile, AnInnerTransactionRollsBackOnlyItsOwnPart) {
    soci::session sql;
    openSession(sql, url);
    migrate(sql, Dialect::Sqlite);
    {
        Transaction outer(sql, Dialect::Sqlite);
        sql << "INSERT INTO attempt_limits (limit_key, window_start, attempts) VALUES ('outer', 1, "
               "0)";
        {
            Transaction inner(sql, Dialect::Sqlite);
            sql << "INSERT INTO attempt_limits (limit_key, window_start, attempts) VALUES "
                   "('dropped', 2, 0)";
        }
        {
            Transaction inner(sql, Dialect::Sqlite);
            sql << "INSERT INTO attempt_limits (limit_key, window_start, attempts) VALUES ('kept', "
                   "3, 0)";
            inner.commit();
        }
        outer.commit();
    }
    std::vector<std::string> names(10);
    sql << "SELECT limit_key FROM attempt_limits ORDER BY window_start", soci::into(names);
    EXPECT_EQ(names, (std::vector<std::string>{"outer", "kept"}));
}

// Writers handed to commitTogether at once, each on a pooled session and thread of its
// own, as the workers hand in students' answers. The first holds its commit until the
// others wait, so that they all arrive during one commit, as they do under load.
struct HeldWriters {
    static constexpr std::size_t kWriters = 8;
    explicit HeldWriters(const DatabaseUrl& url) : db(url, kWriters) {
        db.withSession([](soci::session& sql) { migrate(sql, Dialect::Sqlite); });
    }
    // Writer i inserts the key keys[i]; gives what each caller saw thrown ("" for none).
    std::vector<std::string> run(const std::vector<std::string>& keys) {
        std::vector<std::string> outcome(keys.size());
        std::promise<void> entered, release;
        std::shared_future<void> released = release.get_future().share();
        auto write = [&](std::size_t i) {
            db.withSession([&](soci::session& sql) {
                try {
                    commitTogether(sql, [&](soci::session& writer) {
                        insertKey(writer, keys[i], static_cast<long long>(i));
                        if (i != 0) return;
                        entered.set_value();
                        released.wait();
                    });
                } catch (const std::exception& e) {
                    outcome[i] = e.what();
                }
            });
        };
        std::vector<std::thread> threads;
        threads.emplace_back(write, 0);
        entered.get_future().wait();
        for (std::size_t i = 1; i < keys.size(); ++i) threads.emplace_back(write, i);
        // Bounded only so that writes that never queue fail the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (db.writesWaitingToCommit() < keys.size() - 1 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_EQ(db.writesWaitingToCommit(), keys.size() - 1) << "the others never queued";
        release.set_value();
        for (auto& t : threads) t.join();
        return outcome;
    }
    static void insertKey(soci::session& sql, std::string key, long long at) {
        store::run(sql,
                   "INSERT INTO attempt_limits (limit_key, window_start, attempts)"
                   " VALUES (:k, :w, 0)",
                   soci::use(key), soci::use(at));
    }
    std::vector<std::string> stored() {
        std::vector<std::string> keys(32);
        db.withSession([&](soci::session& sql) {
            sql << "SELECT limit_key FROM attempt_limits ORDER BY limit_key", soci::into(keys);
        });
        return keys;
    }
    Database db;
};

// SQLite syncs the disk at every commit: the writes that arrive during one commit
// share the next one, and each caller returns only once its write is committed.
TEST_F(SqliteFile, WritesArrivingDuringACommitShareTheNextOne) {
    HeldWriters writers(url);
    const std::vector<std::string> keys = {"a", "b", "c", "d", "e", "f", "g", "h"};
    EXPECT_EQ(writers.run(keys), std::vector<std::string>(keys.size()));
    EXPECT_EQ(writers.stored(), keys);
    // The first alone, then the seven that waited for it together.
    EXPECT_EQ(writers.db.sharedCommits(), 2u);
}

// One write refused in a shared commit throws to its own caller alone; the
// others' writes are committed.
TEST_F(SqliteFile, ARefusedWriteInASharedCommitUndoesOnlyItself) {
    HeldWriters writers(url);
    // "b" twice: whichever of the two runs second meets the first's row.
    const std::vector<std::string> outcome = writers.run({"a", "b", "c", "b", "e"});
    std::size_t refused = 0;
    for (std::size_t i = 0; i < outcome.size(); ++i) {
        if (outcome[i].empty()) continue;
        ++refused;
        EXPECT_TRUE(i == 1 || i == 3) << "writer " << i << ": " << outcome[i];
        EXPECT_NE(outcome[i].find("UNIQUE"), std::string::npos) << outcome[i];
    }
    EXPECT_EQ(refused, 1u);
    EXPECT_EQ(writers.stored(), (std::vector<std::string>{"a", "b", "c", "e"}));
    EXPECT_EQ(writers.db.sharedCommits(), 2u);
}

// Inside a transaction of the caller's the write belongs to that transaction: it
// is not committed apart from it, and goes when it is rolled back.
TEST_F(SqliteFile, AWriteInsideATransactionStaysInIt) {
    HeldWriters writers(url);
    writers.db.withSession([](soci::session& sql) {
        Transaction tx(sql, Dialect::Sqlite);
        commitTogether(sql,
                       [](soci::session& writer) { HeldWriters::insertKey(writer, "inside", 1); });
        tx.rollback();
    });
    EXPECT_EQ(writers.stored(), std::vector<std::string>{});
    EXPECT_EQ(writers.db.sharedCommits(), 0u);
}

}  // namespace
}  // namespace sorvane::store

// Two sessions a core, within 4 to 16: a two-core school server gets 4, not 16
// workers crowding its cores.
TEST(PoolSize, TwoPerCoreWithinFourToSixteen) {
    const std::pair<unsigned, std::size_t> cases[] = {{1, 4},  {2, 4},   {3, 6},  {5, 10},
                                                      {8, 16}, {15, 16}, {64, 16}};
    for (const auto& [cores, sessions] : cases)
        EXPECT_EQ(sorvane::poolSizeFor(cores), sessions) << cores << " cores";
}

// The default counts the cores the process may run on, not the machine's.
TEST(PoolSize, TheDefaultFollowsTheCpuAffinity) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t onOneCore = sorvane::defaultDbConnections();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(onOneCore, 4u);
    EXPECT_EQ(sorvane::defaultDbConnections(),
              sorvane::poolSizeFor(static_cast<unsigned>(CPU_COUNT(&before))));
}
