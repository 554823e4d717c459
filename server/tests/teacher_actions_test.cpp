#include <gmock/gmock.h>

#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

// Every teacher action of the exam, attendance, activity and report screens
// refuses a token that is not a logged-in teacher's, and a teacher_id that is
// not the token's, before it reads or changes anything.
class TeacherActions : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        if (IsSkipped()) return;
        const ClassFixture c = makeClass({.students = {{"S001"}}});
        t = c.t;
        classRoom = std::to_string(c.classRoom);
        subject = std::to_string(c.subject);
        student = std::to_string(c.students[0]);
        setLocalClock("2025-03-05 08:30:00");
        const long long examId =
            createExam(t, c.subject, "2025-03-05 08:00", "2025-03-05 09:30", "ExamCode01");
        exam = std::to_string(examId);
        question = std::to_string(createQuestion(t, examId, "Q", 1));
        studentToken = newToken();
        EXPECT_EQ(
            post("checkexam",
                 {{"tokenID", studentToken}, {"code_student", "S001"}, {"code_exam", "ExamCode01"}})
                .status,
            200);
    }

    std::vector<std::pair<std::string, Fields>> actions() const {
        const Fields list{{"subject_id", subject}, {"students[0][id]", student}};
        Fields scoreList = list;
        scoreList.push_back({"activity_id", "2"});
        const Fields row{{"subject_id", subject}, {"student_id", student}, {"activity_id", "2"}};
        auto with = [](Fields f, Fields extra) {
            f.insert(f.end(), extra.begin(), extra.end());
            return f;
        };
        const Fields examForm{{"subject_id", subject},
                              {"start_date", "2025-03-06 08:00"},
                              {"end_date", "2025-03-06 09:00"},
                              {"url_answer", "NewCode001"},
                              {"time_answer", "60"}};
        const Fields questionForm{{"exam_id", exam},      {"question", "Q"}, {"answer1", "a"},
                                  {"answer2", "b"},       {"answer3", "c"},  {"answer4", "d"},
                                  {"answer_correct", "1"}};
        return {
            {"listclassroom", {}},
            {"liststudent", {{"class_room_id", classRoom}}},
            {"listexam", {}},
            {"listexam", {{"subject_id", subject}}},
            {"createexam", examForm},
            {"editexam", with(examForm, {{"exam_id", exam}})},
            {"deleteexam", {{"exam_id", exam}}},
            {"duplicateexam", {{"exam_id", exam}, {"url_answer", "NewCode002"}}},
            {"listquestion", {{"exam_id", exam}}},
            {"creatquestion", questionForm},
            {"editquestion", with(questionForm, {{"question_id", question}})},
            {"deletequestion", {{"question_id", question}}},
            {"absentgeneratedate", list},
            {"absentcheckgeneratedate", list},
            {"deleteabsentgeneratedate", list},
            {"editabsent", {{"subject_id", subject}, {"student_id", student}, {"absent", "0"}}},
            {"editabsentreason",
             {{"subject_id", subject}, {"student_id", student}, {"reason", "1"}}},
            {"listhistoryabsent", {{"subject_id", subject}, {"student_id", student}}},
            {"listactivity", {}},
            {"activitygeneratescore", scoreList},
            {"activitycheckgeneratescore", scoreList},
            {"deletegeneratescore", scoreList},
            {"editnotsendhomwork", with(row, {{"send", "1"}, {"score", "1"}})},
            {"editinpuscore", with(row, {{"score", "5"}})},
            {"inputqascore",
             {{"subject_id", subject},
              {"student_id", student},
              {"activity_id", "1"},
              {"score", "4"}}},
            {"deleteqascore", {{"delete_id", "1"}}},
            {"listhistoryactivity", row},
            {"sumscoreclassroom", list},
            {"sumscoreactivity", list},
            {"sumscoreexam", list},
            {"examprogress", {{"exam_id", exam}}},
            {"examresults", {{"exam_id", exam}}},
        };
    }

    // What the teacher sees, to show that refused requests changed nothing.
    std::string snapshot() {
        const Fields list{{"subject_id", subject}, {"students[0][id]", student}};
        Fields scoreList = list;
        scoreList.push_back({"activity_id", "2"});
        return post("listexam", as(t)).body +
               post("listquestion", as(t, {{"exam_id", exam}})).body +
               post("absentcheckgeneratedate", as(t, list)).body +
               post("activitycheckgeneratescore", as(t, scoreList)).body +
               post("listhistoryactivity",
                    as(t, {{"subject_id", subject}, {"student_id", student}, {"activity_id", "1"}}))
                   .body;
    }

    Teacher t;
    std::string classRoom, subject, student, exam, question, studentToken;
};

TEST_P(TeacherActions, RefuseTokensThatAreNotALoggedInTeachersAndOtherTeacherIds) {
    const std::string before = snapshot();
    const std::vector<std::tuple<const char*, Fields, int>> senders = {
        {"no token", {}, 401},
        {"a token never logged in", {{"tokenID", newToken()}}, 401},
        {"a student's checked-in token", {{"tokenID", studentToken}}, 401},
        {"another teacher_id",
         {{"tokenID", t.token}, {"teacher_id", std::to_string(t.id + 1)}},
         403},
    };
    for (const auto& [who, sender, status] : senders) {
        for (const auto& [action, fields] : actions()) {
            SCOPED_TRACE(std::string(who) + ": " + action);
            Fields all = sender;
            all.insert(all.end(), fields.begin(), fields.end());
            Reply r = post(action, all);
            EXPECT_EQ(r.status, status) << r.body;
            EXPECT_FALSE(r.error().empty());
        }
    }
    EXPECT_EQ(snapshot(), before);
}

SORVANE_ON_EVERY_DATABASE(TeacherActions);

}  // namespace
}  // namespace sorvane::test
