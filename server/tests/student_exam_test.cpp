#include <dirent.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

#include "auth/tokens.hpp"
#include "http/response.hpp"
#include "local_time.hpp"
#include "support/api_test.hpp"
#include "support/durable_vfs.hpp"

namespace sorvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// A class of three students, an exam room from 08:00 to 09:30 with three
// questions, and the server's clock in the middle of it.
class StudentExam : public ClassTest {
protected:
    void SetUp() override {
        ClassTest::SetUp();
        if (IsSkipped()) return;
        setUpClass({.students = {
                        {"S001", "Ana", "Kham"}, {"S002", "Bua", "Vong"}, {"S003", "Chan", "Sy"}}});
        setLocalClock("2025-03-05 07:00:00");
        exam = createExam(t, subject, kStart, kEnd, "ExamCode01");
        for (int i = 1; i <= 3; ++i)
            questions.push_back(createQuestion(t, exam, "Q" + std::to_string(i), i));
        setLocalClock("2025-03-05 08:30:00");
        teacherQuestions = post("listquestion", as(t, {{"exam_id", std::to_string(exam)}})).json();
    }

    // A fresh token checked in for the student code.
    std::string seat(const std::string& studentCode, const std::string& examCode = "ExamCode01") {
        const std::string token = newToken();
        Reply r =
            post("checkexam",
                 {{"tokenID", token}, {"code_student", studentCode}, {"code_exam", examCode}});
        EXPECT_EQ(r.status, 200) << r.body;
        return token;
    }

    // The answer ids of a question, A to D, from the teacher's list.
    std::vector<std::string> answersOf(long long question) {
        for (const auto& q : teacherQuestions) {
            if (q["id"] == std::to_string(question)) {
                std::vector<std::string> out;
                for (const auto& a : q["answers"]) out.push_back(a["id"].get<std::string>());
                return out;
            }
        }
        ADD_FAILURE() << "no question " << question;
        return {"0", "0", "0", "0"};
    }

    Reply answer(const std::string& token, long long student, long long question,
                 const std::string& answerId, long long examId = 0) {
        return post("answerquestion", {{"tokenID", token},
                                       {"question_id", std::to_string(question)},
                                       {"answer_id", answerId},
                                       {"student_id", std::to_string(student)},
                                       {"count_question", "3"},
                                       {"exam_id", std::to_string(examId ? examId : exam)}});
    }

    Reply earlierAnswers(const std::string& token, long long student) {
        return post("liststudentanswer", {{"tokenID", token},
                                          {"question[0][id]", std::to_string(questions[0])},
                                          {"question[0][question]", "Q1"},
                                          {"student_id", std::to_string(student)}});
    }

    long long storedRows(long long student, long long question) {
        soci::session sql(app().database().pool());
        long long n = 0;
        sql << "SELECT COUNT(*) FROM student_answers WHERE student_id = :s AND question_id = :q",
            soci::use(student), soci::use(question), soci::into(n);
        return n;
    }

    static constexpr const char* kStart = "2025-03-05 08:00";
    static constexpr const char* kEnd = "2025-03-05 09:30";
    long long exam = 0;
    std::vector<long long> questions;
    Json teacherQuestions;
};

