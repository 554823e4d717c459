// A create sent again under the same Idempotency-Key (a dropped connection
// that the client's network stack retried, a user's double submit) creates
// its record once and answers the same both times.
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

const std::string kPng = bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0");

// What the cases build on.
struct Ids {
    std::string token;  // a teacher's
    long long teacher = 0, classRoom = 0, subject = 0, student = 0, exam = 0;
};

struct CreateCase {
    std::string action;
    std::string table;  // where the record lands
    std::function<Fields(const Ids&)> fields;
    std::vector<FilePart> files = {};
};

Fields teacherFields(const Ids& ids, Fields extra) {
    Fields out{{"tokenID", ids.token}, {"teacher_id", std::to_string(ids.teacher)}};
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

std::string str(long long n) { return std::to_string(n); }

// Each create action, with the fields of one valid request.
std::vector<CreateCase> createCases() {
    return {
        {"addclassroom", "class_rooms",
         [](const Ids& i) {
             return teacherFields(i, {{"class_room_name", "6B"}});
         }},
        {"addsubject", "subjects",
         [](const Ids& i) {
             return teacherFields(i, {{"class_room_id", str(i.classRoom)},
                                      {"title", "Science"},
                                      {"score_class_room", "10"},
                                      {"score_activity", "30"},
                                      {"score_exam", "60"}});
         }},
        {"addstudent", "students",
         [](const Ids& i) {
             return teacherFields(i, {{"student_code", "S002"},
                                      {"first_name", "Noy"},
                                      {"last_name", "Phommachanh"},
                                      {"class_room_id", str(i.classRoom)}});
         }},
        {"submitsignup", "teachers",
         [](const Ids& i) {
             return Fields{{"tokenID", i.token},        {"first_name", "Kham"},
                           {"last_name", "Vong"},       {"phone_number", "020 5555 0001"},
                           {"email", "kham@school.la"}, {"username", "kham"},
                           {"password", "pw-kham"}};
         }},
        {"createexam", "exam_rooms",
         [](const Ids& i) {
             return teacherFields(i, {{"subject_id", str(i.subject)},
                                      {"start_date", "2025-06-21 08:00"},
                                      {"end_date", "2025-06-21 09:00"},
                                      {"url_answer", "Code000002"},
                                      {"time_answer", "60"}});
         }},
        {"creatquestion", "questions",
         [](const Ids& i) {
             return teacherFields(i, {{"exam_id", str(i.exam)},
                                      {"question", "2 + 2"},
                                      {"answer1", "3"},
                                      {"answer2", "4"},
                                      {"answer3", "5"},
                                      {"answer4", "22"},
                                      {"answer_correct", "2"}});
         }},
        {"duplicateexam", "exam_rooms",
         [](const Ids& i) {
             return teacherFields(i, {{"exam_id", str(i.exam)}, {"url_answer", "Code000003"}});
         }},
        {"inputqascore", "qa_scores",
         [](const Ids& i) {
             return teacherFields(i, {{"subject_id", str(i.subject)},
                                      {"student_id", str(i.student)},
                                      {"activity_id", "1"},
                                      {"score", "7"}});
         }},
        {"uploadimage",
         "images",
         [](const Ids& i) {
             return Fields{{"tokenID", i.token}, {"class_room_id", str(i.exam)}};
         },
         {{"uploadimg", "a.png", kPng}}},
    };
}

class IdempotencyTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        if (IsSkipped()) return;
        const ClassFixture c = makeClass({.teacher = "somchai", .students = {{"S001"}}});
        ids.token = c.t.token;
        ids.teacher = c.t.id;
        ids.classRoom = c.classRoom;
        ids.subject = c.subject;
        ids.student = c.students[0];
        ids.exam = createExam(c.t, c.subject, "2025-06-20 08:00", "2025-06-20 09:30", "Code000001");
    }

    long long count(const std::string& table) {
        soci::session sql(app().database().pool());
        long long n = 0;
        sql << "SELECT COUNT(*) FROM " + table, soci::into(n);
        return n;
    }

    Reply send(const CreateCase& c, const std::string& key) {
        return post(c.action, c.fields(ids), c.files, {{"Idempotency-Key", key}});
    }

    Ids ids;
};

TEST_P(IdempotencyTest, aCreateSentTwiceUnderOneKeyCreatesOnceAndAnswersAlike) {
    int n = 0;
    for (const CreateCase& c : createCases()) {
        SCOPED_TRACE(c.action);
        const long long before = count(c.table);
        const std::string key = "9b2f4c1e-0000-4000-8000-00000000000" + std::to_string(n++);
        const Reply first = send(c, key);
        ASSERT_EQ(first.status, 200) << first.body;
        const Reply again = send(c, key);
        EXPECT_EQ(again.status, 200);
        EXPECT_EQ(again.contentType, first.contentType);
        EXPECT_EQ(again.body, first.body);
        EXPECT_EQ(count(c.table), before + 1);
    }
}

