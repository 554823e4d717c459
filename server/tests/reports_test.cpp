#include <gmock/gmock.h>

#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

// A small worked example of the three sums, with the weights 5 (class room),
// 30 (activity) and 60 (exam) and four students: Ana, Bua, Chan (who joined
// on the second day) and Dao (who has no records at all).
class Reports : public ClassTest {
protected:
    void SetUp() override {
        ClassTest::SetUp();
        if (IsSkipped()) return;
        setUpClass(
            {.weights = {"5", "30", "60"},
             .students = {{"S001", "Ana"}, {"S002", "Bua"}, {"S003", "Chan"}, {"S004", "Dao"}}});
        ana = students[0];
        bua = students[1];
        chan = students[2];
        dao = students[3];
    }

    void ok(const std::string& action, const Fields& fields) {
        Reply r = post(action, as(t, fields));
        ASSERT_EQ(r.status, 200) << action << ": " << r.body;
    }

    Fields withStudents(long long subjectId, const std::vector<long long>& ids, Fields extra = {}) {
        Fields f{{"subject_id", std::to_string(subjectId)}};
        for (auto& field : studentsField(ids)) f.push_back(field);
        f.insert(f.end(), extra.begin(), extra.end());
        return f;
    }

    // One day's attendance list: everyone sent starts as come, then `absent` are marked.
    void attendanceDay(long long subjectId, const std::string& day,
                       const std::vector<long long>& sent, const std::vector<long long>& absent) {
        setLocalClock(day + " 08:00:00");
        ok("absentgeneratedate", withStudents(subjectId, sent));
        for (long long s : absent) {
            ok("editabsent", {{"subject_id", std::to_string(subjectId)},
                              {"student_id", std::to_string(s)},
                              {"absent", "0"}});
        }
    }

    void activityScore(long long activity, long long student, const std::string& score) {
        const Fields row{{"subject_id", std::to_string(subject)},
                         {"student_id", std::to_string(student)},
                         {"activity_id", std::to_string(activity)}};
        Fields sent = row;
        sent.push_back({"send", "1"});
        sent.push_back({"score", "1"});
        ok("editnotsendhomwork", sent);
        Fields typed = row;
        typed.push_back({"score", score});
        ok("editinpuscore", typed);
    }

    long long qaScore(long long subjectId, long long student, const std::string& score) {
        Reply r = post("inputqascore", as(t, {{"subject_id", std::to_string(subjectId)},
                                              {"student_id", std::to_string(student)},
                                              {"activity_id", "1"},
                                              {"score", score}}));
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json()["id"].get<long long>();
    }

    // The student, checked in with a new token, picks the right or a wrong answer.
    void answer(const std::string& studentCode, long long student, const std::string& examCode,
                long long exam, long long question, bool right) {
        const std::string token = newToken();
        ASSERT_EQ(post("checkexam",
                       {{"tokenID", token}, {"code_student", studentCode}, {"code_exam", examCode}})
                      .status,
                  200);
        const Json list = post("listquestion", as(t, {{"exam_id", std::to_string(exam)}})).json();
        std::string chosen;
        for (const auto& q : list) {
            if (q["id"] != std::to_string(question)) continue;
            for (const auto& a : q["answers"]) {
                if ((a["answer_true"] == "1") == right) chosen = a["id"].get<std::string>();
            }
        }
        ASSERT_FALSE(chosen.empty());
        Reply r = post("answerquestion", {{"tokenID", token},
                                          {"question_id", std::to_string(question)},
                                          {"answer_id", chosen},
                                          {"student_id", std::to_string(student)},
                                          {"count_question", "0"},
                                          {"exam_id", std::to_string(exam)}});
        ASSERT_EQ(r.status, 200) << r.body;
    }

    Json sums(const std::string& action, long long subjectId) {
        const long long stranger = addStudent(t, addClassRoom(t, "Other " + action), "X1");
        Reply r = post(action, as(t, withStudents(subjectId, {ana, bua, chan, dao, stranger})));
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json();
    }

    Json table(long long a, long long b, long long c, long long d) {
        return Json{{std::to_string(ana), a},
                    {std::to_string(bua), b},
                    {std::to_string(chan), c},
                    {std::to_string(dao), d}};
    }

    long long ana = 0, bua = 0, chan = 0, dao = 0;
};

