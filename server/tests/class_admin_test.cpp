#include <gmock/gmock.h>

#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ClassAdmin : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        if (IsSkipped()) return;
        t = signUpAndLogIn("teacher");
    }
    std::vector<std::string> names(const Json& list, const char* key) {
        std::vector<std::string> out;
        for (const auto& r : list) out.push_back(r[key].get<std::string>());
        return out;
    }
    Teacher t;
};

TEST_P(ClassAdmin, ClassRoomsAreListedNewestFirstWithIntegerIdsAndStudentCounts) {
    Reply added = post("addclassroom", as(t, {{"class_room_name", "ປ.1"}}));
    ASSERT_EQ(added.status, 200) << added.body;
    const Json record = added.json();
    ASSERT_TRUE(record["id"].is_number_integer());
    EXPECT_EQ(record,
              Json({{"id", record["id"]}, {"class_room_name", "ປ.1"}, {"count_student", 0}}));

    const long long second = addClassRoom(t, "5B");
    addStudent(t, second, "S1");
    const long long gone = addStudent(t, second, "S2");
    addStudent(t, second, "S3");
    ASSERT_EQ(post("deletestudent", tokenOnly(t, {{"id", std::to_string(gone)}})).status, 200);

    const Json list = post("listclassroom", as(t)).json();
    EXPECT_EQ(names(list, "class_room_name"), (std::vector<std::string>{"5B", "ປ.1"}));
    ASSERT_TRUE(list[0]["count_student"].is_number_integer());
    EXPECT_EQ(list[0]["count_student"], 2) << "deleted students are not counted";
}

TEST_P(ClassAdmin, EditingAndDeletingAClassRoom) {
    const long long id = addClassRoom(t, "Old name");
    Reply edited =
        post("editclassroom", as(t, {{"class_room_name", "New name"}, {"id", std::to_string(id)}}));
    ASSERT_EQ(edited.status, 200) << edited.body;
    EXPECT_EQ(edited.json()["class_room_name"], "New name");
    EXPECT_EQ(post("listclassroom", as(t)).json()[0]["class_room_name"], "New name");

    EXPECT_EQ(listStudents(t, id), Json::array()) << "an empty class room lists no students";
    const long long subject = addSubject(t, id, "Maths");
    ASSERT_EQ(post("deleteclassroom", as(t, {{"id", std::to_string(id)}})).status, 200);
    EXPECT_EQ(post("listclassroom", as(t)).json(), Json::array());
    EXPECT_EQ(post("listsubject", as(t)).json(), Json::array()) << "its subjects go with it";
    EXPECT_EQ(post("liststudent", as(t, {{"class_room_id", std::to_string(id)}})).status, 404);
    EXPECT_EQ(post("deletesubject", as(t, {{"id", std::to_string(subject)}})).status, 404);
}

TEST_P(ClassAdmin, SubjectsHaveStringIdsStringWeightsAndTheirClassRoomNested) {
    const long long room = addClassRoom(t, "5A");
    addStudent(t, room, "S1");
    // Weights are kept as typed.
    Reply added = post("addsubject", as(t, {{"class_room_id", std::to_string(room)},
                                            {"title", "Lao language"},
                                            {"score_class_room", "10"},
                                            {"score_activity", "020"},
                                            {"score_exam", "100"}}));
    ASSERT_EQ(added.status, 200) << added.body;
    const Json s = added.json();
    ASSERT_TRUE(s["id"].is_string());
    EXPECT_THAT(s["id"].get<std::string>(), ::testing::MatchesRegex("[0-9]+"));
    EXPECT_EQ(
        s, Json({{"id", s["id"]},
                 {"title", "Lao language"},
                 {"score_class_room", "10"},
                 {"score_activity", "020"},
                 {"score_exam", "100"},
                 {"classRoom", {{"id", room}, {"class_room_name", "5A"}, {"count_student", 1}}}}));
    EXPECT_EQ(post("listsubject", as(t)).json(), Json::array({s}));
}