TEST_P(IdempotencyTest, withoutTheHeaderEveryRequestCreatesAsBefore) {
    const CreateCase room = createCases().front();
    const long long before = count("class_rooms");
    EXPECT_EQ(post(room.action, room.fields(ids)).status, 200);
    EXPECT_EQ(post(room.action, room.fields(ids)).status, 200);
    EXPECT_EQ(count("class_rooms"), before + 2);
}

TEST_P(IdempotencyTest, differentKeysCreateDifferentRecords) {
    const CreateCase room = createCases().front();
    const long long before = count("class_rooms");
    EXPECT_NE(send(room, "key-1").body, send(room, "key-2").body);
    EXPECT_EQ(count("class_rooms"), before + 2);
}

// Several copies of one request at the same moment: the key's row, inserted in
// the transaction of the create, lets exactly one commit. The exam code is a
// second unique row the copies race for.
TEST_P(IdempotencyTest, racingRepeatsUnderOneKeyCreateOnce) {
    for (const std::string action : {"addclassroom", "createexam"}) {
        SCOPED_TRACE(action);
        CreateCase c;
        for (const CreateCase& each : createCases()) {
            if (each.action == action) c = each;
        }
        const long long before = count(c.table);
        constexpr int kCopies = 12;
        std::vector<Reply> replies(kCopies);
        std::vector<std::thread> threads;
        std::latch start(kCopies);
        for (int i = 0; i < kCopies; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                replies[i] = send(c, "race-" + c.action);
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(count(c.table), before + 1);
        for (const Reply& r : replies) {
            EXPECT_EQ(r.status, 200) << r.body;
            EXPECT_EQ(r.body, replies.front().body);
        }
    }
}

TEST_P(IdempotencyTest, aRepeatAfterAServerRestartGetsTheKeptAnswer) {
    const CreateCase room = createCases().front();
    const long long before = count("class_rooms");
    const Reply first = send(room, "before-restart");
    ASSERT_EQ(first.status, 200);
    restartServer();
    const Reply again = send(room, "before-restart");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(count("class_rooms"), before + 1);
}

TEST_P(IdempotencyTest, aRefusedRequestKeepsNothingSoItsCorrectedRepeatIsHandled) {
    Fields empty = teacherFields(ids, {{"class_room_name", "  "}});
    EXPECT_EQ(post("addclassroom", empty, {}, {{"Idempotency-Key", "k"}}).status, 422);
    const long long before = count("class_rooms");
    EXPECT_EQ(send(createCases().front(), "k").status, 200);
    EXPECT_EQ(count("class_rooms"), before + 1);
}

TEST_P(IdempotencyTest, aKeyBelongsToTheTokenThatSentIt) {
    const CreateCase room = createCases().front();
    const Reply mine = send(room, "shared-key");
    ASSERT_EQ(mine.status, 200);
    const Teacher other = signUpAndLogIn("bounmy");
    const Reply theirs = post("addclassroom", as(other, {{"class_room_name", "6B"}}), {},
                              {{"Idempotency-Key", "shared-key"}});
    ASSERT_EQ(theirs.status, 200);
    EXPECT_NE(theirs.json()["id"], mine.json()["id"]);
}

// A repeat is a request like any other: a token that could no longer create
// the record gets no kept answer either (here a question with its right answer).
TEST_P(IdempotencyTest, aRepeatPassesTheTokenChecksOfTheFirstRequest) {
    CreateCase question;
    for (const CreateCase& each : createCases()) {
        if (each.action == "creatquestion") question = each;
    }
    // A login of the day of the exam, so that the check-in below finds it fresh.
    setLocalClock("2025-06-20 07:00:00");
    ids.token = newToken();
    ASSERT_EQ(
        post("login", {{"tokenID", ids.token}, {"username", "somchai"}, {"password", "pw-somchai"}})
            .status,
        200);

    const Reply first = send(question, "q-1");
    ASSERT_EQ(first.status, 200) << first.body;
    const Fields replay{{"tokenID", ids.token}};
    ASSERT_EQ(post(question.action, replay, {}, {{"Idempotency-Key", "q-1"}}).body, first.body)
        << "a bare repeat with a live token is answered as before";

    // After the token is re-bound to a student by an exam check-in.
    setLocalClock("2025-06-20 08:30:00");
    const Reply seat =
        post("checkexam",
             {{"tokenID", ids.token}, {"code_student", "S001"}, {"code_exam", "Code000001"}});
    ASSERT_EQ(seat.status, 200) << seat.body;
    Reply rebound = post(question.action, replay, {}, {{"Idempotency-Key", "q-1"}});
    EXPECT_EQ(rebound.status, 401) << rebound.body;
    EXPECT_EQ(rebound.body.find("answer"), std::string::npos) << rebound.body;

    // After a logout.
    const Teacher second = signUpAndLogIn("bounmy");
    const long long room = addClassRoom(second, "6B");
    const Fields fields = as(second, {{"class_room_name", "6C"}});
    ASSERT_EQ(post("addclassroom", fields, {}, {{"Idempotency-Key", "r-1"}}).status, 200);
    ASSERT_EQ(post("logout", {{"tokenID", second.token}}).status, 200);
    Reply loggedOut = post("addclassroom", fields, {}, {{"Idempotency-Key", "r-1"}});
    EXPECT_EQ(loggedOut.status, 401) << loggedOut.body;
    EXPECT_GT(room, 0);

    // After the login has been idle too long.
    const Teacher third = signUpAndLogIn("khamla");
    const Fields mine = as(third, {{"class_room_name", "7A"}});
    ASSERT_EQ(post("addclassroom", mine, {}, {{"Idempotency-Key", "i-1"}}).status, 200);
    advanceClock(13 * 3600);
    Reply idle = post("addclassroom", mine, {}, {{"Idempotency-Key", "i-1"}});
    EXPECT_EQ(idle.status, 401) << idle.body;
}

// A sign-up needs no login: its key alone must not hand one person's answer
// (name, phone, email) to another who happens to send the same key.
TEST_P(IdempotencyTest, signUpsUnderOneKeyAreEachTheirOwn) {
    const auto signUp = [&](const Fields& extra, const std::string& name) {
        Fields f{{"first_name", "Kham"},
                 {"last_name", "Vong"},
                 {"phone_number", "020 5555 0001"},
                 {"email", name + "@school.la"},
                 {"username", name},
                 {"password", "pw-" + name}};
        f.insert(f.begin(), extra.begin(), extra.end());
        return post("submitsignup", f, {}, {{"Idempotency-Key", "signup-1"}});
    };
    const long long before = count("teachers");
    for (const Fields& token : {Fields{}, Fields{{"tokenID", ""}}}) {
        const std::string a = "a" + std::to_string(token.size());
        const std::string b = "b" + std::to_string(token.size());
        const Reply first = signUp(token, a);
        ASSERT_EQ(first.status, 200) << first.body;
        EXPECT_EQ(signUp(token, a).body, first.body) << "the same person's repeat";
        const Reply other = signUp(token, b);
        ASSERT_EQ(other.status, 200) << other.body;
        EXPECT_EQ(other.json()["username"], b);
        EXPECT_EQ(other.body.find(a + "@school.la"), std::string::npos) << other.body;
        EXPECT_EQ(post("login", {{"tokenID", newToken()}, {"username", b}, {"password", "pw-" + b}})
                      .status,
                  200);
    }
    EXPECT_EQ(count("teachers"), before + 4);
}

TEST_P(IdempotencyTest, aKeyUsedForAnotherActionIsRefused) {
    const auto cases = createCases();
    ASSERT_EQ(send(cases[0], "once-only").status, 200);
    const Reply other = send(cases[1], "once-only");
    EXPECT_EQ(other.status, 422);
    EXPECT_FALSE(other.error().empty());
}

TEST_P(IdempotencyTest, unreadableKeysAreRefused) {
    const CreateCase room = createCases().front();
    const long long before = count("class_rooms");
    for (const std::string& bad : {std::string(256, 'k'), std::string("with space")}) {
        EXPECT_EQ(send(room, bad).status, 400) << bad;
    }
    EXPECT_EQ(count("class_rooms"), before);
}

TEST_P(IdempotencyTest, keptAnswersAreForgottenAfterADay) {
    const CreateCase room = createCases().front();
    ASSERT_EQ(send(room, "old").status, 200);
    // Steps shorter than the login's idle limit, so that the teacher stays logged in.
    for (const std::string key : {"after-11h", "after-22h", "after-25h"}) {
        advanceClock(key == "after-25h" ? 3 * 3600 : 11 * 3600);
        ASSERT_EQ(send(room, key).status, 200) << key;
    }
    soci::session sql(app().database().pool());
    std::vector<std::string> kept(10);
    sql << "SELECT idem_key FROM idempotency_keys ORDER BY created_at", soci::into(kept);
    EXPECT_EQ(kept, (std::vector<std::string>{"after-11h", "after-22h", "after-25h"}));
}

SORVANE_ON_EVERY_DATABASE(IdempotencyTest);

}  // namespace
}  // namespace sorvane::test
