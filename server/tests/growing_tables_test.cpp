// Tables that start nearly empty and grow while the server runs (the attempt
// counters, the tokens): their statements must go on reading through an index
// after the growth, although the pooled sessions planned them at a few rows.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/database.hpp"
#include "store/limits.hpp"
#include "store/migrations.hpp"
#include "store/tokens.hpp"
#include "support/scratch_database.hpp"

namespace sorvane::store {
namespace {

constexpr long long kNow = 1'800'000'000;
constexpr long long kTokenIdle = 12 * 3600;

struct Case {
    const char* name;
    const char* table;
    std::function<void(soci::session&)> run;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {"a check-in's attempt", "attempt_limits",
         [](soci::session& sql) {
             EXPECT_TRUE(takeAttempt(sql, {"checkexam:small-1", 10, 60}, kNow).allowed);
         }},
        {"an attempt over the limit", "attempt_limits",
         [](soci::session& sql) {
             const AttemptLimit once{"checkexam:small-2", 1, 60};
             takeAttempt(sql, once, kNow);
             const Taken refused = takeAttempt(sql, once, kNow);
             EXPECT_FALSE(refused.allowed);
             EXPECT_GT(refused.retryAfter, 0);
         }},
        {"an attempt handed back", "attempt_limits",
         [](soci::session& sql) { giveBackAttempt(sql, "checkexam:small-3"); }},
        {"attempts forgotten", "attempt_limits",
         [](soci::session& sql) { forgetAttempts(sql, "checkexam:gone"); }},
        {"old counters pruned", "attempt_limits",
         [](soci::session& sql) { pruneAttempts(sql, kNow - 3600); }},
        {"idle tokens deleted", "api_tokens",
         [](soci::session& sql) { deleteTokensIdleSince(sql, kNow - kTokenIdle); }},
    };
    return list;
}

class GrowingTables : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_scratch.available()) GTEST_SKIP() << "SORVANE_TEST_POSTGRES_URL is not set";
        openSession(m_setup, m_scratch.url());
        migrate(m_setup, Dialect::Postgres);
        for (const char* table : {"attempt_limits", "api_tokens"}) {
            // Statistics stay those taken below, whatever autovacuum would do
            // during the test.
            m_setup << "ALTER TABLE " << table << " SET (autovacuum_enabled = false)";
        }
        // A new school's first minutes: a few rows, and statistics of them.
        m_setup << "INSERT INTO attempt_limits (limit_key, window_start, attempts)"
                   " SELECT 'checkexam:small-' || g, "
                << kNow - 30 << ", 0 FROM generate_series(1, 3) g";
        m_setup << "INSERT INTO api_tokens (token_hash, created_at, last_used_at)"
                   " SELECT 'small-' || g, "
                << kNow - 30 << ", " << kNow - 30 << " FROM generate_series(1, 3) g";
        m_setup << "ANALYZE attempt_limits";
        m_setup << "ANALYZE api_tokens";
        db = std::make_unique<Database>(m_scratch.url(), 1);
    }

    // The exam day's arrivals: many more rows, no statistics taken since.
    void grow(int rows) {
        m_setup << "INSERT INTO attempt_limits (limit_key, window_start, attempts)"
                   " SELECT 'checkexam:grown-' || g, "
                << kNow << ", 0 FROM generate_series(1, " << rows << ") g";
        m_setup << "INSERT INTO api_tokens (token_hash, created_at, last_used_at)"
                   " SELECT 'grown-' || g, "
                << kNow << ", " << kNow << " FROM generate_series(1, " << rows << ") g";
    }

    struct Scans {
        long long sequential = -1;
        long long byIndex = -1;
    };

    // The scans of `table` one run of the case makes, on the pooled session.
    // A session hands its counts on to the statistics only between
    // transactions, so inside one they change only by what it runs.
    Scans scansOf(const Case& c) {
        Scans before, after;
        db->withSession([&](soci::session& sql) {
            const std::string table = c.table;
            const auto read = [&](Scans& scans) {
                sql << "SELECT seq_scan, COALESCE(idx_scan, 0) FROM pg_stat_xact_user_tables"
                       " WHERE relid = CAST(:t AS regclass)",
                    soci::use(table), soci::into(scans.sequential), soci::into(scans.byIndex);
            };
            Transaction tx(sql, Dialect::Postgres);
            read(before);
            c.run(sql);
            read(after);
        });
        return {after.sequential - before.sequential, after.byIndex - before.byIndex};
    }

    // Declared before the pool, which goes first.
    test::ScratchDatabase m_scratch{Dialect::Postgres, "grow"};
    soci::session m_setup;
    std::unique_ptr<Database> db;
};

TEST_F(GrowingTables, StatementsPlannedAtAFewRowsStillUseTheirIndexes) {
    // More runs than PostgreSQL makes before it settles on a generic plan.
    for (int round = 0; round < 8; ++round) {
        for (const Case& c : cases()) db->withSession(c.run);
    }
    grow(20'000);
    for (const Case& c : cases()) {
        const Scans scans = scansOf(c);
        EXPECT_EQ(scans.sequential, 0) << c.name << " read the whole of " << c.table;
        EXPECT_GT(scans.byIndex, 0) << c.name << " did not read " << c.table;
    }
}

}  // namespace
}  // namespace sorvane::store
