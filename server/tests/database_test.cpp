#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace sorvane::store
