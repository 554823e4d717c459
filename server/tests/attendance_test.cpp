#include <gmock/gmock.h>

#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

class Attendance : public ClassTest {
protected:
    void SetUp() override {
        ClassTest::SetUp();
        if (IsSkipped()) return;
        setUpClass({.students = {{"S001", "Ana"}, {"S002", "Bua"}}});
        ana = students[0];
        bua = students[1];
        setLocalClock("2025-03-05 08:10:00");
    }

    Fields listForm(const std::vector<long long>& ids) {
        Fields f{{"subject_id", std::to_string(subject)}};
        for (auto& field : studentsField(ids)) f.push_back(field);
        return f;
    }

    Json call(const std::string& action, const Fields& fields) {
        Reply r = post(action, as(t, fields));
        EXPECT_EQ(r.status, 200) << action << ": " << r.body;
        return r.json();
    }

    Json today() { return call("absentcheckgeneratedate", listForm({ana, bua})); }

    Reply mark(const char* action, const char* field, long long student, int value) {
        return post(action, as(t, {{"subject_id", std::to_string(subject)},
                                   {"student_id", std::to_string(student)},
                                   {field, std::to_string(value)}}));
    }

    Json history(long long student) {
        return call("listhistoryabsent", {{"subject_id", std::to_string(subject)},
                                          {"student_id", std::to_string(student)}});
    }

    // (date, absent, reason) of each row, in order.
    static std::vector<std::tuple<std::string, int, int>> marks(const Json& rows) {
        std::vector<std::tuple<std::string, int, int>> out;
        for (const auto& r : rows) {
            EXPECT_TRUE(r["absent"].is_number_integer() && r["reason"].is_number_integer()) << r;
            out.emplace_back(r["date"].get<std::string>(), r["absent"].get<int>(),
                             r["reason"].get<int>());
        }
        return out;
    }

    long long ana = 0, bua = 0;
};

using ::testing::ElementsAre;
using Mark = std::tuple<std::string, int, int>;

TEST_P(Attendance, ListsBelongToTheServersDayAndKeepTheirHistory) {
    // Another class room's student and a nonsense id are not added.
    const long long stranger = addStudent(t, addClassRoom(t, "6B"), "X1");
    Fields generate = listForm({ana, bua, stranger});
    generate.push_back({"students[3][id]", "abc"});
    generate.push_back({"students[3][first_name]", "Nobody"});
    EXPECT_EQ(today(), Json::array()) << "no list yet";
    const Json rows = call("absentgeneratedate", generate);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows) {
        EXPECT_TRUE(r["student_id"].is_number_integer());
        EXPECT_TRUE(r["id"].is_number_integer());
    }
    EXPECT_EQ(rows[0]["student_id"], ana);
    EXPECT_EQ(rows[1]["student_id"], bua);
    EXPECT_THAT(marks(rows), ElementsAre(Mark{"2025-03-05", 1, 0}, Mark{"2025-03-05", 1, 0}));

    ASSERT_EQ(mark("editabsent", "absent", ana, 0).status, 200);
    ASSERT_EQ(mark("editabsentreason", "reason", ana, 1).status, 200);
    // Generating again the same day keeps the marks.
    EXPECT_EQ(call("absentgeneratedate", generate), today());
    EXPECT_THAT(marks(today()), ElementsAre(Mark{"2025-03-05", 0, 1}, Mark{"2025-03-05", 1, 0}));

    // The next day starts without a list; the first day's stays in the history.
    setLocalClock("2025-03-06 07:55:00");
    EXPECT_EQ(today(), Json::array());
    EXPECT_EQ(mark("editabsent", "absent", bua, 0).status, 404) << "no list today";
    call("absentgeneratedate", listForm({ana, bua}));
    ASSERT_EQ(mark("editabsent", "absent", bua, 0).status, 200);
    EXPECT_THAT(marks(today()), ElementsAre(Mark{"2025-03-06", 1, 0}, Mark{"2025-03-06", 0, 0}));

    EXPECT_THAT(marks(history(ana)),
                ElementsAre(Mark{"2025-03-05", 0, 1}, Mark{"2025-03-06", 1, 0}));
    EXPECT_THAT(marks(history(bua)),
                ElementsAre(Mark{"2025-03-05", 1, 0}, Mark{"2025-03-06", 0, 0}));
}

