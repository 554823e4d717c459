#include "support/api_test.hpp"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include <httplib.h>

#include "auth/tokens.hpp"
#include "local_time.hpp"
#include "store/database.hpp"
#include "store/exam_rooms.hpp"
#include "store/subjects.hpp"

namespace sorvane::test {

namespace {

constexpr long long kStartTime = 1'750'000'000;  // a fixed "now" that tests move on

const char* postgresUrl() {
    const char* url = std::getenv("SORVANE_TEST_POSTGRES_URL");
    return url && *url ? url : nullptr;
}

Reply toReply(const httplib::Result& result) {
    if (!result) {
        ADD_FAILURE() << "no HTTP answer: " << httplib::to_string(result.error());
        return {};
    }
    Reply reply{result->status, result->get_header_value("Content-Type"), result->body, {}};
    for (const auto& [name, value] : result->headers) {
        std::string key = name;
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        reply.headers[key] = value;
    }
    return reply;
}

}  // namespace

Json Reply::json() const {
    Json value = Json::parse(body, nullptr, false);
    if (value.is_discarded()) {
        ADD_FAILURE() << "not JSON (status " << status << "): " << body;
        return nullptr;
    }
    return value;
}

std::string Reply::header(const std::string& lowerCaseName) const {
    auto found = headers.find(lowerCaseName);
    return found == headers.end() ? std::string() : found->second;
}

std::string Reply::error() const {
    Json value = json();
    if (!value.is_object() || !value.contains("error") || !value["error"].is_string()) {
        ADD_FAILURE() << "not a refusal {\"error\": ...}: " << body;
        return {};
    }
    return value["error"].get<std::string>();
}

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

void ApiTest::SetUp() {
    AppOptions options;
    options.listen = {"127.0.0.1", 0, 2, {}};
    options.dbConnections = 3;
    options.settings.passwordCost = auth::PasswordCost::Minimum;
    options.settings.clock = [this] { return kStartTime + m_clockOffset.load(); };
    options.settings.log = [this](std::string_view line) {
        std::lock_guard lock(m_logMutex);
        m_log.append(line).append("\n");
    };
    // The test binary is not a server: uploads go to the real server binary.
    options.settings.spreadsheetReader = SORVANE_SERVER_BINARY;

    if (GetParam() == Backend::Postgres) {
        const char* url = postgresUrl();
        if (!url) GTEST_SKIP() << "SORVANE_TEST_POSTGRES_URL is not set";
        m_pgSchema = "test_" + auth::randomHex(8);
        soci::session admin;
        store::openSession(admin, {store::Dialect::Postgres, url});
        admin << "CREATE SCHEMA " + m_pgSchema;
        m_databaseArgument =
            std::string("postgresql:") + url + " options='-csearch_path=" + m_pgSchema + "'";
    } else {
        m_tempDir =
            (std::filesystem::temp_directory_path() / ("sorvane-test-" + auth::randomHex(8)))
                .string();
        std::filesystem::create_directories(m_tempDir);
        m_databaseArgument = "sqlite:" + m_tempDir + "/test.db";
    }
    options.database = store::parseDatabaseUrl(m_databaseArgument);
    configure(options);
    m_options = options;
    m_app = std::make_unique<App>(std::move(options));
}

void ApiTest::restartServer() {
    m_app.reset();
    m_app = std::make_unique<App>(m_options);
}

void ApiTest::TearDown() {
    m_app.reset();
    if (!m_pgSchema.empty()) {
        soci::session admin;
        store::openSession(admin, {store::Dialect::Postgres, postgresUrl()});
        admin << "DROP SCHEMA " + m_pgSchema + " CASCADE";
    }
    if (!m_tempDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_tempDir, ignored);
    }
}

Reply ApiTest::post(const std::string& action, const Fields& fields,
                    const std::vector<FilePart>& files, const Fields& headers) {
    httplib::MultipartFormDataItems items;
    for (const auto& [name, value] : fields) items.push_back({name, value, "", ""});
    for (const auto& f : files) {
        items.push_back({f.field, f.content, f.fileName, "application/octet-stream"});
    }
    httplib::Client client("127.0.0.1", m_app->port());
    client.set_read_timeout(60, 0);
    httplib::Headers extra;
    for (const auto& [name, value] : headers) extra.emplace(name, value);
    return toReply(client.Post(("/index.php?r=api/" + action).c_str(), extra, items));
}

Reply ApiTest::postFrom(const std::string& address, const std::string& action,
                        const Fields& fields) {
    httplib::MultipartFormDataItems items;
    for (const auto& [name, value] : fields) items.push_back({name, value, "", ""});
    httplib::Client client("127.0.0.1", m_app->port());
    client.set_read_timeout(60, 0);
    return toReply(
        client.Post(("/index.php?r=api/" + action).c_str(), {{"X-Forwarded-For", address}}, items));
}

Reply ApiTest::postRaw(const std::string& action, const std::string& contentType,
                       const std::string& body) {
    httplib::Client client("127.0.0.1", m_app->port());
    return toReply(client.Post(("/index.php?r=api/" + action).c_str(), body, contentType.c_str()));
}

Reply ApiTest::get(const std::string& path) {
    httplib::Client client("127.0.0.1", m_app->port());
    return toReply(client.Get(path.c_str()));
}

