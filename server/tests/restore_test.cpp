#include <latch>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

#include "cli.hpp"
#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::HasSubstr;

class Restore : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        if (IsSkipped()) return;
        t = signUpAndLogIn("teacher");
    }
    // Runs `sorvane-server restore KIND ID --database ...` in-process.
    int restore(const std::string& kind, const std::string& id) {
        const std::string database = databaseArgument();
        const char* argv[] = {"sorvane-server", "restore",    kind.c_str(),
                              id.c_str(),       "--database", database.c_str()};
        out.str("");
        err.str("");
        return runCli(6, argv, out, err);
    }
    Teacher t;
    std::ostringstream out, err;
};

TEST_P(Restore, DeletedRecordsComeBackWithTheirIdsAndData) {
    const long long room = addClassRoom(t, "5A");
    const long long subject = addSubject(t, room, "Maths");
    const long long student = addStudent(t, room, "S001", "Ka", "Vong");
    const Json roomsBefore = post("listclassroom", as(t)).json();
    const Json subjectsBefore = post("listsubject", as(t)).json();
    const Json studentsBefore = listStudents(t, room);

    ASSERT_EQ(post("deletestudent", tokenOnly(t, {{"id", std::to_string(student)}})).status, 200);
    ASSERT_EQ(post("deletesubject", as(t, {{"id", std::to_string(subject)}})).status, 200);
    ASSERT_EQ(post("deleteclassroom", as(t, {{"id", std::to_string(room)}})).status, 200);
    ASSERT_EQ(post("listclassroom", as(t)).json(), Json::array());

    EXPECT_EQ(restore("classroom", std::to_string(room)), 0) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("restored class room"));
    EXPECT_EQ(post("listsubject", as(t)).json(), Json::array()) << "the subject is still deleted";
    EXPECT_EQ(restore("subject", std::to_string(subject)), 0) << err.str();
    EXPECT_EQ(restore("student", std::to_string(student)), 0) << err.str();

    EXPECT_EQ(post("listclassroom", as(t)).json(), roomsBefore);
    EXPECT_EQ(post("listsubject", as(t)).json(), subjectsBefore);
    EXPECT_EQ(listStudents(t, room), studentsBefore);
}

TEST_P(Restore, RefusesWhatCannotBeRestored) {
    const long long room = addClassRoom(t, "5A");
    const long long student = addStudent(t, room, "S001");
    ASSERT_EQ(post("deletestudent", tokenOnly(t, {{"id", std::to_string(student)}})).status, 200);
    addStudent(t, room, "S001");  // the code was given to a new student meanwhile

    const std::vector<std::tuple<std::string, std::string, int, const char*>> cases = {
        {"student", std::to_string(student), 1, "same student code"},
        {"classroom", std::to_string(room), 1, "is not deleted"},
        {"subject", "9999", 1, "does not exist"},
        {"teacher", "1", 1, "unknown kind"},
        {"student", "abc", 2, "must be a number"},
    };
    for (const auto& [kind, id, status, message] : cases) {
        SCOPED_TRACE(kind + " " + id);
        EXPECT_EQ(restore(kind, id), status);
        EXPECT_THAT(err.str(), HasSubstr(message));
    }
    EXPECT_EQ(listStudents(t, room).size(), 1u);
}

// The client's Undo: api/restore brings back the teacher's own record and what its
// delete hid.
TEST_P(Restore, ATeacherBringsBackOwnDeletedRecordsThroughTheApi) {
    const long long room = addClassRoom(t, "5A");
    addStudent(t, room, "S001");
    addStudent(t, room, "S002");
    const long long subject = addSubject(t, room, "Maths");
    const Json studentsBefore = listStudents(t, room);
    const Json subjectsBefore = post("listsubject", as(t)).json();
    ASSERT_EQ(post("deleteclassroom", as(t, {{"id", std::to_string(room)}})).status, 200);

    Reply restored = post("restore", as(t, {{"kind", "classroom"}, {"id", std::to_string(room)}}));
    ASSERT_EQ(restored.status, 200) << restored.body;
    EXPECT_EQ(restored.json(), Json({{"restored", "classroom"}, {"id", room}}));
    EXPECT_EQ(listStudents(t, room), studentsBefore) << "both students come back with it";
    EXPECT_EQ(post("listsubject", as(t)).json(), subjectsBefore);

    const long long exam =
        createExam(t, subject, "2025-03-06 08:00", "2025-03-06 09:00", "Undo12345");
    const long long question = createQuestion(t, exam, "Q1", 1);
    const auto questionCount = [&] {
        return post("listquestion", as(t, {{"subject_id", std::to_string(subject)},
                                           {"exam_id", std::to_string(exam)}}))
            .json()
            .size();
    };
    ASSERT_EQ(post("deletequestion", as(t, {{"question_id", std::to_string(question)}})).status,
              200);
    ASSERT_EQ(post("deleteexam", as(t, {{"exam_id", std::to_string(exam)}})).status, 200);
    ASSERT_EQ(post("deletesubject", as(t, {{"id", std::to_string(subject)}})).status, 200);
    for (const auto& [kind, id] : std::vector<std::pair<std::string, long long>>{
             {"subject", subject}, {"examroom", exam}, {"question", question}}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(post("restore", as(t, {{"kind", kind}, {"id", std::to_string(id)}})).status, 200);
    }
    EXPECT_EQ(post("listexam", as(t)).json().size(), 1u);
    EXPECT_EQ(questionCount(), 1u);
}