// A weight is a whole number from 0 to 100: anything else is refused with its own code,
// on a new subject and on an edit, and nothing is stored.
TEST_P(ClassAdmin, WeightsThatAreNotWholeNumbersFrom0To100AreRefused) {
    const long long room = addClassRoom(t, "5A");
    const long long maths = addSubject(t, room, "Maths");
    const Json before = post("listsubject", as(t)).json();
    for (const std::string field : {"score_class_room", "score_activity", "score_exam"}) {
        for (const std::string weight : {"abc", "-5", "999", "101", "3.5", "1e2", "10%", "-0x1"}) {
            Fields fields = {{"class_room_id", std::to_string(room)},
                             {"title", "Art"},
                             {"score_class_room", "10"},
                             {"score_activity", "30"},
                             {"score_exam", "60"}};
            for (auto& [name, value] : fields)
                if (name == field) value = weight;
            SCOPED_TRACE(field + " = " + weight);
            Reply added = post("addsubject", as(t, fields));
            EXPECT_EQ(added.status, 422) << added.body;
            EXPECT_EQ(added.json().value("code", ""), "invalid_weight");
            EXPECT_FALSE(added.error().empty());
            fields.push_back({"id", std::to_string(maths)});
            Reply edited = post("editsubject", as(t, fields));
            EXPECT_EQ(edited.status, 422) << edited.body;
            EXPECT_EQ(edited.json().value("code", ""), "invalid_weight");
        }
    }
    EXPECT_EQ(post("listsubject", as(t)).json(), before);
    // The ends of the range are weights.
    Reply edges = post("addsubject", as(t, {{"class_room_id", std::to_string(room)},
                                            {"title", "Art"},
                                            {"score_class_room", "0"},
                                            {"score_activity", "100"},
                                            {"score_exam", "0"}}));
    EXPECT_EQ(edges.status, 200) << edges.body;
}

TEST_P(ClassAdmin, SubjectsByClassRoomEditAndDelete) {
    const long long a = addClassRoom(t, "A"), b = addClassRoom(t, "B");
    const long long maths = addSubject(t, a, "Maths");
    addSubject(t, a, "Science");
    addSubject(t, b, "Art");
    auto titlesOf = [&](long long room) {
        return names(
            post("listsubjectbyclassroom", as(t, {{"class_room_id", std::to_string(room)}})).json(),
            "title");
    };
    EXPECT_THAT(titlesOf(a), ElementsAre("Science", "Maths"));
    EXPECT_THAT(titlesOf(b), ElementsAre("Art"));

    // Editing may move a subject to another class room.
    Reply edited = post("editsubject", as(t, {{"class_room_id", std::to_string(b)},
                                              {"title", "Mathematics"},
                                              {"score_class_room", "1"},
                                              {"score_activity", "2"},
                                              {"score_exam", "3"},
                                              {"id", std::to_string(maths)}}));
    ASSERT_EQ(edited.status, 200) << edited.body;
    EXPECT_EQ(edited.json()["classRoom"]["class_room_name"], "B");
    EXPECT_THAT(titlesOf(b), ElementsAre("Art", "Mathematics"));

    ASSERT_EQ(post("deletesubject", as(t, {{"id", std::to_string(maths)}})).status, 200);
    EXPECT_THAT(titlesOf(b), ElementsAre("Art"));
    EXPECT_EQ(post("listsubjectbyclassroom", as(t)).status, 422) << "no class room chosen";
}

