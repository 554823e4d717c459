#include <functional>

#include <gmock/gmock.h>

#include "store/migrations.hpp"
#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

// One exam room of four questions (right answers A, B, C, D) and a fifth that
// is deleted after the students answered it. Ana checks in, answers all four
// right (changing her mind once) and the fifth; Bua checks in and answers one
// wrong; Chan never checks in; Dao checks in and answers nothing; Eka answers
// two right and is then deleted from the class room.
class ExamResults : public ClassTest {
protected:
    void SetUp() override {
        ClassTest::SetUp();
        if (IsSkipped()) return;
        setUpClass({.weights = {"10", "30", "60"},
                    .students = {{"S001", "Ana"},
                                 {"S002", "Bua"},
                                 {"S003", "Chan"},
                                 {"S004", "Dao"},
                                 {"S005", "Eka"}}});
        setLocalClock("2025-03-05 07:00:00");
        exam = createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:30", "ResultExam");
        for (int i = 1; i <= 5; ++i) {
            questions.push_back(createQuestion(t, exam, "Q" + std::to_string(i), i == 5 ? 1 : i));
        }
    }

    std::string checkIn(const std::string& code) { return checkInTo(code, "ResultExam"); }
    std::string checkInTo(const std::string& code, const std::string& examCode) {
        const std::string token = newToken();
        Reply r = post("checkexam",
                       {{"tokenID", token}, {"code_student", code}, {"code_exam", examCode}});
        EXPECT_EQ(r.status, 200) << r.body;
        return token;
    }

    // The id of the question's answer at `position` (1 = A).
    std::string answerId(long long question, int position) {
        return answerIn(exam, question, position);
    }
    std::string answerIn(long long examRoom, long long question, int position) {
        const Json list =
            post("listquestion", as(t, {{"exam_id", std::to_string(examRoom)}})).json();
        for (const auto& q : list) {
            if (q["id"] == std::to_string(question)) {
                return q["answers"][position - 1]["id"].get<std::string>();
            }
        }
        ADD_FAILURE() << "no question " << question;
        return "";
    }

    void choose(const std::string& token, long long student, long long question, int position) {
        Reply r = post("answerquestion", {{"tokenID", token},
                                          {"question_id", std::to_string(question)},
                                          {"answer_id", answerId(question, position)},
                                          {"student_id", std::to_string(student)},
                                          {"count_question", "0"},
                                          {"exam_id", std::to_string(exam)}});
        ASSERT_EQ(r.status, 200) << r.body;
    }

    // The student's stored choices, as the answering screen reads them back.
    std::size_t storedAnswers(const std::string& token, long long student) {
        Reply r = post("liststudentanswer",
                       {{"tokenID", token}, {"student_id", std::to_string(student)}});
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json().size();
    }

    Json ask(const std::string& action) {
        Reply r = post(action, as(t, {{"exam_id", std::to_string(exam)}}));
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json();
    }

    // The rows of a results or progress answer by student code.
    static std::map<std::string, Json> byCode(const Json& answer) {
        std::map<std::string, Json> out;
        for (const auto& s : answer["students"]) out[s["student_code"].get<std::string>()] = s;
        return out;
    }

    void sitTheExam() {
        const long long ana = students[0], bua = students[1], dao = students[3], eka = students[4];
        setLocalClock("2025-03-05 08:05:00");
        anaToken = checkIn("S001");
        buaToken = checkIn("S002");
        checkIn("S004");
        const std::string ekaToken = checkIn("S005");
        choose(anaToken, ana, questions[0], 1);
        choose(anaToken, ana, questions[1], 2);
        choose(anaToken, ana, questions[2], 1);  // wrong, changed below
        choose(anaToken, ana, questions[4], 1);
        choose(buaToken, bua, questions[0], 3);
        choose(ekaToken, eka, questions[0], 1);
        choose(ekaToken, eka, questions[1], 2);
        setLocalClock("2025-03-05 08:20:00");
        choose(anaToken, ana, questions[2], 3);
        choose(anaToken, ana, questions[3], 4);
        Reply gone = post("deletequestion", as(t, {{"question_id", std::to_string(questions[4])}}));
        ASSERT_EQ(gone.status, 200) << gone.body;
        Reply left = post("deletestudent", tokenOnly(t, {{"id", std::to_string(eka)}}));
        ASSERT_EQ(left.status, 200) << left.body;
        (void)dao;
    }