TEST_P(Restore, TheApiRefusesWithAStableCode) {
    const Teacher other = signUpAndLogIn("other");
    const long long room = addClassRoom(t, "5A");
    const long long theirs = addClassRoom(other, "6B");
    const long long student = addStudent(t, room, "S001");
    ASSERT_EQ(post("deletestudent", tokenOnly(t, {{"id", std::to_string(student)}})).status, 200);
    ASSERT_EQ(post("deleteclassroom", as(other, {{"id", std::to_string(theirs)}})).status, 200);
    addStudent(t, room, "S001");  // the code was given to a new student meanwhile

    const std::vector<std::tuple<std::string, std::string, int, const char*>> cases = {
        {"student", std::to_string(student), 409, "restore_clash"},
        {"classroom", std::to_string(room), 409, "not_deleted"},
        {"classroom", std::to_string(theirs), 404, "not_found"},
        {"subject", "9999", 404, "not_found"},
        {"teacher", "1", 422, "invalid"},
        {"attendance", "1", 422, "invalid"},
        {"student", "abc", 422, "not_a_number"},
    };
    for (const auto& [kind, id, status, code] : cases) {
        SCOPED_TRACE(kind + " " + id);
        Reply r = post("restore", as(t, {{"kind", kind}, {"id", id}}));
        EXPECT_EQ(r.status, status) << r.body;
        EXPECT_EQ(r.json()["code"], code);
        EXPECT_FALSE(r.error().empty());
    }
    EXPECT_EQ(post("listclassroom", as(other)).json(), Json::array())
        << "another teacher's class room stays deleted";
    EXPECT_EQ(post("restore", {{"kind", "classroom"}, {"id", std::to_string(room)}}).status, 401);
}

// A restore and a create of the same student code at the same moment: one of
// them gets the code, the other a 409 with its code; never a server error.
TEST_P(Restore, ARestoreRacingACreateOfItsCodeAnswersAClash) {
    const long long room = addClassRoom(t, "5A");
    long long deleted = addStudent(t, room, "R001");
    const auto remove = [&](long long id) {
        return post("deletestudent", tokenOnly(t, {{"id", std::to_string(id)}})).status;
    };
    ASSERT_EQ(remove(deleted), 200);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        Reply restored, added;
        std::latch start(2);
        std::thread restorer([&] {
            start.arrive_and_wait();
            restored =
                post("restore", as(t, {{"kind", "student"}, {"id", std::to_string(deleted)}}));
        });
        std::thread adder([&] {
            start.arrive_and_wait();
            added = post("addstudent", as(t, {{"class_room_id", std::to_string(room)},
                                              {"student_code", "R001"},
                                              {"first_name", "New"},
                                              {"last_name", "Student"}}));
        });
        restorer.join();
        adder.join();
        ASSERT_TRUE(restored.status == 200 || restored.status == 409) << restored.body;
        ASSERT_TRUE(added.status == 200 || added.status == 409) << added.body;
        EXPECT_NE(restored.status == 200, added.status == 200) << "exactly one holds the code";
        if (restored.status == 409) {
            EXPECT_EQ(restored.json()["code"], "restore_clash");
        }
        // Whoever holds the code gives it up for the next round.
        if (restored.status == 200) {
            ASSERT_EQ(remove(deleted), 200);
        }
        if (added.status == 200) {
            ASSERT_EQ(remove(added.json()["id"].get<long long>()), 200);
            deleted = added.json()["id"].get<long long>();
        }
    }
}

TEST_P(Restore, RefusalsCarryTheCodeOfTheirReason) {
    const long long room = addClassRoom(t, "5A");
    addStudent(t, room, "S001");
    const std::vector<std::tuple<std::string, Fields, int, const char*>> cases = {
        {"submitsignup",
         {{"first_name", "A"},
          {"last_name", "B"},
          {"phone_number", "1"},
          {"email", "e"},
          {"username", "teacher"},
          {"password", "x"}},
         409,
         "username_taken"},
        {"submitsignup",
         {{"first_name", "  "},
          {"last_name", "B"},
          {"phone_number", "1"},
          {"email", "e"},
          {"username", "new"},
          {"password", "x"}},
         422,
         "empty_field"},
        {"addstudent",
         tokenOnly(t, {{"student_code", "S001"},
                       {"first_name", "A"},
                       {"last_name", "B"},
                       {"class_room_id", std::to_string(room)}}),
         409, "student_code_taken"},
        {"listclassroom", {{"tokenID", "no-such-token"}}, 401, "login_required"},
        {"deleteclassroom", as(t, {{"id", "9999"}}), 404, "not_found"},
        {"nosuchaction", as(t), 404, "not_found"},
    };
    for (const auto& [action, fields, status, code] : cases) {
        SCOPED_TRACE(action);
        Reply r = post(action, fields);
        EXPECT_EQ(r.status, status) << r.body;
        EXPECT_EQ(r.json()["code"], code) << r.body;
    }
}

SORVANE_ON_EVERY_DATABASE(Restore);

}  // namespace
}  // namespace sorvane::test