TEST_P(ClassAdmin, StudentsHaveIntegerIdsAndCodesUniqueInTheirClassRoom) {
    const long long room = addClassRoom(t, "5A"), other = addClassRoom(t, "5B");
    Reply added = post("addstudent", tokenOnly(t, {{"student_code", "S001"},
                                                   {"first_name", "ບຸນ"},
                                                   {"last_name", "Phom"},
                                                   {"class_room_id", std::to_string(room)}}));
    ASSERT_EQ(added.status, 200) << added.body;
    const Json s = added.json();
    ASSERT_TRUE(s["id"].is_number_integer());
    EXPECT_EQ(s, Json({{"id", s["id"]},
                       {"student_code", "S001"},
                       {"first_name", "ບຸນ"},
                       {"last_name", "Phom"}}));
    EXPECT_EQ(listStudents(t, room), Json::array({s}));

    Reply clash = post("addstudent", tokenOnly(t, {{"student_code", "S001"},
                                                   {"first_name", "X"},
                                                   {"last_name", "Y"},
                                                   {"class_room_id", std::to_string(room)}}));
    EXPECT_EQ(clash.status, 409);
    EXPECT_THAT(clash.error(), HasSubstr("S001"));
    addStudent(t, other, "S001");  // another class room may use the code

    const long long second = addStudent(t, room, "S002", "Noy", "Vong");
    Reply edited = post("editstudent", tokenOnly(t, {{"student_code", "S003"},
                                                     {"first_name", "Noy"},
                                                     {"last_name", "Sisouk"},
                                                     {"class_room_id", std::to_string(room)},
                                                     {"id", std::to_string(second)}}));
    ASSERT_EQ(edited.status, 200) << edited.body;
    EXPECT_EQ(edited.json()["last_name"], "Sisouk");
    Reply editClash = post("editstudent", tokenOnly(t, {{"student_code", "S001"},
                                                        {"first_name", "Noy"},
                                                        {"last_name", "Sisouk"},
                                                        {"class_room_id", std::to_string(room)},
                                                        {"id", std::to_string(second)}}));
    EXPECT_EQ(editClash.status, 409);

    ASSERT_EQ(post("deletestudent", tokenOnly(t, {{"id", std::to_string(s["id"].get<long long>())},
                                                  {"class_room_id", std::to_string(room)}}))
                  .status,
              200);
    EXPECT_EQ(names(listStudents(t, room), "student_code"), std::vector<std::string>{"S003"});
    addStudent(t, room, "S001");  // a deleted student's code is free again
}

TEST_P(ClassAdmin, EmptyFieldsAreRefusedWith422) {
    const std::string room = std::to_string(addClassRoom(t, "5A"));
    const std::string student = std::to_string(addStudent(t, std::stoll(room), "S1"));
    const std::vector<std::pair<std::string, Fields>> cases = {
        {"addclassroom", as(t, {{"class_room_name", ""}})},
        {"editclassroom", as(t, {{"class_room_name", " "}, {"id", room}})},
        {"editclassroom", as(t, {{"class_room_name", "x"}})},
        {"addsubject", as(t, {{"title", "T"},
                              {"score_class_room", "1"},
                              {"score_activity", "1"},
                              {"score_exam", "1"}})},
        {"addsubject", as(t, {{"class_room_id", room},
                              {"title", ""},
                              {"score_class_room", "1"},
                              {"score_activity", "1"},
                              {"score_exam", "1"}})},
        {"addsubject", as(t, {{"class_room_id", room},
                              {"title", "T"},
                              {"score_class_room", "1"},
                              {"score_activity", "1"}})},
        {"addstudent", tokenOnly(t, {{"student_code", ""},
                                     {"first_name", "F"},
                                     {"last_name", "L"},
                                     {"class_room_id", room}})},
        {"addstudent", tokenOnly(t, {{"student_code", "S9"},
                                     {"first_name", "F"},
                                     {"last_name", ""},
                                     {"class_room_id", room}})},
        {"editstudent",
         tokenOnly(
             t, {{"student_code", "S1"}, {"first_name", ""}, {"last_name", "L"}, {"id", student}})},
        {"deletestudent", tokenOnly(t, {{"id", "seven"}})},
    };
    for (const auto& [action, fields] : cases) {
        SCOPED_TRACE(action + " " + Json(fields).dump());
        Reply r = post(action, fields);
        EXPECT_EQ(r.status, 422) << r.body;
        EXPECT_FALSE(r.error().empty());
    }
    EXPECT_EQ(post("listsubject", as(t)).json(), Json::array());
    EXPECT_EQ(listStudents(t, std::stoll(room)).size(), 1u);
}

SORVANE_ON_EVERY_DATABASE(ClassAdmin);

}  // namespace
}  // namespace sorvane::test
