#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app.hpp"

namespace sorvane::test {

using Json = nlohmann::ordered_json;

enum class Backend { Sqlite, Postgres };

// Form fields in the order they are sent.
using Fields = std::vector<std::pair<std::string, std::string>>;

struct FilePart {
    std::string field;
    std::string fileName;
    std::string content;
};

struct Reply {
    int status = 0;
    std::string contentType;
    std::string body;
    // Header lines by lower-case name.
    std::map<std::string, std::string> headers;
    std::string header(const std::string& lowerCaseName) const;
    // The body as JSON; a test failure (and null) when it is not JSON.
    Json json() const;
    std::string error() const;  // the "error" text of a refusal
};

struct Teacher {
    std::string token;
    long long id = 0;
    std::string username;
};

// A subject's three weights, as the subject form sends them.
struct Weights {
    std::string classRoom = "10";
    std::string activity = "30";
    std::string exam = "60";
};

// One student of a class made by makeClass; the names default as addStudent's.
struct NewStudent {
    std::string code;
    std::string first = "First";
    std::string last = "Last";
};

// The class most suites start from: a teacher signed up and logged in (see
// signUpAndLogIn), a class room, one subject of it, the class room's students
// and, when asked, an exam room of the subject made by the store (addExamRoom).
struct ClassPlan {
    std::string teacher = "teacher";
    std::string classRoom = "5A";
    std::string subject = "Maths";
    Weights weights = {};
    std::vector<NewStudent> students = {};
    bool examRoom = false;
};

// The ids of what makeClass made, under the names the suites give them.
struct ClassFixture {
    Teacher t;
    long long classRoom = 0;
    long long subject = 0;
    std::vector<long long> students;  // in the order of ClassPlan::students
    long long examRoom = 0;           // 0 unless asked for
};

// Starts sorvane-server in-process on a free port with a fresh database (a
// temporary SQLite file, or a new schema in the PostgreSQL test database)
// and talks HTTP to it. PostgreSQL cases skip when no database is given.
class ApiTest : public ::testing::TestWithParam<Backend> {
protected:
    // Lets a suite change the server's options before it starts.
    virtual void configure(AppOptions&) {}
    void SetUp() override;
    void TearDown() override;

    // POST /index.php?r=api/ACTION as multipart/form-data, with any extra headers.
    Reply post(const std::string& action, const Fields& fields,
               const std::vector<FilePart>& files = {}, const Fields& headers = {});
    // The same, as a reverse proxy forwarding for `address` would send it.
    Reply postFrom(const std::string& address, const std::string& action, const Fields& fields);
    Reply postRaw(const std::string& action, const std::string& contentType,
                  const std::string& body);
    Reply get(const std::string& path);
    // POST with an empty body to any path.
    Reply postPath(const std::string& path);

    std::string newToken();
    // Signs a teacher up with password "pw-<username>" and logs in.
    Teacher signUpAndLogIn(const std::string& username);
    // tokenID and teacher_id first, then the extra fields.
    static Fields as(const Teacher& teacher, Fields extra = {});
    static Fields tokenOnly(const Teacher& teacher, Fields extra = {});

    long long addClassRoom(const Teacher& t, const std::string& name);
    long long addSubject(const Teacher& t, long long classRoomId, const std::string& title,
                         const Weights& weights = {});
    long long addStudent(const Teacher& t, long long classRoomId, const std::string& code,
                         const std::string& first = "First", const std::string& last = "Last");
    // Weights written by the store, as an older server kept whatever was typed.
    void storeWeights(long long subjectId, long long classRoomId, const std::string& title,
                      const Weights& weights);
    // An exam room made by the store, with a code of its own.
    long long addExamRoom(long long subjectId);
    Json listStudents(const Teacher& t, long long classRoomId);
    // api/createexam with local "yyyy-MM-dd HH:mm" times; the new exam room's id.
    long long createExam(const Teacher& t, long long subjectId, const std::string& start,
                         const std::string& end, const std::string& code);
    // api/creatquestion with answers "<question> A" to "<question> D"; the question's id.
    long long createQuestion(const Teacher& t, long long examRoomId, const std::string& question,
                             int correct);
    // Makes the class, in that order, each part through its helper above.
    ClassFixture makeClass(const ClassPlan& plan = {});
    // students[i][id] for each id, as the attendance and report screens send them.
    static Fields studentsField(const std::vector<long long>& ids);

    void advanceClock(long long seconds) { m_clockOffset += seconds; }
    // Puts the server's clock at a local "yyyy-MM-dd HH:mm:ss".
    void setLocalClock(const std::string& localTime);
    std::string logText();
    // The --database argument that reaches this test's database.
    const std::string& databaseArgument() const { return m_databaseArgument; }
    App& app() { return *m_app; }
    // Stops the server and starts a new one on the same database (a new port).
    void restartServer();

private:
    std::unique_ptr<App> m_app;
    AppOptions m_options;
    std::string m_tempDir;
    std::string m_pgSchema;
    std::string m_databaseArgument;
    std::atomic<long long> m_clockOffset{0};
    std::mutex m_logMutex;
    std::string m_log;
};

// A suite whose cases all start from one class: its SetUp calls setUpClass
// after ApiTest::SetUp, and the cases read t, classRoom, subject, students and
// examRoom.
class ClassTest : public ApiTest, protected ClassFixture {
protected:
    void setUpClass(const ClassPlan& plan = {}) {
        static_cast<ClassFixture&>(*this) = makeClass(plan);
    }
};

// A string literal with embedded NULs, all of it.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

std::string backendName(const ::testing::TestParamInfo<Backend>& info);

// Runs a fixture's TEST_Ps on every database.
#define SORVANE_ON_EVERY_DATABASE(Suite)                                                         \
    INSTANTIATE_TEST_SUITE_P(                                                                    \
        Db, Suite,                                                                               \
        ::testing::Values(::sorvane::test::Backend::Sqlite, ::sorvane::test::Backend::Postgres), \
        ::sorvane::test::backendName)

}  // namespace sorvane::test