TEST_P(Attendance, MarkingComeOrNotComeClearsTheReason) {
    call("absentgeneratedate", listForm({ana}));
    ASSERT_EQ(mark("editabsent", "absent", ana, 0).status, 200);
    ASSERT_EQ(mark("editabsentreason", "reason", ana, 1).status, 200);
    ASSERT_EQ(mark("editabsent", "absent", ana, 1).status, 200);
    ASSERT_EQ(mark("editabsent", "absent", ana, 0).status, 200);
    EXPECT_THAT(marks(today()), ElementsAre(Mark{"2025-03-05", 0, 0}));
}

TEST_P(Attendance, RemovingTakesOnlyTodaysList) {
    call("absentgeneratedate", listForm({ana, bua}));
    setLocalClock("2025-03-06 09:00:00");
    call("absentgeneratedate", listForm({ana, bua}));
    ASSERT_EQ(mark("editabsent", "absent", ana, 0).status, 200);

    call("deleteabsentgeneratedate", listForm({ana, bua}));
    EXPECT_EQ(today(), Json::array());
    EXPECT_THAT(marks(history(ana)), ElementsAre(Mark{"2025-03-05", 1, 0}));

    // A new list for the day starts over.
    call("absentgeneratedate", listForm({ana, bua}));
    EXPECT_THAT(marks(today()), ElementsAre(Mark{"2025-03-06", 1, 0}, Mark{"2025-03-06", 1, 0}));
}

TEST_P(Attendance, RefusalsChangeNothing) {
    call("absentgeneratedate", listForm({ana, bua}));
    const long long stranger = addStudent(t, addClassRoom(t, "6B"), "X1");
    const Teacher other = signUpAndLogIn("other");
    const std::string s = std::to_string(subject), a = std::to_string(ana);
    const std::vector<std::tuple<const char*, std::string, Fields, int, bool>> cases = {
        {"a mark other than 0 or 1",
         "editabsent",
         {{"subject_id", s}, {"student_id", a}, {"absent", "2"}},
         422,
         true},
        {"a reason other than 0 or 1",
         "editabsentreason",
         {{"subject_id", s}, {"student_id", a}, {"reason", "yes"}},
         422,
         true},
        {"a student of another class room",
         "editabsent",
         {{"subject_id", s}, {"student_id", std::to_string(stranger)}, {"absent", "0"}},
         404,
         true},
        {"no subject", "absentcheckgeneratedate", {}, 422, true},
        {"another teacher's subject", "absentgeneratedate", listForm({ana}), 404, false},
        {"another teacher's subject", "deleteabsentgeneratedate", listForm({ana}), 404, false},
        {"another teacher's subject",
         "editabsent",
         {{"subject_id", s}, {"student_id", a}, {"absent", "0"}},
         404,
         false},
        {"another teacher's subject",
         "listhistoryabsent",
         {{"subject_id", s}, {"student_id", a}},
         404,
         false},
    };
    const Json before = today();
    for (const auto& [what, action, fields, status, asOwner] : cases) {
        SCOPED_TRACE(std::string(what) + ": " + action);
        Reply r = post(action, as(asOwner ? t : other, fields));
        EXPECT_EQ(r.status, status) << r.body;
        EXPECT_FALSE(r.error().empty());
    }
    EXPECT_EQ(today(), before);
}

SORVANE_ON_EVERY_DATABASE(Attendance);

}  // namespace
}  // namespace sorvane::test