    long long exam = 0;
    std::vector<long long> questions;
    std::string anaToken, buaToken;
};

TEST_P(ExamResults, ProgressShowsWhoCheckedInAndHowFarEachGot) {
    Json before = ask("examprogress");
    EXPECT_EQ(before["question_count"], 5);
    ASSERT_EQ(before["students"].size(), 5u);
    for (const auto& s : before["students"]) {
        EXPECT_EQ(s["checked_in"], 0);
        EXPECT_EQ(s["answers"], 0);
        EXPECT_TRUE(s["last_answer_at"].is_null());
    }

    sitTheExam();
    const Json progress = ask("examprogress");
    EXPECT_EQ(progress["question_count"], 4);
    EXPECT_EQ(progress["server_time"], "2025-03-05 08:20:00");
    EXPECT_TRUE(progress["exam_id"].is_string());
    auto rows = byCode(progress);
    ASSERT_EQ(rows.size(), 4u) << "the deleted student is not listed";
    EXPECT_EQ(rows["S001"]["checked_in"], 1);
    EXPECT_EQ(rows["S001"]["checked_in_at"], "2025-03-05 08:05:00");
    EXPECT_EQ(rows["S001"]["answers"], 4) << "a changed answer counts once";
    EXPECT_EQ(rows["S001"]["last_answer_at"], "2025-03-05 08:20:00");
    EXPECT_EQ(rows["S002"]["answers"], 1);
    EXPECT_EQ(rows["S002"]["last_answer_at"], "2025-03-05 08:05:00");
    EXPECT_EQ(rows["S003"]["checked_in"], 0);
    EXPECT_TRUE(rows["S003"]["checked_in_at"].is_null());
    EXPECT_EQ(rows["S004"]["checked_in"], 1);
    EXPECT_EQ(rows["S004"]["answers"], 0);
    EXPECT_TRUE(rows["S004"]["last_answer_at"].is_null());
    EXPECT_TRUE(rows["S001"]["id"].is_number_integer());
    EXPECT_EQ(rows["S001"]["first_name"], "Ana");

    // Checking in again keeps the first time.
    setLocalClock("2025-03-05 08:25:00");
    checkIn("S001");
    EXPECT_EQ(byCode(ask("examprogress"))["S001"]["checked_in_at"], "2025-03-05 08:05:00");

    // The counts are the stored rows.
    EXPECT_EQ(storedAnswers(anaToken, students[0]), 4u);
    EXPECT_EQ(storedAnswers(buaToken, students[1]), 1u);
}

