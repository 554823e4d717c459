#include <sstream>

#include <gmock/gmock.h>

#include "cli.hpp"
#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

class Exams : public ClassTest {
protected:
    void SetUp() override {
        ClassTest::SetUp();
        if (IsSkipped()) return;
        setUpClass();
        setLocalClock("2025-03-01 10:00:00");
    }

    Fields examForm(const std::string& start, const std::string& end, const std::string& code,
                    Fields extra = {}) {
        Fields f{{"subject_id", std::to_string(subject)},
                 {"start_date", start},
                 {"end_date", end},
                 {"url_answer", code},
                 {"time_answer", "90"}};
        f.insert(f.end(), extra.begin(), extra.end());
        return f;
    }

    std::vector<std::string> codes(const Json& list) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e["url_answer"].get<std::string>());
        return out;
    }

    Json listExam(Fields extra = {}) {
        Reply r = post("listexam", as(t, extra));
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json();
    }

    Json questions(long long examRoom) {
        Reply r = post("listquestion", as(t, {{"subject_id", std::to_string(subject)},
                                              {"exam_id", std::to_string(examRoom)}}));
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json();
    }
};

TEST_P(Exams, ExamRoomRecordsHaveTheTypesTheScreensRead) {
    Reply created =
        post("createexam", as(t, examForm("2025-03-05 08:00", "2025-03-05 09:30", "AbCdEfGh12")));
    ASSERT_EQ(created.status, 200) << created.body;
    const Json e = created.json();
    ASSERT_TRUE(e["id"].is_string());
    EXPECT_THAT(e["id"].get<std::string>(), MatchesRegex("[0-9]+"));
    EXPECT_EQ(e["subject_id"], std::to_string(subject));
    EXPECT_EQ(e["subject"]["id"], std::to_string(subject));
    EXPECT_EQ(e["subject"]["title"], "Maths");
    EXPECT_EQ(e["subject"]["classRoom"]["class_room_name"], "5A");
    // Stored and answered in one form, whether or not seconds were sent.
    EXPECT_EQ(e["start_time"], "2025-03-05 08:00:00");
    EXPECT_EQ(e["end_time"], "2025-03-05 09:30:00");
    EXPECT_EQ(e["url_answer"], "AbCdEfGh12");
    EXPECT_EQ(e["time_answer"], "90");

    EXPECT_EQ(listExam(), Json::array({e})) << "the list's elements have the create answer's form";
}

TEST_P(Exams, ListsAreTheSubjectsOrAllOfTheTeachersNewestFirst) {
    const long long science = addSubject(t, classRoom, "Science");
    createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:00", "MathsOne00");
    createExam(t, science, "2025-03-05 10:00", "2025-03-05 11:00", "Science000");
    createExam(t, subject, "2025-03-06 08:00", "2025-03-06 09:00", "MathsTwo00");

    EXPECT_THAT(codes(listExam()), ElementsAre("MathsTwo00", "Science000", "MathsOne00"));
    EXPECT_THAT(codes(listExam({{"subject_id", std::to_string(subject)}})),
                ElementsAre("MathsTwo00", "MathsOne00"));
    EXPECT_THAT(codes(listExam({{"subject_id", std::to_string(science)}})),
                ElementsAre("Science000"));

    const Teacher other = signUpAndLogIn("other");
    EXPECT_EQ(post("listexam", as(other)).json(), Json::array());
    EXPECT_EQ(post("listexam", as(other, {{"subject_id", std::to_string(subject)}})).status, 404);
}