TEST(HttpDate, IsTheImfFixdateOfRfc9110) {
    EXPECT_EQ(http::httpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(http::httpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(http::httpDate(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
}

// The client sets the exam's countdown by the server's clock, which it reads from the
// Date of any answer: refusals and pictures included.
TEST_P(StudentExam, EveryAnswerCarriesTheServersDate) {
    setLocalClock("2025-03-05 08:31:07");
    const std::time_t at = static_cast<std::time_t>(*parseLocalDateTime("2025-03-05 08:31:07"));
    std::tm tm{};
    gmtime_r(&at, &tm);
    char expected[64];
    std::strftime(expected, sizeof expected, "%a, %d %b %Y %H:%M:%S GMT", &tm);

    const std::string token = seat("S001");
    const std::vector<Reply> replies{
        get("/index.php?r=api/apitoken"),
        post("checkexam",
             {{"tokenID", token}, {"code_student", "S001"}, {"code_exam", "ExamCode01"}}),
        post("studentexam", {{"tokenID", token}, {"exam_id", std::to_string(exam)}}),
        answer(token, students[0], questions[0], answersOf(questions[0])[1]),
        earlierAnswers(token, students[0]),
        answer(token, students[1], questions[0], answersOf(questions[0])[1]),  // 403
        post("nosuchaction", {}),                                              // 404
        get("/files/missing.png"),
        get("/health"),
    };
    ASSERT_EQ(replies[3].status, 200) << replies[3].body;
    ASSERT_EQ(replies[5].status, 403);
    for (const Reply& r : replies)
        EXPECT_EQ(r.header("date"), expected) << r.status << " " << r.body;
}

TEST_P(StudentExam, CheckExamAnswersTheExamAndTheStudent) {
    const std::string token = newToken();
    // Codes come as typed, blanks around them included.
    Reply r = post("checkexam",
                   {{"tokenID", token}, {"code_student", " S002 "}, {"code_exam", "ExamCode01 "}});
    ASSERT_EQ(r.status, 200) << r.body;
    const Json body = r.json();
    ASSERT_EQ(body.size(), 2u);
    const Json& e = body["exam"];
    EXPECT_EQ(e["id"], std::to_string(exam));
    EXPECT_EQ(e["start_time"], "2025-03-05 08:00:00");
    EXPECT_EQ(e["end_time"], "2025-03-05 09:30:00");
    EXPECT_EQ(e["subject"]["id"], std::to_string(subject));
    EXPECT_EQ(e["subject"]["title"], "Maths");
    const Json& s = body["student"];
    ASSERT_TRUE(s["id"].is_number_integer());
    EXPECT_EQ(s, Json({{"id", students[1]},
                       {"student_code", "S002"},
                       {"first_name", "Bua"},
                       {"last_name", "Vong"}}));
}

TEST_P(StudentExam, CheckExamWithoutAMatchAnswers404AndBindsNothing) {
    const long long otherRoom = addClassRoom(t, "6B");
    addStudent(t, otherRoom, "S900");
    const long long gone = createExam(t, subject, kStart, kEnd, "GoneExam00");
    ASSERT_EQ(post("deleteexam", as(t, {{"exam_id", std::to_string(gone)}})).status, 200);
    const std::vector<std::tuple<const char*, std::string, std::string, int>> cases = {
        {"an unknown exam code", "S001", "NoSuchCode", 404},
        {"an exam code in another letter case", "S001", "examcode01", 404},
        {"a student of another class room", "S900", "ExamCode01", 404},
        {"an unknown student code", "S999", "ExamCode01", 404},
        {"a deleted exam room", "S001", "GoneExam00", 404},
        {"no student code", "", "ExamCode01", 422},
    };
    for (const auto& [what, studentCode, examCode, status] : cases) {
        SCOPED_TRACE(what);
        const std::string token = newToken();
        Reply r =
            post("checkexam",
                 {{"tokenID", token}, {"code_student", studentCode}, {"code_exam", examCode}});
        EXPECT_EQ(r.status, status) << r.body;
        EXPECT_FALSE(r.error().empty());
        EXPECT_EQ(
            post("studentexam", {{"tokenID", token}, {"exam_id", std::to_string(exam)}}).status,
            401);
    }
    EXPECT_EQ(post("checkexam", {{"code_student", "S001"}, {"code_exam", "ExamCode01"}}).status,
              401);
}

TEST_P(StudentExam, NothingAStudentCanFetchGivesTheKeyAway) {
    const std::string token = newToken();
    std::vector<Reply> replies;
    replies.push_back(post(
        "checkexam", {{"tokenID", token}, {"code_student", "S001"}, {"code_exam", "ExamCode01"}}));
    Reply list = post("studentexam", {{"tokenID", token},
                                      {"exam_id", std::to_string(exam)},
                                      {"subject_id", std::to_string(subject)}});
    replies.push_back(list);
    replies.push_back(answer(token, students[0], questions[0], answersOf(questions[0])[0]));
    replies.push_back(earlierAnswers(token, students[0]));
    for (const Reply& r : replies) {
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_THAT(r.body, Not(HasSubstr("answer_true")));
        EXPECT_THAT(r.body, Not(HasSubstr("correct")));
    }

    // Exactly the keys the answering screen reads, in the teacher's order.
    const Json qs = list.json();
    ASSERT_EQ(qs.size(), 3u);
    for (std::size_t i = 0; i < qs.size(); ++i) {
        SCOPED_TRACE(i);
        const Json& q = qs[i];
        EXPECT_EQ(q.size(), 3u) << q;
        EXPECT_EQ(q["id"], std::to_string(questions[i]));
        EXPECT_EQ(q["question"], "Q" + std::to_string(i + 1));
        ASSERT_EQ(q["answers"].size(), 4u);
        const std::vector<std::string> ids = answersOf(questions[i]);
        for (std::size_t a = 0; a < 4; ++a) {
            EXPECT_EQ(q["answers"][a],
                      Json({{"id", ids[a]},
                            {"answer", q["question"].get<std::string>() + " " + "ABCD"[a]}}));
        }
    }
}

TEST_P(StudentExam, TheStudentTokenReachesOnlyItsStudentAndExam) {
    const std::string token = seat("S001");
    const long long otherExam = createExam(t, subject, kStart, kEnd, "OtherExam0");
    const long long otherQuestion = createQuestion(t, otherExam, "Elsewhere", 1);
    const std::string someAnswer = answersOf(questions[0])[0];
    const std::string neverChecked = newToken();

    struct Case {
        const char* what;
        std::string action;
        Fields fields;
        int status;
    };
    const std::string e = std::to_string(exam), s0 = std::to_string(students[0]),
                      s1 = std::to_string(students[1]), q0 = std::to_string(questions[0]);
    const std::vector<Case> cases = {
        {"questions of another exam",
         "studentexam",
         {{"tokenID", token}, {"exam_id", std::to_string(otherExam)}},
         403},
        {"questions under another subject",
         "studentexam",
         {{"tokenID", token}, {"exam_id", e}, {"subject_id", std::to_string(subject + 1)}},
         403},
        {"questions with a token never checked",
         "studentexam",
         {{"tokenID", neverChecked}, {"exam_id", e}},
         401},
        {"questions with a teacher's token",
         "studentexam",
         {{"tokenID", t.token}, {"exam_id", e}},
         401},
        {"another student's answers",
         "liststudentanswer",
         {{"tokenID", token}, {"student_id", s1}},
         403},
        {"answers with a token never checked",
         "liststudentanswer",
         {{"tokenID", neverChecked}, {"student_id", s0}},
         401},
        {"answering for another student",
         "answerquestion",
         {{"tokenID", token},
          {"question_id", q0},
          {"answer_id", someAnswer},
          {"student_id", s1},
          {"exam_id", e}},
         403},
        {"answering in another exam",
         "answerquestion",
         {{"tokenID", token},
          {"question_id", std::to_string(otherQuestion)},
          {"answer_id", someAnswer},
          {"student_id", s0},
          {"exam_id", std::to_string(otherExam)}},
         403},
        {"a question of another exam",
         "answerquestion",
         {{"tokenID", token},
          {"question_id", std::to_string(otherQuestion)},
          {"answer_id", someAnswer},
          {"student_id", s0},
          {"exam_id", e}},
         404},
        {"an answer of another question",
         "answerquestion",
         {{"tokenID", token},
          {"question_id", std::to_string(questions[1])},
          {"answer_id", someAnswer},
          {"student_id", s0},
          {"exam_id", e}},
         404},
        {"answering with no token",
         "answerquestion",
         {{"question_id", q0}, {"answer_id", someAnswer}, {"student_id", s0}, {"exam_id", e}},
         401},
        {"a teacher action", "listclassroom", {{"tokenID", token}}, 401},
        {"a teacher action naming the student's id",
         "liststudent",
         {{"tokenID", token}, {"class_room_id", std::to_string(classRoom)}},
         401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = post(c.action, c.fields);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_FALSE(r.error().empty());
    }
    EXPECT_EQ(earlierAnswers(token, students[0]).json(), Json::object()) << "nothing was stored";
    EXPECT_EQ(storedRows(students[1], questions[0]), 0);
}

TEST_P(StudentExam, ANewChoiceReplacesTheOldOneAndSurvivesAQuestionEdit) {
    const std::string token = seat("S001");
    const std::vector<std::string> q1 = answersOf(questions[0]), q3 = answersOf(questions[2]);
    ASSERT_EQ(answer(token, students[0], questions[0], q1[0]).status, 200);
    ASSERT_EQ(answer(token, students[0], questions[2], q3[3]).status, 200);
    Reply changed = answer(token, students[0], questions[0], q1[2]);
    ASSERT_EQ(changed.status, 200) << changed.body;

    const Json expected = {{std::to_string(questions[0]), q1[2]},
                           {std::to_string(questions[2]), q3[3]}};
    EXPECT_EQ(earlierAnswers(token, students[0]).json(), expected);
    EXPECT_EQ(storedRows(students[0], questions[0]), 1);

    // The teacher rewrites the question; the choice still points at its answer.
    ASSERT_EQ(post("editquestion", as(t, {{"exam_id", std::to_string(exam)},
                                          {"question", "Q1 again"},
                                          {"answer1", "w"},
                                          {"answer2", "x"},
                                          {"answer3", "y"},
                                          {"answer4", "z"},
                                          {"answer_correct", "3"},
                                          {"question_id", std::to_string(questions[0])}}))
                  .status,
              200);
    EXPECT_EQ(earlierAnswers(token, students[0]).json(), expected);
    EXPECT_EQ(earlierAnswers(seat("S002"), students[1]).json(), Json::object());

    // A deleted question's choice is no longer listed.
    ASSERT_EQ(post("deletequestion", as(t, {{"question_id", std::to_string(questions[2])}})).status,
              200);
    EXPECT_EQ(earlierAnswers(token, students[0]).json(),
              Json({{std::to_string(questions[0]), q1[2]}}));
}

TEST_P(StudentExam, AnswersAreTakenOnlyWhileTheExamIsOpen) {
    const std::string token = seat("S001");
    const std::vector<std::string> ids = answersOf(questions[0]);
    const std::vector<std::tuple<std::string, int>> cases = {
        {"2025-03-05 07:59:59", 409},                                // one second before the start
        {"2025-03-05 08:00:00", 200}, {"2025-03-05 09:30:00", 200},  // the last second
        {"2025-03-05 09:30:01", 409},                                // one second after the end
        {"2025-03-05 11:00:00", 409},
    };
    int choice = 0;
    for (const auto& [clock, status] : cases) {
        SCOPED_TRACE(clock);
        setLocalClock(clock);
        const Json before = earlierAnswers(token, students[0]).json();
        const std::string id = ids[choice++ % 4];
        Reply r = answer(token, students[0], questions[0], id);
        EXPECT_EQ(r.status, status) << r.body;
        const Json after = earlierAnswers(token, students[0]).json();
        if (status == 200) {
            EXPECT_EQ(after, Json({{std::to_string(questions[0]), id}}));
        } else {
            EXPECT_FALSE(r.error().empty());
            EXPECT_EQ(after, before) << "a refused answer stores nothing";
        }
    }
}

// The students' answers are checked against what the server last read of their
// exam room; each change a teacher makes while they sit it must be seen by the
// next answer.
TEST_P(StudentExam, AnswersFollowTheTeachersChangesDuringTheExam) {
    const std::string token = seat("S001");
    const Fields fetch{{"tokenID", token}, {"exam_id", std::to_string(exam)}};
    ASSERT_EQ(post("studentexam", fetch).status, 200);
    const std::vector<std::string> ids = answersOf(questions[0]);
    const auto editTimes = [&](const std::string& start, const std::string& end) {
        return post("editexam", as(t, {{"exam_id", std::to_string(exam)},
                                       {"subject_id", std::to_string(subject)},
                                       {"start_date", start},
                                       {"end_date", end},
                                       {"url_answer", "ExamCode01"},
                                       {"time_answer", "90"}}));
    };
    const auto act = [&](const std::string& action, Fields fields) {
        return post(action, as(t, std::move(fields)));
    };
    const std::string e = std::to_string(exam), q0 = std::to_string(questions[0]);
    struct Step {
        const char* what;
        std::function<Reply()> change;
        int status;
        std::string code;
    };
    const std::vector<Step> steps = {
        {"nothing changed", nullptr, 200, ""},
        {"the end moved before now", [&] { return editTimes(kStart, "2025-03-05 08:20"); }, 409,
         "exam_over"},
        {"the end moved back", [&] { return editTimes(kStart, kEnd); }, 200, ""},
        {"the start moved after now", [&] { return editTimes("2025-03-05 08:45", kEnd); }, 409,
         "exam_not_started"},
        {"the start moved back, written as the screen sends it",
         [&] { return editTimes("2025-03-05T08:00", kEnd); }, 200, ""},
        {"the question deleted",
         [&] {
             return act("deletequestion", {{"question_id", q0}});
         },
         404, ""},
        {"the question restored",
         [&] {
             return act("restore", {{"kind", "question"}, {"id", q0}});
         },
         200, ""},
        {"the exam room deleted",
         [&] {
             return act("deleteexam", {{"exam_id", e}});
         },
         401, ""},
        {"the exam room restored",
         [&] {
             return act("restore", {{"kind", "examroom"}, {"id", e}});
         },
         200, ""},
        {"a minute and more later, the token written again",
         [&] {
             advanceClock(90);
             return Reply{200, {}, {}, {}};
         },
         200, ""},
    };
    int choice = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.change) {
            Reply changed = step.change();
            ASSERT_EQ(changed.status, 200) << changed.body;
        }
        const Json before = earlierAnswers(token, students[0]).json();
        const std::string id = ids[choice++ % 4];
        Reply r = answer(token, students[0], questions[0], id);
        EXPECT_EQ(r.status, step.status) << r.body;
        if (!step.code.empty()) {
            EXPECT_EQ(r.json()["code"], step.code) << r.body;
        }
        const Json after = earlierAnswers(token, students[0]).json();
        if (step.status == 200) {
            EXPECT_EQ(after, Json({{q0, id}}));
        } else if (step.status != 401) {
            EXPECT_EQ(after, before) << "a refused answer stores nothing";
        }
    }
    EXPECT_EQ(storedRows(students[0], questions[0]), 1);
}

TEST_P(StudentExam, QuestionsAreHiddenUntilShortlyBeforeTheStart) {
    setLocalClock("2025-03-05 06:00:00");  // two hours before
    const std::string token = seat("S001");
    const Fields fetch{{"tokenID", token},
                       {"exam_id", std::to_string(exam)},
                       {"subject_id", std::to_string(subject)}};
    const std::vector<std::tuple<std::string, int>> cases = {
        {"2025-03-05 06:00:00", 409},
        {"2025-03-05 07:57:59", 409},  // one second more than two minutes ahead
        {"2025-03-05 07:58:00", 200},
        {"2025-03-05 09:45:00", 200},  // after the end the list still loads; answers do not
    };
    for (const auto& [clock, status] : cases) {
        SCOPED_TRACE(clock);
        setLocalClock(clock);
        Reply r = post("studentexam", fetch);
        EXPECT_EQ(r.status, status) << r.body;
        if (status == 200)
            EXPECT_EQ(r.json().size(), 3u);
        else
            EXPECT_THAT(r.body, Not(HasSubstr("Q1")));
    }
}

TEST_P(StudentExam, RacingChoicesForOneQuestionLeaveOneRow) {
    const std::string token = seat("S001");
    const std::vector<std::string> ids = answersOf(questions[0]);
    constexpr int kThreads = 16;
    std::vector<int> statuses(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back(
            [&, i] { statuses[i] = answer(token, students[0], questions[0], ids[i % 4]).status; });
    }
    for (auto& th : threads) th.join();
    for (int status : statuses) EXPECT_EQ(status, 200);
    EXPECT_EQ(storedRows(students[0], questions[0]), 1);
    const Json stored = earlierAnswers(token, students[0]).json();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_THAT(ids, ::testing::Contains(stored[std::to_string(questions[0])]));
}

TEST_P(StudentExam, EveryAcknowledgedAnswerOfManyStudentsIsStored) {
    constexpr int kStudents = 12;
    std::vector<std::pair<long long, std::string>> seated;
    for (int i = 0; i < kStudents; ++i) {
        const std::string code = "M" + std::to_string(100 + i);
        const long long id = addStudent(t, classRoom, code);
        seated.emplace_back(id, seat(code));
    }
    // Each student picks answer (i + q) % 4 of question q, all at once.
    std::vector<std::vector<int>> statuses(kStudents, std::vector<int>(3));
    std::vector<std::vector<std::string>> answerIds;
    for (long long q : questions) answerIds.push_back(answersOf(q));
    std::vector<std::thread> threads;
    for (int i = 0; i < kStudents; ++i) {
        threads.emplace_back([&, i] {
            for (int q = 0; q < 3; ++q) {
                statuses[i][q] = answer(seated[i].second, seated[i].first, questions[q],
                                        answerIds[q][(i + q) % 4])
                                     .status;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int i = 0; i < kStudents; ++i) {
        SCOPED_TRACE(i);
        const Json stored = earlierAnswers(seated[i].second, seated[i].first).json();
        Json expected = Json::object();
        for (int q = 0; q < 3; ++q) {
            EXPECT_EQ(statuses[i][q], 200);
            if (statuses[i][q] == 200) {
                expected[std::to_string(questions[q])] = answerIds[q][(i + q) % 4];
            }
        }
        EXPECT_EQ(stored, expected);
    }
}

// A sitting student's token is kept alive by its use, written at most once a minute.
TEST_P(StudentExam, UseKeepsASeatAliveWrittenOnceAMinute) {
    const std::string token = seat("S001");
    const auto lastUsed = [&] {
        soci::session sql(app().database().pool());
        long long at = 0;
        std::string hash = auth::tokenHash(token);
        sql << "SELECT last_used_at FROM api_tokens WHERE token_hash = :h", soci::use(hash),
            soci::into(at);
        return at;
    };
    const long long checkedIn = lastUsed();
    ASSERT_EQ(checkedIn, *parseLocalDateTime("2025-03-05 08:30:00"));
    const struct {
        const char* clock;
        const char* lastUsed;
    } cases[] = {
        {"2025-03-05 08:30:59", "2025-03-05 08:30:00"},  // within the minute: not written
        {"2025-03-05 08:31:00", "2025-03-05 08:31:00"},
        {"2025-03-05 08:31:30", "2025-03-05 08:31:00"},
        {"2025-03-05 08:45:10", "2025-03-05 08:45:10"},
    };
    for (const auto& c : cases) {
        setLocalClock(c.clock);
        const Reply r =
            post("studentexam", {{"tokenID", token}, {"exam_id", std::to_string(exam)}});
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(lastUsed(), *parseLocalDateTime(c.lastUsed)) << "at " << c.clock;
    }
}

SORVANE_ON_EVERY_DATABASE(StudentExam);

// Two workers for the students' requests, one for arrivals.
class ArrivingClass : public StudentExam {
protected:
    void configure(AppOptions& options) override { options.dbConnections = 2; }

    double arrivalsQueued() {
        const std::string text = app().metricsText();
        const std::string name = "\nsorvane_arrival_queue_length ";
        const std::size_t at = text.find(name);
        return at == std::string::npos ? 0 : std::stod(text.substr(at + name.size()));
    }
};

// A class room arriving at once does not hold up the answers of those already
// sitting: with check-ins stuck (their table locked, as a slow disk or a long
// check-in would keep them), as many as the students' lane has workers, an answer
// is still stored and acknowledged. PostgreSQL only: SQLite's one write lock is
// shared by check-ins and answers, so nothing can hold the one and not the other.
TEST_P(ArrivingClass, AnswersAreNotQueuedBehindCheckIns) {
    if (GetParam() == Backend::Sqlite) GTEST_SKIP() << "one write lock for both";
    const std::string sitting = seat("S001");

    soci::session hold;
    store::openSession(hold, store::parseDatabaseUrl(databaseArgument()));
    hold << "BEGIN";
    hold << "LOCK TABLE exam_checkins IN ACCESS EXCLUSIVE MODE";
    std::vector<std::future<Reply>> arriving;
    for (const char* code : {"S002", "S003"}) {
        const std::string token = newToken();
        arriving.push_back(std::async(std::launch::async, [this, token, code] {
            return post("checkexam",
                        {{"tokenID", token}, {"code_student", code}, {"code_exam", "ExamCode01"}});
        }));
    }
    // Both check-ins have reached their workers: waiting on the lock, or queued
    // behind the one that is.
    const auto waitingOnTheLock = [&] {
        long long n = 0;
        // This test's own table: other tests may share the cluster.
        hold << "SELECT COUNT(*) FROM pg_locks"
                " WHERE NOT granted AND relation = 'exam_checkins'::regclass",
            soci::into(n);
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    long long waiting = 0;
    const auto bothIn = [&] {
        waiting = waitingOnTheLock();
        return waiting >= 1 && waiting + static_cast<long long>(arrivalsQueued()) >= 2;
    };
    while (std::chrono::steady_clock::now() < deadline && !bothIn()) std::this_thread::yield();
    EXPECT_GE(waiting, 1) << "no check-in reached the lock";

    auto answered = std::async(std::launch::async, [&] {
        return answer(sitting, students[0], questions[0], answersOf(questions[0])[2]);
    });
    // Bounded only so that an answer queued behind the check-ins fails the test
    // instead of hanging it.
    const bool inTime = answered.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(inTime) << "the answer waited behind the check-ins";
    for (auto& a : arriving) {
        EXPECT_EQ(a.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
            << "a check-in ended while its table was locked";
    }
    hold << "ROLLBACK";
    if (inTime) {
        const Reply r = answered.get();
        EXPECT_EQ(r.status, 200) << r.body;
    }
    for (auto& a : arriving) {
        const Reply r = a.get();
        EXPECT_EQ(r.status, 200) << r.body;
    }
    EXPECT_EQ(storedRows(students[0], questions[0]), 1);
}

SORVANE_ON_EVERY_DATABASE(ArrivingClass);

// The SQLite database under a file layer that keeps only synced writes: what
// a power cut would leave on the disk.
class PowerCut : public StudentExam {
protected:
    void SetUp() override {
        if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "a SQLite file layer";
        durable_vfs::install();
        StudentExam::SetUp();
    }

    // (student, question) -> answer id, as the disk holds them after a cut now.
    std::map<std::pair<long long, long long>, long long> answersAfterACut() {
        const std::string file = databaseArgument().substr(std::string("sqlite:").size());
        const std::string dir = file.substr(0, file.rfind('/') + 1);
        const std::string copy = dir + "after-the-cut/";
        std::filesystem::create_directories(copy);
        durable_vfs::copyDurable(dir, copy);
        std::map<std::pair<long long, long long>, long long> out;
        sqlite3* db = nullptr;
        const std::string copied = copy + file.substr(dir.size());
        if (sqlite3_open_v2(copied.c_str(), &db, SQLITE_OPEN_READWRITE, "unix") != SQLITE_OK) {
            ADD_FAILURE() << "the copy does not open: " << sqlite3_errmsg(db);
            sqlite3_close(db);
            return out;
        }
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT student_id, question_id, answer_id FROM student_answers",
                               -1, &rows, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "the copy cannot be read: " << sqlite3_errmsg(db);
        }
        while (rows && sqlite3_step(rows) == SQLITE_ROW) {
            out[{sqlite3_column_int64(rows, 0), sqlite3_column_int64(rows, 1)}] =
                sqlite3_column_int64(rows, 2);
        }
        sqlite3_finalize(rows);
        sqlite3_close(db);
        return out;
    }
};

TEST_P(PowerCut, EveryAcknowledgedAnswerIsOnTheDisk) {
    std::vector<std::pair<long long, std::string>> seated;
    for (std::size_t i = 0; i < students.size(); ++i) {
        seated.emplace_back(students[i], seat("S00" + std::to_string(i + 1)));
    }
    std::vector<std::vector<std::string>> answerIds;
    for (long long q : questions) answerIds.push_back(answersOf(q));
    // Each student changes their mind a few times; the last acknowledged choice counts.
    std::map<std::pair<long long, long long>, long long> acknowledged;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (const auto& [student, token] : seated) {
        threads.emplace_back([&, student = student, token = token] {
            for (int round = 0; round < 4; ++round) {
                for (std::size_t q = 0; q < questions.size(); ++q) {
                    const std::string& choice = answerIds[q][(round + q) % 4];
                    if (answer(token, student, questions[q], choice).status == 200) {
                        std::lock_guard lock(mutex);
                        acknowledged[{student, questions[q]}] = std::stoll(choice);
                    }
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_EQ(acknowledged.size(), students.size() * questions.size());
    EXPECT_EQ(answersAfterACut(), acknowledged);
}

SORVANE_ON_EVERY_DATABASE(PowerCut);

// The processes this one started from `program` that are running now.
std::vector<pid_t> childrenRunning(const std::string& program) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0) continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        std::ifstream stat(dir + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (name) state ppid ...
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent != getpid() || state == 'Z') continue;
        char exe[4096];
        const ssize_t n = readlink((dir + "/exe").c_str(), exe, sizeof exe - 1);
        if (n > 0 && std::string(exe, static_cast<std::size_t>(n)) == program) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// Uploads whose reader never answers, on a server with as few workers as a
// small school's: the students' requests must not wait behind them.
class StuckImports : public StudentExam {
protected:
    void configure(AppOptions& options) override {
        options.dbConnections = 2;
        // Room for a third upload to be read, so that only the teacher's limit refuses it.
        options.importWorkers = 3;
        options.settings.spreadsheetReader = SORVANE_FAULTY_READER;
    }
    Reply upload(const Teacher& teacher) {
        return post("importcsv", tokenOnly(teacher, {{"class_room_id", std::to_string(classRoom)}}),
                    {{"upfile", "class.csv", "hang"}});
    }
    // Waits until `count` readers are running, and answers them.
    std::vector<pid_t> readersRunning(std::size_t count) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        std::vector<pid_t> readers;
        while ((readers = childrenRunning(SORVANE_FAULTY_READER)).size() < count &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::yield();
        }
        return readers;
    }
};

TEST_P(StuckImports, AStudentsAnswerIsServedWhileImportsHang) {
    const std::string token = seat("S001");
    const auto choices = answersOf(questions[0]);
    std::atomic<int> ended{0};
    std::vector<Reply> imports(2);
    std::vector<std::thread> uploads;
    for (std::size_t i = 0; i < imports.size(); ++i) {
        uploads.emplace_back([&, i] {
            imports[i] = upload(t);
            ++ended;
        });
    }
    std::vector<pid_t> readers = readersRunning(imports.size());
    ASSERT_EQ(readers.size(), imports.size());

    // As many imports as workers, and both stuck: the answer is served anyway.
    const Reply answered = answer(token, students[0], questions[0], choices[1]);
    EXPECT_EQ(answered.status, 200) << answered.body;
    EXPECT_EQ(get("/health").status, 200);
    EXPECT_EQ(ended.load(), 0) << "the answer waited for the imports to give up";
    EXPECT_EQ(childrenRunning(SORVANE_FAULTY_READER).size(), imports.size());

    // A third from the same teacher is refused at once rather than read.
    const Reply third = upload(t);
    EXPECT_EQ(third.status, 429) << third.body;
    EXPECT_EQ(third.json()["code"], "too_many_imports");
    EXPECT_GE(std::atoi(third.header("retry-after").c_str()), 1);

    for (pid_t reader : readers) kill(reader, SIGKILL);
    for (auto& u : uploads) u.join();
    for (const Reply& r : imports) EXPECT_EQ(r.status, 422) << r.body;
    // The turns came back with the readers.
    EXPECT_EQ(post("importcsv", tokenOnly(t, {{"class_room_id", std::to_string(classRoom)}}),
                   {{"upfile", "class.csv", "Student code,First name,Last name\nS009,Noy,Sy\n"}})
                  .status,
              200);
}

SORVANE_ON_EVERY_DATABASE(StuckImports);

}  // namespace
}  // namespace sorvane::test
