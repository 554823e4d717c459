// Statements kept per pooled session: rebinding, early stops, nesting and
// failures must behave exactly as a statement prepared for each run.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/database.hpp"
#include "support/scratch_database.hpp"

namespace sorvane::store {
namespace {

using soci::into;
using soci::use;

const std::string kInsert = "INSERT INTO kept (grp, name) VALUES (:g, :n)";
const std::string kByGroup = "SELECT name FROM kept WHERE grp = :g ORDER BY name";
const std::string kCount = "SELECT COUNT(*) FROM kept";

class KeptStatements : public ::testing::TestWithParam<Dialect> {
protected:
    void SetUp() override {
        if (!m_scratch.available()) GTEST_SKIP() << "SORVANE_TEST_POSTGRES_URL is not set";
        const DatabaseUrl& url = m_scratch.url();
        {
            soci::session setup;
            openSession(setup, url);
            setup << "CREATE TABLE kept (grp INTEGER NOT NULL, name VARCHAR(20) NOT NULL UNIQUE)";
        }
        db = std::make_unique<Database>(url, 2);
    }

    static void insert(soci::session& sql, long long group, const std::string& name) {
        run(sql, kInsert, use(group), use(name));
    }

    static std::vector<std::string> names(soci::session& sql, long long group) {
        std::vector<std::string> out;
        std::string name;
        Query q(sql, kByGroup, use(group), into(name));
        q.execute();
        while (q.fetch()) out.push_back(name);
        return out;
    }

    static long long count(soci::session& sql) {
        long long n = -1;
        run(sql, kCount, into(n));
        return n;
    }

    // Declared before the pool, which goes first.
    test::ScratchDatabase m_scratch{GetParam(), "kept"};
    std::unique_ptr<Database> db;
};

TEST_P(KeptStatements, EachRunSeesItsOwnParameters) {
    soci::session sql(db->pool());
    for (const auto& [group, name] : std::vector<std::pair<long long, std::string>>{
             {1, "b"}, {2, "x"}, {1, "a"}, {2, "y"}, {1, "c"}}) {
        insert(sql, group, name);
    }
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(sql, 1), (Names{"a", "b", "c"}));
    EXPECT_EQ(names(sql, 2), (Names{"x", "y"}));
    EXPECT_EQ(names(sql, 3), Names{});
    EXPECT_EQ(names(sql, 1), (Names{"a", "b", "c"}));
    std::string first;
    EXPECT_TRUE(run(sql, kByGroup, use(2LL), into(first)));
    EXPECT_EQ(first, "x");
    EXPECT_FALSE(run(sql, kByGroup, use(9LL), into(first)));
}

// A run that takes only the first of several rows must not leave its session
// reading an old snapshot (SQLite keeps one while a statement is unfinished).
TEST_P(KeptStatements, ARunStoppedAtItsFirstRowLeavesNoSnapshot) {
    soci::session reader(db->pool());
    soci::session writer(db->pool());
    insert(writer, 1, "a");
    insert(writer, 1, "b");

    std::string first;
    ASSERT_TRUE(run(reader, kByGroup, use(1LL), into(first)));
    EXPECT_EQ(first, "a");

    insert(writer, 1, "c");
    EXPECT_EQ(count(reader), 3);
    EXPECT_EQ(names(reader, 1).size(), 3u);
}

// The same text run again while a run of it is still fetching (a helper
// called inside a fetch loop) gets a statement of its own.
TEST_P(KeptStatements, TheSameTextInsideItsOwnFetchLoop) {
    soci::session sql(db->pool());
    insert(sql, 1, "a");
    insert(sql, 1, "b");
    insert(sql, 2, "x");

    std::vector<std::string> outer, inner;
    std::string name;
    Query q(sql, kByGroup, use(1LL), into(name));
    q.execute();
    while (q.fetch()) {
        outer.push_back(name);
        for (const auto& n : names(sql, 2)) inner.push_back(n);
    }
    EXPECT_EQ(outer, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(inner, (std::vector<std::string>{"x", "x"}));
}

TEST_P(KeptStatements, ARefusedRunLeavesTheStatementUsable) {
    soci::session sql(db->pool());
    insert(sql, 1, "a");
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            insert(sql, 1, "a");
            ADD_FAILURE() << "a duplicate name was stored";
        } catch (const soci::soci_error& e) {
            EXPECT_TRUE(isConstraintViolation(e)) << e.what();
        }
    }
    insert(sql, 2, "b");
    EXPECT_EQ(count(sql), 2);
    EXPECT_EQ(names(sql, 2), std::vector<std::string>{"b"});
}

INSTANTIATE_TEST_SUITE_P(Db, KeptStatements, ::testing::Values(Dialect::Sqlite, Dialect::Postgres),
                         [](const auto& info) {
                             return info.param == Dialect::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace sorvane::store