// Each exam room carries its class room's count of live students, whether
// the list is all of the teacher's or one subject's.
TEST_P(Exams, ListedExamRoomsCountTheirClassRoomsLiveStudents) {
    addStudent(t, classRoom, "S1");
    addStudent(t, classRoom, "S2");
    const long long gone = addStudent(t, classRoom, "S3");
    ASSERT_EQ(post("deletestudent", tokenOnly(t, {{"id", std::to_string(gone)}})).status, 200);
    const long long empty = addClassRoom(t, "5B");
    const long long art = addSubject(t, empty, "Art");
    createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:00", "MathsOne00");
    createExam(t, subject, "2025-03-06 08:00", "2025-03-06 09:00", "MathsTwo00");
    createExam(t, art, "2025-03-05 10:00", "2025-03-05 11:00", "ArtOne0000");
    // Another teacher's students are no part of these counts.
    const Teacher other = signUpAndLogIn("other");
    addStudent(other, addClassRoom(other, "6A"), "O1");

    auto counts = [](const Json& list) {
        std::vector<std::pair<std::string, long long>> out;
        for (const auto& e : list) {
            out.emplace_back(e["url_answer"].get<std::string>(),
                             e["subject"]["classRoom"]["count_student"].get<long long>());
        }
        return out;
    };
    using Counts = std::vector<std::pair<std::string, long long>>;
    EXPECT_EQ(counts(listExam()),
              (Counts{{"ArtOne0000", 0}, {"MathsTwo00", 2}, {"MathsOne00", 2}}));
    EXPECT_EQ(counts(listExam({{"subject_id", std::to_string(subject)}})),
              (Counts{{"MathsTwo00", 2}, {"MathsOne00", 2}}));
    EXPECT_EQ(counts(listExam({{"subject_id", std::to_string(art)}})), (Counts{{"ArtOne0000", 0}}));
}

TEST_P(Exams, CreateRefusesBadFormsAndUsedCodesAndStoresNothing) {
    createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:00", "TakenCode1");
    const Teacher other = signUpAndLogIn("other");
    const long long othersSubject = addSubject(other, addClassRoom(other, "6B"), "Art");
    const std::string ok1 = "2025-03-05 08:00", ok2 = "2025-03-05 09:00";
    const std::vector<std::tuple<const char*, Fields, int>> cases = {
        {"no subject",
         {{"start_date", ok1},
          {"end_date", ok2},
          {"url_answer", "NewCode001"},
          {"time_answer", "60"}},
         422},
        {"another teacher's subject",
         {{"subject_id", std::to_string(othersSubject)},
          {"start_date", ok1},
          {"end_date", ok2},
          {"url_answer", "NewCode001"},
          {"time_answer", "60"}},
         404},
        {"a start that is no date", examForm("2025-03-05", ok2, "NewCode001"), 422},
        {"an impossible date", examForm("2025-02-30 08:00", ok2, "NewCode001"), 422},
        {"an end before the start", examForm(ok2, ok1, "NewCode001"), 422},
        {"an end equal to the start", examForm(ok1, ok1, "NewCode001"), 422},
        {"no exam code", examForm(ok1, ok2, "  "), 422},
        {"a code used by another exam room", examForm(ok1, ok2, "TakenCode1"), 409},
    };
    for (const auto& [what, fields, status] : cases) {
        SCOPED_TRACE(what);
        Reply r = post("createexam", as(t, fields));
        EXPECT_EQ(r.status, status) << r.body;
        EXPECT_FALSE(r.error().empty());
    }
    Fields badMinutes = examForm(ok1, ok2, "NewCode001");
    badMinutes.back().second = "ninety";
    EXPECT_EQ(post("createexam", as(t, badMinutes)).status, 422);
    EXPECT_THAT(codes(listExam()), ElementsAre("TakenCode1"));
}

TEST_P(Exams, EditChangesTheRecordAndRefusesAnotherRoomsCode) {
    const long long id =
        createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:00", "FirstCode1");
    createExam(t, subject, "2025-03-06 08:00", "2025-03-06 09:00", "OtherCode1");
    const std::string examId = std::to_string(id);

    // The screen sends the stored texts back unchanged.
    Reply same = post("editexam", as(t, examForm("2025-03-05 08:00:00", "2025-03-05 10:00:00",
                                                 "FirstCode1", {{"exam_id", examId}})));
    ASSERT_EQ(same.status, 200) << same.body;
    EXPECT_EQ(same.json()["end_time"], "2025-03-05 10:00:00");
    EXPECT_EQ(same.json()["id"], examId);

    Reply clash = post("editexam", as(t, examForm("2025-03-05 08:00", "2025-03-05 09:00",
                                                  "OtherCode1", {{"exam_id", examId}})));
    EXPECT_EQ(clash.status, 409) << clash.body;
    EXPECT_THAT(codes(listExam()), ElementsAre("OtherCode1", "FirstCode1"));
    EXPECT_EQ(listExam()[1]["end_time"], "2025-03-05 10:00:00");
}

