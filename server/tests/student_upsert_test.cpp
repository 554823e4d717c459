// The import's store work on both databases: texts that need escaping on the
// way in, calls outside a transaction, several imports in one transaction and
// one rolled back.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/class_rooms.hpp"
#include "store/database.hpp"
#include "store/migrations.hpp"
#include "store/students.hpp"
#include "store/teachers.hpp"
#include "support/scratch_database.hpp"

namespace sorvane::store {
namespace {

constexpr long long kNow = 1798000000;

class StudentUpsert : public ::testing::TestWithParam<Dialect> {
protected:
    void SetUp() override {
        if (!m_scratch.available()) GTEST_SKIP() << "SORVANE_TEST_POSTGRES_URL is not set";
        db = std::make_unique<Database>(m_scratch.url(), 1);
        soci::session sql(db->pool());
        migrate(sql, m_scratch.url().dialect);
        teacher =
            insertTeacher(sql, {"t", "T", "Teacher", "020", "t@school.example"}, "x", kNow).id;
    }

    long long room(soci::session& sql, const std::string& name) {
        return insertClassRoom(sql, teacher, name, kNow).id;
    }

    static std::map<std::string, std::pair<std::string, std::string>> byCode(soci::session& sql,
                                                                             long long room) {
        std::map<std::string, std::pair<std::string, std::string>> out;
        for (const Student& s : listStudents(sql, room))
            out[s.fields.studentCode] = {s.fields.firstName, s.fields.lastName};
        return out;
    }

    // Declared before the pool, which goes first.
    test::ScratchDatabase m_scratch{GetParam(), "upsert"};
    std::unique_ptr<Database> db;
    long long teacher = 0;
};

TEST_P(StudentUpsert, TextsThatNeedEscapingArriveAsGiven) {
    const std::vector<StudentFields> rows = {
        {"A\\1", "back\\slash", "ends with \\"},
        {"A2", "tab\there", "line\nbreak"},
        {"A3", "\\.", "carriage\rreturn"},
        {"A4", "\\N", "ສົມພອນ \\t not a tab"},
        {"A5", "", ""},
    };
    soci::session sql(db->pool());
    const long long r = room(sql, "5A");
    Transaction tx(sql, GetParam());
    const UpsertCounts counts = upsertStudentsByCode(sql, r, rows, kNow);
    tx.commit();
    EXPECT_EQ(counts.added, 5);
    EXPECT_EQ(counts.updated, 0);
    const auto stored = byCode(sql, r);
    ASSERT_EQ(stored.size(), rows.size());
    for (const StudentFields& row : rows) {
        SCOPED_TRACE(row.studentCode);
        ASSERT_EQ(stored.count(row.studentCode), 1u);
        EXPECT_EQ(stored.at(row.studentCode).first, row.firstName);
        EXPECT_EQ(stored.at(row.studentCode).second, row.lastName);
    }
}

TEST_P(StudentUpsert, OutsideATransactionTheRowsAreStillWritten) {
    soci::session sql(db->pool());
    const long long r = room(sql, "5A");
    const UpsertCounts counts =
        upsertStudentsByCode(sql, r, {{"S1", "A", "B"}, {"S2", "C", "D"}}, kNow);
    EXPECT_EQ(counts.added, 2);
    EXPECT_EQ(byCode(sql, r).size(), 2u);
}

// Two imports in one transaction, then one rolled back: each class room gets
// its own rows only, and a rolled-back import leaves nothing for the next.
TEST_P(StudentUpsert, EachImportSeesOnlyItsOwnRows) {
    soci::session sql(db->pool());
    const long long first = room(sql, "5A");
    const long long second = room(sql, "5B");
    {
        Transaction tx(sql, GetParam());
        EXPECT_EQ(
            upsertStudentsByCode(sql, first, {{"S1", "A", "B"}, {"S2", "C", "D"}}, kNow).added, 2);
        EXPECT_EQ(upsertStudentsByCode(sql, second, {{"S3", "E", "F"}}, kNow).added, 1);
        tx.commit();
    }
    EXPECT_EQ(byCode(sql, first).size(), 2u);
    ASSERT_EQ(byCode(sql, second).size(), 1u);
    EXPECT_EQ(byCode(sql, second).count("S3"), 1u);
    {
        Transaction tx(sql, GetParam());
        upsertStudentsByCode(sql, first, {{"X1", "G", "H"}}, kNow);
    }  // rolled back
    {
        Transaction tx(sql, GetParam());
        const UpsertCounts counts =
            upsertStudentsByCode(sql, second, {{"S3", "Renamed", "F"}}, kNow);
        tx.commit();
        EXPECT_EQ(counts.added, 0);
        EXPECT_EQ(counts.updated, 1);
    }
    EXPECT_EQ(byCode(sql, first).count("X1"), 0u);
    const auto stored = byCode(sql, second);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.at("S3").first, "Renamed");
}

INSTANTIATE_TEST_SUITE_P(Db, StudentUpsert, ::testing::Values(Dialect::Sqlite, Dialect::Postgres),
                         [](const auto& info) {
                             return info.param == Dialect::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace sorvane::store
