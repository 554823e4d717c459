#include <gmock/gmock.h>

#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::HasSubstr;

class Access : public ApiTest {
protected:
    // Teacher A owns one of everything; B is another teacher.
    void SetUp() override {
        ApiTest::SetUp();
        if (IsSkipped()) return;
        const ClassFixture c = makeClass({.teacher = "teacher_a",
                                          .classRoom = "A's class",
                                          .subject = "A's subject",
                                          .students = {{"A001", "Ann", "Arm"}},
                                          .examRoom = true});
        a = c.t;
        b = signUpAndLogIn("teacher_b");
        classRoom = c.classRoom, subject = c.subject, student = c.students[0];
        examRoom = c.examRoom;
    }

    // Every teacher action with fields that would be accepted from A.
    std::vector<std::pair<std::string, Fields>> teacherActions() const {
        const std::string c = std::to_string(classRoom), s = std::to_string(subject),
                          st = std::to_string(student);
        return {
            {"listclassroom", {}},
            {"addclassroom", {{"class_room_name", "New"}}},
            {"editclassroom", {{"class_room_name", "Renamed"}, {"id", c}}},
            {"deleteclassroom", {{"id", c}}},
            {"listsubject", {}},
            {"listsubjectbyclassroom", {{"class_room_id", c}}},
            {"addsubject",
             {{"class_room_id", c},
              {"title", "T"},
              {"score_class_room", "1"},
              {"score_activity", "2"},
              {"score_exam", "3"}}},
            {"editsubject",
             {{"class_room_id", c},
              {"title", "T2"},
              {"score_class_room", "1"},
              {"score_activity", "2"},
              {"score_exam", "3"},
              {"id", s}}},
            {"deletesubject", {{"id", s}}},
            {"liststudent", {{"class_room_id", c}}},
            {"addstudent",
             {{"student_code", "X1"},
              {"first_name", "F"},
              {"last_name", "L"},
              {"class_room_id", c}}},
            {"editstudent",
             {{"student_code", "A001"},
              {"first_name", "F"},
              {"last_name", "L"},
              {"class_room_id", c},
              {"id", st}}},
            {"deletestudent", {{"id", st}, {"class_room_id", c}}},
            {"importcsv", {{"class_room_id", c}}},
            {"uploadimage", {{"class_room_id", std::to_string(examRoom)}}},
        };
    }

    std::vector<FilePart> filesFor(const std::string& action) const {
        if (action == "importcsv") return {{"upfile", "s.csv", "code,first,last\nB9,Bee,Bo\n"}};
        if (action == "uploadimage")
            return {{"uploadimg", "p.png", bytes("\x89PNG\r\n\x1a\n....")}};
        return {};
    }

    // What A sees, to show that refused requests changed nothing.
    std::string snapshotOfA() {
        const std::string c = std::to_string(classRoom);
        return post("listclassroom", as(a)).body + post("listsubject", as(a)).body +
               post("liststudent", as(a, {{"class_room_id", c}})).body;
    }

    Teacher a, b;
    long long classRoom = 0, subject = 0, student = 0, examRoom = 0;
};

TEST_P(Access, ActionsWithoutALoggedInTokenAnswer401) {
    const std::string before = snapshotOfA();
    const std::vector<std::pair<const char*, Fields>> tokens = {
        {"no token", {}},
        {"a token never logged in", {{"tokenID", newToken()}}},
        {"a token the server never made", {{"tokenID", std::string(64, 'a')}}},
    };
    for (const auto& [what, tokenFields] : tokens) {
        for (const auto& [action, fields] : teacherActions()) {
            SCOPED_TRACE(std::string(what) + ": " + action);
            Fields all = tokenFields;
            all.insert(all.end(), fields.begin(), fields.end());
            Reply r = post(action, all, filesFor(action));
            EXPECT_EQ(r.status, 401) << r.body;
            EXPECT_THAT(r.error(), HasSubstr("log in"));
        }
    }
    EXPECT_EQ(snapshotOfA(), before);
}

TEST_P(Access, ATeacherIdOtherThanTheTokensAnswers403) {
    const std::string before = snapshotOfA();
    for (const std::string& wrongId : {std::to_string(b.id), std::string("x"), std::string("")}) {
        for (const auto& [action, fields] : teacherActions()) {
            SCOPED_TRACE(action + " with teacher_id '" + wrongId + "'");
            Fields all{{"tokenID", a.token}, {"teacher_id", wrongId}};
            all.insert(all.end(), fields.begin(), fields.end());
            Reply r = post(action, all, filesFor(action));
            EXPECT_EQ(r.status, 403) << r.body;
        }
    }
    EXPECT_EQ(snapshotOfA(), before);
}

TEST_P(Access, AnotherTeachersIdsAnswer404) {
    const std::string before = snapshotOfA();
    for (const auto& [action, fields] : teacherActions()) {
        if (action == "listclassroom" || action == "addclassroom" || action == "listsubject")
            continue;
        SCOPED_TRACE(action);
        Reply r = post(action, as(b, fields), filesFor(action));
        EXPECT_EQ(r.status, 404) << r.body;
        EXPECT_THAT(r.error(), HasSubstr("not found"));
    }
    EXPECT_EQ(snapshotOfA(), before);
    // And B's own lists hold none of A's records.
    EXPECT_EQ(post("listclassroom", as(b)).json(), Json::array());
    EXPECT_EQ(post("listsubject", as(b)).json(), Json::array());
}

TEST_P(Access, AStudentMustBeInTheClassRoomNamed) {
    const long long other = addClassRoom(a, "A's other class");
    Reply r = post("deletestudent", tokenOnly(a, {{"id", std::to_string(student)},
                                                  {"class_room_id", std::to_string(other)}}));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(listStudents(a, classRoom).size(), 1u);
}

TEST_P(Access, UnknownActionsAndWrongVerbsAreRefused) {
    const std::vector<std::tuple<std::string, int>> cases = {
        {"/index.php?r=api/nosuchaction", 404},
        {"/index.php?r=site/login", 404},
        {"/index.php", 404},
        {"/elsewhere", 404},
        {"/index.php?r=api/listclassroom", 405},  // a GET of a POST action
    };
    for (const auto& [path, status] : cases) {
        SCOPED_TRACE(path);
        Reply r = get(path);
        EXPECT_EQ(r.status, status);
        EXPECT_FALSE(r.error().empty());
    }
}

TEST_P(Access, TheHealthRouteAnswersWithoutADatabaseSession) {
    // Every session of the pool is leased: a route that needed one would wait.
    std::vector<std::unique_ptr<soci::session>> held;
    for (std::size_t i = 0; i < app().database().poolSize(); ++i) {
        held.push_back(std::make_unique<soci::session>(app().database().pool()));
    }
    Reply r = get("/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "ok\n");
    EXPECT_THAT(r.contentType, HasSubstr("text/plain"));
    EXPECT_THAT(logText(), HasSubstr("GET /health 200"));
    held.clear();

    EXPECT_EQ(postPath("/health").status, 405);
}

SORVANE_ON_EVERY_DATABASE(Access);

}  // namespace
}  // namespace sorvane::test