TEST_P(Exams, DeletedExamRoomsAreHiddenAndTheirCodeFreeAgain) {
    const long long id =
        createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:00", "GoneCode01");
    createQuestion(t, id, "1 + 1", 2);
    Reply deleted = post("deleteexam", as(t, {{"exam_id", std::to_string(id)}}));
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(deleted.json()["url_answer"], "GoneCode01");

    EXPECT_EQ(listExam(), Json::array());
    EXPECT_EQ(post("listquestion", as(t, {{"exam_id", std::to_string(id)}})).status, 404);
    EXPECT_EQ(post("deleteexam", as(t, {{"exam_id", std::to_string(id)}})).status, 404);
    {
        soci::session sql(app().database().pool());
        long long kept = 0;
        sql << "SELECT COUNT(*) FROM exam_rooms WHERE id = :id AND deleted_at IS NOT NULL",
            soci::use(id), soci::into(kept);
        EXPECT_EQ(kept, 1) << "the row stays, only marked deleted";
    }
    createExam(t, subject, "2025-03-07 08:00", "2025-03-07 09:00", "GoneCode01");
}

TEST_P(Exams, DuplicateCopiesQuestionsAndMovesTheTimesToTomorrow) {
    const std::vector<std::tuple<const char*, std::string, std::string, std::string, std::string>>
        cases = {
            // original start and end; the copy's, with the server's clock on 2025-03-10
            {"within a morning", "2025-03-05 08:00", "2025-03-05 09:30", "2025-03-11 08:00:00",
             "2025-03-11 09:30:00"},
            {"across midnight", "2025-02-27 23:30", "2025-02-28 00:45", "2025-03-11 23:30:00",
             "2025-03-12 00:45:00"},
        };
    int n = 0;
    for (const auto& [what, start, end, copyStart, copyEnd] : cases) {
        SCOPED_TRACE(what);
        setLocalClock("2025-03-01 10:00:00");
        const std::string code = "Original0" + std::to_string(n++);
        const long long original = createExam(t, subject, start, end, code);
        createQuestion(t, original, "Capital of Laos?", 3);
        createQuestion(t, original, "2 x 3?", 0);

        setLocalClock("2025-03-10 14:15:00");
        Reply r = post("duplicateexam", as(t, {{"exam_id", std::to_string(original)},
                                               {"url_answer", "Copy000" + code.substr(8)}}));
        ASSERT_EQ(r.status, 200) << r.body;
        const Json copy = r.json();
        EXPECT_NE(copy["id"], std::to_string(original));
        EXPECT_EQ(copy["url_answer"], "Copy000" + code.substr(8));
        EXPECT_EQ(copy["start_time"], copyStart);
        EXPECT_EQ(copy["end_time"], copyEnd);
        EXPECT_EQ(copy["time_answer"], "90");
        EXPECT_EQ(copy["subject_id"], std::to_string(subject));

        Json copied = questions(std::stoll(copy["id"].get<std::string>()));
        Json originals = questions(original);
        ASSERT_EQ(copied.size(), 2u);
        for (std::size_t i = 0; i < copied.size(); ++i) {
            EXPECT_NE(copied[i]["id"], originals[i]["id"]);
            EXPECT_EQ(copied[i]["question"], originals[i]["question"]);
            for (std::size_t a = 0; a < 4; ++a) {
                EXPECT_EQ(copied[i]["answers"][a]["answer"], originals[i]["answers"][a]["answer"]);
                EXPECT_EQ(copied[i]["answers"][a]["answer_true"],
                          originals[i]["answers"][a]["answer_true"]);
                EXPECT_NE(copied[i]["answers"][a]["id"], originals[i]["answers"][a]["id"]);
            }
        }
    }
    Reply clash =
        post("duplicateexam",
             as(t, {{"exam_id", std::to_string(createExam(t, subject, "2025-03-12 08:00",
                                                          "2025-03-12 09:00", "Third00000"))},
                    {"url_answer", "Original00"}}));
    EXPECT_EQ(clash.status, 409) << clash.body;
}

