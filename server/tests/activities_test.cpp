#include <gmock/gmock.h>

#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

class Activities : public ClassTest {
protected:
    void SetUp() override {
        ClassTest::SetUp();
        if (IsSkipped()) return;
        setUpClass({.students = {{"S001", "Ana"}, {"S002", "Bua"}}});
        ana = students[0];
        bua = students[1];
        setLocalClock("2025-03-05 08:10:00");
    }

    Fields listForm(long long activity, const std::vector<long long>& ids) {
        Fields f{{"subject_id", std::to_string(subject)}};
        for (auto& field : studentsField(ids)) f.push_back(field);
        f.push_back({"activity_id", std::to_string(activity)});
        return f;
    }

    Json call(const std::string& action, const Fields& fields) {
        Reply r = post(action, as(t, fields));
        EXPECT_EQ(r.status, 200) << action << ": " << r.body;
        return r.json();
    }

    Json check(long long activity) {
        return call("activitycheckgeneratescore", listForm(activity, {ana, bua}));
    }

    Fields rowForm(long long student, long long activity, Fields extra) {
        Fields f{{"subject_id", std::to_string(subject)},
                 {"student_id", std::to_string(student)},
                 {"activity_id", std::to_string(activity)}};
        f.insert(f.end(), extra.begin(), extra.end());
        return f;
    }

    Json history(long long student, long long activity) {
        return call("listhistoryactivity", rowForm(student, activity, {}));
    }

    Reply qaScore(long long student, const std::string& score) {
        return post("inputqascore", as(t, rowForm(student, 1, {{"score", score}})));
    }

    // (send, score) of each row, in order.
    static std::vector<std::pair<int, long long>> values(const Json& rows) {
        std::vector<std::pair<int, long long>> out;
        for (const auto& r : rows) {
            EXPECT_TRUE(r["send"].is_number_integer() && r["score"].is_number_integer()) << r;
            out.emplace_back(r["send"].get<int>(), r["score"].get<long long>());
        }
        return out;
    }

    long long ana = 0, bua = 0;
};

using Values = std::pair<int, long long>;

TEST_P(Activities, TheSeededActivitiesStartWithQuestionAndAnswer) {
    // The activity screen sends the token alone.
    Reply r = post("listactivity", tokenOnly(t));
    ASSERT_EQ(r.status, 200) << r.body;
    const Json list = r.json();
    ASSERT_EQ(list.size(), 4u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(list[i]["id"].is_number_integer());
        EXPECT_EQ(list[i]["id"], i + 1);
        EXPECT_FALSE(list[i]["name"].get<std::string>().empty());
    }
    EXPECT_EQ(list[0]["name"], "ຖາມ-ຕອບ");
    EXPECT_EQ(list[1]["name"], "ວຽກບ້ານ");
    EXPECT_EQ(post("listactivity", {{"tokenID", newToken()}}).status, 401);
}