TEST_P(ExamResults, ResultsCountScoresAndChoicesOfTheLiveStudentsAndQuestions) {
    sitTheExam();
    const Json results = ask("examresults");
    EXPECT_EQ(results["question_count"], 4);
    EXPECT_EQ(results["score_max"], 60);
    auto rows = byCode(results);
    ASSERT_EQ(rows.size(), 4u);
    const struct {
        const char* code;
        int checkedIn, answers, correct, score;
    } expected[] = {
        {"S001", 1, 4, 4, 60}, {"S002", 1, 1, 0, 0}, {"S003", 0, 0, 0, 0}, {"S004", 1, 0, 0, 0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.code);
        EXPECT_EQ(rows[e.code]["checked_in"], e.checkedIn);
        EXPECT_EQ(rows[e.code]["answers"], e.answers);
        EXPECT_EQ(rows[e.code]["correct"], e.correct);
        EXPECT_EQ(rows[e.code]["score"], e.score);
    }
    // Newest student first, as the student list and the report number them.
    std::vector<std::string> order;
    for (const auto& s : results["students"]) order.push_back(s["student_code"]);
    EXPECT_THAT(order, ::testing::ElementsAre("S004", "S003", "S002", "S001"));

    const Json& qs = results["questions"];
    ASSERT_EQ(qs.size(), 4u) << "the deleted question is not listed";
    EXPECT_EQ(qs[0]["id"], std::to_string(questions[0]));
    EXPECT_EQ(qs[0]["question"], "Q1");
    // Q1: Ana chose A (right), Bua C; Eka's choice left with her.
    EXPECT_EQ(qs[0]["answers"], 2);
    EXPECT_EQ(qs[0]["correct"], 1);
    std::vector<long long> counts;
    for (const auto& c : qs[0]["choices"]) counts.push_back(c["count"].get<long long>());
    EXPECT_THAT(counts, ::testing::ElementsAre(1, 0, 1, 0));
    EXPECT_EQ(qs[0]["choices"][0]["answer"], "Q1 A");
    EXPECT_EQ(qs[0]["choices"][0]["answer_true"], 1);
    EXPECT_EQ(qs[0]["choices"][2]["answer_true"], 0);
    // Q3: Ana's first choice A was replaced by C.
    counts.clear();
    for (const auto& c : qs[2]["choices"]) counts.push_back(c["count"].get<long long>());
    EXPECT_THAT(counts, ::testing::ElementsAre(0, 0, 1, 0));

    // Every stored answer of a live student to a live question is counted once,
    // on the student's row and on the question's.
    long long byStudents = 0, byQuestions = 0;
    for (const auto& s : results["students"]) byStudents += s["answers"].get<long long>();
    for (const auto& q : qs) byQuestions += q["answers"].get<long long>();
    EXPECT_EQ(byStudents, 5);
    EXPECT_EQ(byQuestions, 5);
}

// The report's exam column is the sum of the exam rooms' scores, here over
// two exam rooms whose shares of the weight add up without rounding.
TEST_P(ExamResults, ReportExamSumIsTheSumOfTheScoresOfTheSubjectsExams) {
    const long long second =
        createExam(t, subject, "2025-03-05 08:00", "2025-03-05 11:00", "SecondExam");
    for (int i = 1; i <= 2; ++i) createQuestion(t, second, "R" + std::to_string(i), 1);
    sitTheExam();  // six live questions over the subject now
    const std::string token = newToken();
    ASSERT_EQ(post("checkexam",
                   {{"tokenID", token}, {"code_student", "S002"}, {"code_exam", "SecondExam"}})
                  .status,
              200);
    const Json second2 = post("listquestion", as(t, {{"exam_id", std::to_string(second)}})).json();
    for (const auto& q : second2) {
        Reply r = post("answerquestion", {{"tokenID", token},
                                          {"question_id", q["id"].get<std::string>()},
                                          {"answer_id", q["answers"][0]["id"].get<std::string>()},
                                          {"student_id", std::to_string(students[1])},
                                          {"count_question", "0"},
                                          {"exam_id", std::to_string(second)}});
        ASSERT_EQ(r.status, 200) << r.body;
    }

    std::map<std::string, long long> summed;
    for (long long id : {exam, second}) {
        Reply r = post("examresults", as(t, {{"exam_id", std::to_string(id)}}));
        ASSERT_EQ(r.status, 200) << r.body;
        const Json body = r.json();
        for (const auto& s : body["students"]) {
            summed[std::to_string(s["id"].get<long long>())] += s["score"].get<long long>();
        }
    }
    Fields f{{"subject_id", std::to_string(subject)}};
    for (auto& field : studentsField({students[0], students[1], students[2], students[3]})) {
        f.push_back(field);
    }
    Reply report = post("sumscoreexam", as(t, f));
    ASSERT_EQ(report.status, 200) << report.body;
    std::map<std::string, long long> reported;
    const Json reportedJson = report.json();
    for (const auto& [id, score] : reportedJson.items()) reported[id] = score.get<long long>();
    EXPECT_EQ(summed, reported);
    // 4 of 6 right for Ana gives 40, 2 of 6 for Bua 20.
    EXPECT_EQ(summed[std::to_string(students[0])], 40);
    EXPECT_EQ(summed[std::to_string(students[1])], 20);
}