// round(5 x days come / days with a row): Ana 2 of 3 -> 3, Bua 1 of 3 -> 2,
// Chan 1 of 2 -> 2.5 -> 3, Dao none -> 0. The list removed on day 4 does not count.
TEST_P(Reports, ClassRoomScoreCountsOnlyTheStudentsOwnDays) {
    attendanceDay(subject, "2025-03-03", {ana, bua}, {bua});
    attendanceDay(subject, "2025-03-04", {ana, bua, chan}, {bua, chan});
    attendanceDay(subject, "2025-03-05", {ana, bua, chan}, {ana});
    attendanceDay(subject, "2025-03-06", {ana, bua, chan}, {});
    ok("deleteabsentgeneratedate", withStudents(subject, {ana, bua, chan}));
    EXPECT_EQ(sums("sumscoreclassroom", subject), table(3, 2, 3, 0));
}

// min(30, every activity score and answer score added up): Ana 8 + 9 + 4 = 21
// (an empty answer score adds nothing, a deleted one is gone); Bua 25 + 10 -> 30.
TEST_P(Reports, ActivityScoreAddsUpToTheWeight) {
    setLocalClock("2025-03-05 10:00:00");
    for (long long activity : {2, 3, 4}) {
        ok("activitygeneratescore", withStudents(subject, {ana, bua, chan, dao},
                                                 {{"activity_id", std::to_string(activity)}}));
    }
    activityScore(2, ana, "8");
    activityScore(3, ana, "9");
    activityScore(2, bua, "25");
    activityScore(4, bua, "10");
    qaScore(subject, ana, "4");
    qaScore(subject, ana, "");
    ok("deleteqascore", {{"delete_id", std::to_string(qaScore(subject, ana, "9"))}});
    EXPECT_EQ(sums("sumscoreactivity", subject), table(21, 30, 0, 0));
}

// round(60 x right answers / questions of all the subject's exam rooms): five
// live questions; Ana 3 right -> 36, Bua 1 -> 12, Chan 0. A deleted question
// and a deleted exam room count neither as questions nor as right answers.
TEST_P(Reports, ExamScoreIsTheShareOfRightAnswersOverAllExams) {
    setLocalClock("2025-03-05 07:00:00");
    const long long first =
        createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:30", "FirstExam0");
    const long long q1 = createQuestion(t, first, "Q1", 1);
    const long long q2 = createQuestion(t, first, "Q2", 2);
    const long long q3 = createQuestion(t, first, "Q3", 3);
    const long long q4 = createQuestion(t, first, "Q4", 1);
    const long long second =
        createExam(t, subject, "2025-03-05 08:00", "2025-03-05 11:00", "SecondExam");
    const long long q5 = createQuestion(t, second, "Q5", 4);
    createQuestion(t, second, "Q6", 0);  // no right answer at all
    const long long gone =
        createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:30", "GoneExam00");
    const long long q7 = createQuestion(t, gone, "Q7", 2);

    setLocalClock("2025-03-05 08:30:00");
    answer("S001", ana, "FirstExam0", first, q1, true);
    answer("S001", ana, "FirstExam0", first, q2, true);
    answer("S001", ana, "FirstExam0", first, q3, false);
    answer("S001", ana, "FirstExam0", first, q4, true);
    answer("S001", ana, "SecondExam", second, q5, true);
    answer("S001", ana, "GoneExam00", gone, q7, true);
    answer("S002", bua, "FirstExam0", first, q1, true);
    answer("S002", bua, "FirstExam0", first, q2, false);
    answer("S003", chan, "FirstExam0", first, q1, false);
    ok("deletequestion", {{"question_id", std::to_string(q4)}});
    ok("deleteexam", {{"exam_id", std::to_string(gone)}});

    EXPECT_EQ(sums("sumscoreexam", subject), table(36, 12, 0, 0));
}

// Weights that are not whole numbers (stored before they were refused) count as 0;
// without exam rooms the exam score is 0 whatever the weight.
TEST_P(Reports, WeightsThatAreNotWholeNumbersCountAsZero) {
    const long long art = addSubject(t, classRoom, "Art");
    storeWeights(art, classRoom, "Art", {"ten", "3.5", "60"});
    attendanceDay(art, "2025-03-05", {ana, bua}, {bua});
    qaScore(art, ana, "4");
    EXPECT_EQ(sums("sumscoreclassroom", art), table(0, 0, 0, 0));
    EXPECT_EQ(sums("sumscoreactivity", art), table(0, 0, 0, 0));
    EXPECT_EQ(sums("sumscoreexam", art), table(0, 0, 0, 0));

    const Teacher other = signUpAndLogIn("other");
    for (const std::string action : {"sumscoreclassroom", "sumscoreactivity", "sumscoreexam"}) {
        SCOPED_TRACE(action);
        EXPECT_EQ(post(action, as(other, withStudents(art, {ana}))).status, 404);
        EXPECT_EQ(post(action, as(t, studentsField({ana}))).status, 422) << "no subject";
    }
}

SORVANE_ON_EVERY_DATABASE(Reports);

}  // namespace
}  // namespace sorvane::test