TEST_P(Exams, QuestionRecordsMarkTheChosenAnswerAndListNewestFirst) {
    const long long exam =
        createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:00", "Questions1");
    for (int correct : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(correct);
        Reply r = post("creatquestion", as(t, {{"subject_id", std::to_string(subject)},
                                               {"exam_id", std::to_string(exam)},
                                               {"question", "Q" + std::to_string(correct)},
                                               {"answer1", "a"},
                                               {"answer2", "b.png"},
                                               {"answer3", "c"},
                                               {"answer4", "ຄຳຕອບ"},
                                               {"answer_correct", std::to_string(correct)}}));
        ASSERT_EQ(r.status, 200) << r.body;
        const Json q = r.json();
        ASSERT_TRUE(q["id"].is_string());
        EXPECT_THAT(q["id"].get<std::string>(), MatchesRegex("[0-9]+"));
        EXPECT_EQ(q["question"], "Q" + std::to_string(correct));
        ASSERT_EQ(q["answers"].size(), 4u);
        for (int a = 0; a < 4; ++a) {
            const Json& answer = q["answers"][a];
            EXPECT_THAT(answer["id"].get<std::string>(), MatchesRegex("[0-9]+"));
            EXPECT_EQ(answer["answer_true"], a + 1 == correct ? "1" : "0");
        }
        EXPECT_EQ(q["answers"][1]["answer"], "b.png");
        EXPECT_EQ(q["answers"][3]["answer"], "ຄຳຕອບ");
    }
    const Json list = questions(exam);
    std::vector<std::string> texts;
    for (const auto& q : list) texts.push_back(q["question"].get<std::string>());
    EXPECT_THAT(texts, ElementsAre("Q4", "Q3", "Q2", "Q1", "Q0"));

    const std::vector<std::tuple<const char*, std::string, std::string>> refused = {
        {"answer_correct 5", "answer_correct", "5"}, {"answer_correct -1", "answer_correct", "-1"},
        {"answer_correct B", "answer_correct", "B"}, {"an empty answer", "answer3", ""},
        {"an empty question", "question", " "},
    };
    for (const auto& [what, field, value] : refused) {
        SCOPED_TRACE(what);
        Fields f{{"exam_id", std::to_string(exam)},
                 {"question", "Q"},
                 {"answer1", "a"},
                 {"answer2", "b"},
                 {"answer3", "c"},
                 {"answer4", "d"},
                 {"answer_correct", "1"}};
        for (auto& [name, text] : f) {
            if (name == field) text = value;
        }
        EXPECT_EQ(post("creatquestion", as(t, f)).status, 422);
    }
    EXPECT_EQ(questions(exam).size(), 5u);
}

TEST_P(Exams, EditQuestionKeepsAnswerIdsAndDeleteHidesIt) {
    const long long exam =
        createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:00", "Questions1");
    const long long id = createQuestion(t, exam, "Old", 1);
    const Json before = questions(exam)[0];

    // The editor echoes the loaded answers back; they change nothing.
    Fields f{{"subject_id", std::to_string(subject)},
             {"exam_id", std::to_string(exam)},
             {"question", "New"},
             {"answer1", "w"},
             {"answer2", "x"},
             {"answer3", "y"},
             {"answer4", "z"},
             {"answer_correct", "4"},
             {"question_id", std::to_string(id)}};
    for (int a = 0; a < 4; ++a) {
        const std::string prefix = "answers[" + std::to_string(a) + "]";
        f.push_back({prefix + "[id]", before["answers"][a]["id"].get<std::string>()});
        f.push_back({prefix + "[answer]", before["answers"][a]["answer"].get<std::string>()});
        f.push_back(
            {prefix + "[answer_true]", before["answers"][a]["answer_true"].get<std::string>()});
    }
    Reply edited = post("editquestion", as(t, f));
    ASSERT_EQ(edited.status, 200) << edited.body;
    const Json after = questions(exam)[0];
    EXPECT_EQ(after, edited.json());
    EXPECT_EQ(after["id"], before["id"]);
    EXPECT_EQ(after["question"], "New");
    const std::vector<std::string> texts = {"w", "x", "y", "z"};
    for (int a = 0; a < 4; ++a) {
        EXPECT_EQ(after["answers"][a]["id"], before["answers"][a]["id"]);
        EXPECT_EQ(after["answers"][a]["answer"], texts[a]);
        EXPECT_EQ(after["answers"][a]["answer_true"], a == 3 ? "1" : "0");
    }

    const long long otherExam =
        createExam(t, subject, "2025-03-06 08:00", "2025-03-06 09:00", "Questions2");
    f[1].second = std::to_string(otherExam);
    EXPECT_EQ(post("editquestion", as(t, f)).status, 404) << "the question is not that exam's";

    ASSERT_EQ(post("deletequestion", as(t, {{"question_id", std::to_string(id)}})).status, 200);
    EXPECT_EQ(questions(exam), Json::array());
    EXPECT_EQ(post("deletequestion", as(t, {{"question_id", std::to_string(id)}})).status, 404);
}