Reply ApiTest::postPath(const std::string& path) {
    httplib::Client client("127.0.0.1", m_app->port());
    return toReply(client.Post(path.c_str(), "", "text/plain"));
}

std::string ApiTest::newToken() {
    Reply r = get("/index.php?r=api/apitoken");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.body;
}

Teacher ApiTest::signUpAndLogIn(const std::string& username) {
    Teacher t;
    t.username = username;
    t.token = newToken();
    Reply signUp = post("submitsignup", {{"tokenID", t.token},
                                         {"first_name", "First " + username},
                                         {"last_name", "Last " + username},
                                         {"phone_number", "020 5555 0000"},
                                         {"email", username + "@school.example"},
                                         {"username", username},
                                         {"password", "pw-" + username}});
    EXPECT_EQ(signUp.status, 200) << signUp.body;
    Reply login = post(
        "login", {{"tokenID", t.token}, {"username", username}, {"password", "pw-" + username}});
    EXPECT_EQ(login.status, 200) << login.body;
    Json body = login.json();
    if (body.is_object() && body["id"].is_number_integer()) t.id = body["id"].get<long long>();
    return t;
}

Fields ApiTest::as(const Teacher& teacher, Fields extra) {
    Fields out{{"tokenID", teacher.token}, {"teacher_id", std::to_string(teacher.id)}};
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

Fields ApiTest::tokenOnly(const Teacher& teacher, Fields extra) {
    Fields out{{"tokenID", teacher.token}};
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

long long ApiTest::addClassRoom(const Teacher& t, const std::string& name) {
    Reply r = post("addclassroom", as(t, {{"class_room_name", name}}));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? r.json()["id"].get<long long>() : 0;
}

long long ApiTest::addSubject(const Teacher& t, long long classRoomId, const std::string& title,
                              const Weights& weights) {
    Reply r = post("addsubject", as(t, {{"class_room_id", std::to_string(classRoomId)},
                                        {"title", title},
                                        {"score_class_room", weights.classRoom},
                                        {"score_activity", weights.activity},
                                        {"score_exam", weights.exam}}));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? std::stoll(r.json()["id"].get<std::string>()) : 0;
}

long long ApiTest::addStudent(const Teacher& t, long long classRoomId, const std::string& code,
                              const std::string& first, const std::string& last) {
    Reply r = post("addstudent", tokenOnly(t, {{"student_code", code},
                                               {"first_name", first},
                                               {"last_name", last},
                                               {"class_room_id", std::to_string(classRoomId)}}));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? r.json()["id"].get<long long>() : 0;
}

void ApiTest::storeWeights(long long subjectId, long long classRoomId, const std::string& title,
                           const Weights& weights) {
    soci::session sql(m_app->database().pool());
    store::updateSubject(sql, subjectId, classRoomId,
                         {title, weights.classRoom, weights.activity, weights.exam});
}

long long ApiTest::addExamRoom(long long subjectId) {
    soci::session sql(m_app->database().pool());
    return store::insertExamRoom(
        sql,
        {subjectId, "2025-03-05 08:00:00", "2025-03-05 09:30:00", "Ex" + auth::randomHex(4), "90"},
        kStartTime);
}

long long ApiTest::createExam(const Teacher& t, long long subjectId, const std::string& start,
                              const std::string& end, const std::string& code) {
    Reply r = post("createexam", as(t, {{"subject_id", std::to_string(subjectId)},
                                        {"start_date", start},
                                        {"end_date", end},
                                        {"url_answer", code},
                                        {"time_answer", "90"}}));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? std::stoll(r.json()["id"].get<std::string>()) : 0;
}

long long ApiTest::createQuestion(const Teacher& t, long long examRoomId,
                                  const std::string& question, int correct) {
    Reply r = post("creatquestion", as(t, {{"exam_id", std::to_string(examRoomId)},
                                           {"question", question},
                                           {"answer1", question + " A"},
                                           {"answer2", question + " B"},
                                           {"answer3", question + " C"},
                                           {"answer4", question + " D"},
                                           {"answer_correct", std::to_string(correct)}}));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? std::stoll(r.json()["id"].get<std::string>()) : 0;
}

ClassFixture ApiTest::makeClass(const ClassPlan& plan) {
    ClassFixture c;
    c.t = signUpAndLogIn(plan.teacher);
    c.classRoom = addClassRoom(c.t, plan.classRoom);
    c.subject = addSubject(c.t, c.classRoom, plan.subject, plan.weights);
    for (const NewStudent& s : plan.students) {
        c.students.push_back(addStudent(c.t, c.classRoom, s.code, s.first, s.last));
    }
    if (plan.examRoom) c.examRoom = addExamRoom(c.subject);
    return c;
}

Fields ApiTest::studentsField(const std::vector<long long>& ids) {
    Fields out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        out.push_back({"students[" + std::to_string(i) + "][id]", std::to_string(ids[i])});
    }
    return out;
}

void ApiTest::setLocalClock(const std::string& localTime) {
    auto at = parseLocalDateTime(localTime);
    ASSERT_TRUE(at) << localTime;
    m_clockOffset = *at - kStartTime;
}

Json ApiTest::listStudents(const Teacher& t, long long classRoomId) {
    Reply r = post("liststudent", as(t, {{"class_room_id", std::to_string(classRoomId)}}));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json();
}

std::string ApiTest::logText() {
    std::lock_guard lock(m_logMutex);
    return m_log;
}

}  // namespace sorvane::test