TEST_P(Activities, ScoreListsBelongToSubjectActivityAndDay) {
    const long long stranger = addStudent(t, addClassRoom(t, "6B"), "X1");
    EXPECT_EQ(check(2), Json::array());
    const Json rows = call("activitygeneratescore", listForm(2, {ana, bua, stranger}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["student_id"], ana) << "an integer, like the student record's id";
    EXPECT_EQ(rows[1]["student_id"], bua);
    EXPECT_EQ(rows[0]["date"], "2025-03-05");
    EXPECT_THAT(values(rows), ElementsAre(Values{0, 0}, Values{0, 0}));
    EXPECT_EQ(check(3), Json::array()) << "another activity has its own list";

    ASSERT_EQ(
        post("editnotsendhomwork", as(t, rowForm(ana, 2, {{"send", "1"}, {"score", "1"}}))).status,
        200);
    const std::vector<std::pair<std::string, long long>> typed = {
        {"7", 7}, {"75", 75}, {"7", 7}, {"", 0}, {"9", 9}};
    for (const auto& [text, stored] : typed) {
        SCOPED_TRACE("typed '" + text + "'");
        ASSERT_EQ(post("editinpuscore", as(t, rowForm(ana, 2, {{"score", text}}))).status, 200);
        EXPECT_THAT(values(check(2)), ElementsAre(Values{1, stored}, Values{0, 0}));
    }
    // Generating again keeps what was entered.
    call("activitygeneratescore", listForm(2, {ana, bua}));
    EXPECT_THAT(values(check(2)), ElementsAre(Values{1, 9}, Values{0, 0}));

    setLocalClock("2025-03-06 13:00:00");
    EXPECT_EQ(check(2), Json::array());
    EXPECT_EQ(post("editinpuscore", as(t, rowForm(ana, 2, {{"score", "5"}}))).status, 404)
        << "no list today";
    call("activitygeneratescore", listForm(2, {ana, bua}));
    ASSERT_EQ(
        post("editnotsendhomwork", as(t, rowForm(ana, 2, {{"send", "1"}, {"score", "1"}}))).status,
        200);
    ASSERT_EQ(post("editinpuscore", as(t, rowForm(ana, 2, {{"score", "6"}}))).status, 200);
    ASSERT_EQ(
        post("editnotsendhomwork", as(t, rowForm(bua, 2, {{"send", "0"}, {"score", "0"}}))).status,
        200);

    const Json past = history(ana, 2);
    ASSERT_EQ(past.size(), 2u);
    EXPECT_EQ(past[0]["date"], "2025-03-05 08:10:00");
    EXPECT_EQ(past[1]["date"], "2025-03-06 13:00:00");
    EXPECT_THAT(values(past), ElementsAre(Values{1, 9}, Values{1, 6}));
    EXPECT_EQ(history(ana, 3), Json::array());

    // Removing takes today's list only.
    call("deletegeneratescore", listForm(2, {ana, bua}));
    EXPECT_EQ(check(2), Json::array());
    EXPECT_THAT(values(history(ana, 2)), ElementsAre(Values{1, 9}));
}

TEST_P(Activities, ScoreListRefusals) {
    call("activitygeneratescore", listForm(2, {ana, bua}));
    const Json before = check(2);
    const std::vector<std::tuple<const char*, std::string, Fields, int>> cases = {
        {"a score with letters", "editinpuscore", rowForm(ana, 2, {{"score", "7a"}}), 422},
        {"a negative score", "editinpuscore", rowForm(ana, 2, {{"score", "-3"}}), 422},
        {"a sent mark of 2", "editnotsendhomwork", rowForm(ana, 2, {{"send", "2"}, {"score", "2"}}),
         422},
        {"an unknown activity", "activitycheckgeneratescore", listForm(9, {ana}), 404},
        {"no activity", "activitygeneratescore", {{"subject_id", std::to_string(subject)}}, 422},
        {"a student of another class room", "editinpuscore",
         rowForm(addStudent(t, addClassRoom(t, "6B"), "X1"), 2, {{"score", "5"}}), 404},
    };
    for (const auto& [what, action, fields, status] : cases) {
        SCOPED_TRACE(what);
        Reply r = post(action, as(t, fields));
        EXPECT_EQ(r.status, status) << r.body;
        EXPECT_FALSE(r.error().empty());
    }
    const Teacher other = signUpAndLogIn("other");
    for (const std::string action :
         {"activitygeneratescore", "activitycheckgeneratescore", "deletegeneratescore"}) {
        SCOPED_TRACE(action);
        EXPECT_EQ(post(action, as(other, listForm(2, {ana}))).status, 404);
    }
    EXPECT_EQ(post("editinpuscore", as(other, rowForm(ana, 2, {{"score", "5"}}))).status, 404);
    EXPECT_EQ(check(2), before);
}

TEST_P(Activities, QuestionAndAnswerScoresAreSingleRecords) {
    Reply four = qaScore(ana, "4");
    ASSERT_EQ(four.status, 200) << four.body;
    const Json record = four.json();
    ASSERT_TRUE(record["id"].is_number_integer());
    EXPECT_EQ(record["student_id"], ana);
    ASSERT_TRUE(record["score"].is_string());
    EXPECT_EQ(record["score"], "4");

    // Retyping: the client deletes the earlier record, then stores the new text.
    setLocalClock("2025-03-05 08:11:00");
    const std::string id = std::to_string(record["id"].get<long long>());
    ASSERT_EQ(post("deleteqascore", as(t, {{"delete_id", id}})).status, 200);
    EXPECT_EQ(post("deleteqascore", as(t, {{"delete_id", id}})).status, 404) << "already deleted";
    Reply cleared = qaScore(ana, "");
    ASSERT_EQ(cleared.status, 200) << cleared.body;
    EXPECT_EQ(cleared.json()["score"], "");
    setLocalClock("2025-03-06 09:00:00");
    ASSERT_EQ(qaScore(ana, "7").status, 200);
    ASSERT_EQ(qaScore(bua, "3").status, 200);

    const Json past = history(ana, 1);
    ASSERT_EQ(past.size(), 2u);
    EXPECT_EQ(past[0]["date"], "2025-03-05 08:11:00");
    EXPECT_EQ(past[0]["score"], "");
    EXPECT_EQ(past[1]["date"], "2025-03-06 09:00:00");
    EXPECT_EQ(past[1]["score"], "7");
    for (const auto& row : past) EXPECT_EQ(row["send"], 1);

    EXPECT_EQ(qaScore(ana, "x").status, 422);
    EXPECT_EQ(post("inputqascore", as(t, rowForm(ana, 2, {{"score", "5"}}))).status, 422)
        << "answer scores belong to the question-and-answer activity";
    const Teacher other = signUpAndLogIn("other");
    const std::string bob = std::to_string(qaScore(bua, "1").json()["id"].get<long long>());
    EXPECT_EQ(post("deleteqascore", as(other, {{"delete_id", bob}})).status, 404);
    EXPECT_EQ(post("inputqascore", as(other, rowForm(ana, 1, {{"score", "5"}}))).status, 404);
    EXPECT_EQ(history(bua, 1).size(), 2u);
}

SORVANE_ON_EVERY_DATABASE(Activities);

}  // namespace
}  // namespace sorvane::test