// Teachers polling one exam room share a reading of it for two seconds of the
// server's clock; the access check is made for every request all the same.
TEST_P(ExamResults, ProgressIsReadAgainAfterTwoSeconds) {
    setLocalClock("2025-03-05 08:10:00");
    const std::string token = checkIn("S001");
    EXPECT_EQ(byCode(ask("examprogress"))["S001"]["answers"], 0);
    choose(token, students[0], questions[0], 1);
    EXPECT_EQ(byCode(ask("examprogress"))["S001"]["answers"], 0) << "the shared reading";
    EXPECT_EQ(byCode(ask("examresults"))["S001"]["answers"], 1) << "results are never shared";
    EXPECT_EQ(post("examprogress", as(signUpAndLogIn("other"), {{"exam_id", std::to_string(exam)}}))
                  .status,
              404);
    advanceClock(2);
    EXPECT_EQ(byCode(ask("examprogress"))["S001"]["answers"], 1);
}

// The progress counts are kept as answers are stored; each change of the
// answers, questions and students must show in the next reading.
TEST_P(ExamResults, ProgressCountsFollowChangedDeletedAndRestoredRecords) {
    const long long ana = students[0], bua = students[1];
    const std::string q = std::to_string(questions[1]), anaId = std::to_string(ana);
    const long long other =
        createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:30", "OtherExam1");
    const long long otherQuestion = createQuestion(t, other, "Elsewhere", 1);
    setLocalClock("2025-03-05 08:10:00");
    const std::string anaToken = checkIn("S001"), bua0 = checkIn("S002");
    choose(anaToken, ana, questions[0], 1);
    choose(anaToken, ana, questions[1], 1);
    choose(bua0, bua, questions[2], 2);
    const auto act = [&](const std::string& action, Fields fields) {
        Reply r = post(action, as(t, std::move(fields)));
        EXPECT_EQ(r.status, 200) << action << ": " << r.body;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        long long anaAnswers;  // -1: Ana not listed
        std::string anaLast;
        long long buaAnswers;
        long long questionCount;
    };
    const std::vector<Step> steps = {
        {"as answered", [] {}, 2, "2025-03-05 08:10:00", 1, 5},
        {"an answer changed",
         [&] {
             setLocalClock("2025-03-05 08:11:00");
             choose(anaToken, ana, questions[0], 2);
         },
         2, "2025-03-05 08:11:00", 1, 5},
        {"an answer in another exam room",
         [&] {
             Reply r = post("answerquestion", {{"tokenID", checkInTo("S001", "OtherExam1")},
                                               {"question_id", std::to_string(otherQuestion)},
                                               {"answer_id", answerIn(other, otherQuestion, 1)},
                                               {"student_id", anaId},
                                               {"exam_id", std::to_string(other)}});
             EXPECT_EQ(r.status, 200) << r.body;
         },
         2, "2025-03-05 08:11:00", 1, 5},
        {"a question nobody answered deleted",
         [&] {
             act("deletequestion", {{"question_id", std::to_string(questions[3])}});
         },
         2, "2025-03-05 08:11:00", 1, 4},
        {"an answered question deleted",
         [&] {
             act("deletequestion", {{"question_id", q}});
         },
         1, "2025-03-05 08:11:00", 1, 3},
        {"it restored",
         [&] {
             act("restore", {{"kind", "question"}, {"id", q}});
         },
         2, "2025-03-05 08:11:00", 1, 4},
        {"the student deleted",
         [&] {
             post("deletestudent", tokenOnly(t, {{"id", anaId}}));
         },
         -1, "", 1, 4},
        {"the student restored",
         [&] {
             act("restore", {{"kind", "student"}, {"id", anaId}});
         },
         2, "2025-03-05 08:11:00", 1, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        advanceClock(2);  // past the shared reading
        const Json progress = ask("examprogress");
        EXPECT_EQ(progress["question_count"], step.questionCount);
        auto rows = byCode(progress);
        if (step.anaAnswers < 0) {
            EXPECT_EQ(rows.count("S001"), 0u);
        } else {
            EXPECT_EQ(rows["S001"]["answers"], step.anaAnswers);
            EXPECT_EQ(rows["S001"]["last_answer_at"], step.anaLast);
        }
        EXPECT_EQ(rows["S002"]["answers"], step.buaAnswers);
        EXPECT_EQ(rows["S003"]["answers"], 0);
        // The results count from the answers themselves: both must agree.
        auto results = byCode(ask("examresults"));
        for (const std::string code : {"S001", "S002", "S003", "S004"}) {
            SCOPED_TRACE(code);
            EXPECT_EQ(rows[code]["answers"], results[code]["answers"]);
            EXPECT_EQ(rows[code]["last_answer_at"], results[code]["last_answer_at"]);
        }
    }
    EXPECT_EQ(byCode(post("examprogress", as(t, {{"exam_id", std::to_string(other)}}))
                         .json())["S001"]["answers"],
              1);
}

// A school's database from before the counts were kept: the upgrade counts the
// answers already stored.
TEST_P(ExamResults, TheUpgradeCountsTheAnswersAlreadyStored) {
    sitTheExam();
    Reply restored =
        post("restore", as(t, {{"kind", "question"}, {"id", std::to_string(questions[4])}}));
    ASSERT_EQ(restored.status, 200) << restored.body;
    {
        soci::session sql(app().database().pool());
        sql << "DROP TABLE exam_progress";
        if (app().database().dialect() == store::Dialect::Sqlite) {
            sql << "DROP TRIGGER student_answers_counted";
            sql << "DROP TRIGGER student_answers_changed";
        }
        sql << "DELETE FROM schema_version WHERE version >= 10";
        EXPECT_EQ(store::migrate(sql, app().database().dialect()), store::newestSchemaVersion());
    }
    advanceClock(2);
    auto rows = byCode(ask("examprogress"));
    EXPECT_EQ(rows["S001"]["answers"], 5);
    EXPECT_EQ(rows["S001"]["last_answer_at"], "2025-03-05 08:20:00");
    EXPECT_EQ(rows["S002"]["answers"], 1);
    EXPECT_EQ(rows["S004"]["answers"], 0);
    // And they are kept on from there.
    choose(buaToken, students[1], questions[1], 2);
    advanceClock(2);
    EXPECT_EQ(byCode(ask("examprogress"))["S002"]["answers"], 2);
}

TEST_P(ExamResults, AnotherTeachersExamIsNotFound) {
    const Teacher other = signUpAndLogIn("other");
    for (const std::string action : {"examprogress", "examresults"}) {
        SCOPED_TRACE(action);
        EXPECT_EQ(post(action, as(other, {{"exam_id", std::to_string(exam)}})).status, 404);
        EXPECT_EQ(post(action, as(t, {{"exam_id", "999999"}})).status, 404);
        EXPECT_EQ(post(action, as(t)).status, 422) << "no exam_id";
        EXPECT_EQ(post(action, as(t, {{"exam_id", std::to_string(exam)}})).status, 200);
        Reply deleted = post("deleteexam", as(t, {{"exam_id", std::to_string(exam)}}));
        ASSERT_EQ(deleted.status, 200);
        EXPECT_EQ(post(action, as(t, {{"exam_id", std::to_string(exam)}})).status, 404);
        ASSERT_EQ(
            post("restore", as(t, {{"kind", "examroom"}, {"id", std::to_string(exam)}})).status,
            200);
    }
}

SORVANE_ON_EVERY_DATABASE(ExamResults);

}  // namespace
}  // namespace sorvane::test