TEST_P(Exams, AnotherTeachersExamRoomsAndQuestionsAnswer404) {
    const long long exam =
        createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:00", "Mine000000");
    const long long question = createQuestion(t, exam, "Q", 1);
    const Teacher other = signUpAndLogIn("other");
    const std::string e = std::to_string(exam), q = std::to_string(question),
                      s = std::to_string(subject);
    const std::vector<std::pair<std::string, Fields>> actions = {
        {"listexam", {{"subject_id", s}}},
        {"createexam", examForm("2025-03-05 08:00", "2025-03-05 09:00", "Theirs0000")},
        {"editexam",
         examForm("2025-03-05 08:00", "2025-03-05 09:00", "Mine000000", {{"exam_id", e}})},
        {"deleteexam", {{"exam_id", e}}},
        {"duplicateexam", {{"exam_id", e}, {"url_answer", "Theirs0001"}}},
        {"listquestion", {{"subject_id", s}, {"exam_id", e}}},
        {"creatquestion",
         {{"exam_id", e},
          {"question", "Q"},
          {"answer1", "a"},
          {"answer2", "b"},
          {"answer3", "c"},
          {"answer4", "d"},
          {"answer_correct", "1"}}},
        {"editquestion",
         {{"exam_id", e},
          {"question", "Q"},
          {"answer1", "a"},
          {"answer2", "b"},
          {"answer3", "c"},
          {"answer4", "d"},
          {"answer_correct", "1"},
          {"question_id", q}}},
        {"deletequestion", {{"question_id", q}}},
    };
    const std::string before = post("listexam", as(t)).body + questions(exam).dump();
    for (const auto& [action, fields] : actions) {
        SCOPED_TRACE(action);
        EXPECT_EQ(post(action, as(other, fields)).status, 404);
        EXPECT_EQ(post(action, fields).status, 401) << "without a token";
        Fields wrongId{{"tokenID", t.token}, {"teacher_id", std::to_string(other.id)}};
        wrongId.insert(wrongId.end(), fields.begin(), fields.end());
        EXPECT_EQ(post(action, wrongId).status, 403);
    }
    EXPECT_EQ(post("listexam", as(t)).body + questions(exam).dump(), before);
}

TEST_P(Exams, DeletedExamRoomsAndQuestionsCanBeRestored) {
    auto restore = [&](const std::string& kind, long long id, std::string& message) {
        const std::string database = databaseArgument(), text = std::to_string(id);
        const char* argv[] = {"sorvane-server", "restore",    kind.c_str(),
                              text.c_str(),     "--database", database.c_str()};
        std::ostringstream out, err;
        const int status = runCli(6, argv, out, err);
        message = out.str() + err.str();
        return status;
    };
    const long long exam =
        createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:00", "Restored00");
    const long long question = createQuestion(t, exam, "Q", 2);
    const Json before = questions(exam);
    ASSERT_EQ(post("deletequestion", as(t, {{"question_id", std::to_string(question)}})).status,
              200);
    ASSERT_EQ(post("deleteexam", as(t, {{"exam_id", std::to_string(exam)}})).status, 200);

    // While another exam room holds its code, it cannot come back.
    const long long holder =
        createExam(t, subject, "2025-03-06 08:00", "2025-03-06 09:00", "Restored00");
    std::string message;
    EXPECT_EQ(restore("examroom", exam, message), 1);
    EXPECT_THAT(message, ::testing::HasSubstr("same exam code"));
    ASSERT_EQ(post("deleteexam", as(t, {{"exam_id", std::to_string(holder)}})).status, 200);

    EXPECT_EQ(restore("examroom", exam, message), 0) << message;
    EXPECT_EQ(questions(exam), Json::array());
    EXPECT_EQ(restore("question", question, message), 0) << message;
    EXPECT_EQ(questions(exam), before);
    EXPECT_THAT(codes(listExam()), ElementsAre("Restored00"));
}

SORVANE_ON_EVERY_DATABASE(Exams);

}  // namespace
}  // namespace sorvane::test
