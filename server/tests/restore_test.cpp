#include <sstream>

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

SORVANE_ON_EVERY_DATABASE(Restore);

}  // namespace
}  // namespace sorvane::test
