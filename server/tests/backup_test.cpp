// Backups of a running SQLite server, and the service's configuration file.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "cli.hpp"
#include "config_file.hpp"
#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::HasSubstr;

std::string sqlitePath(const std::string& databaseArgument) {
    return databaseArgument.substr(std::string("sqlite:").size());
}

int cli(std::vector<std::string> words, std::string* output = nullptr) {
    words.insert(words.begin(), "sorvane-server");
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    std::ostringstream out, err;
    const int rc = runCli(static_cast<int>(argv.size()), argv.data(), out, err);
    if (output) *output = out.str() + err.str();
    return rc;
}

class Backup : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        if (IsSkipped()) return;
        dir = std::filesystem::path(sqlitePath(databaseArgument())).parent_path();
    }
    std::filesystem::path dir;
};

// Students answer while the backup is taken. Each (student, question) is
// answered once, so an answer acknowledged before the backup began must be in
// the copy with the choice that was acknowledged.
TEST_P(Backup, aBackupTakenUnderLoadHoldsEveryAnswerAcknowledgedBeforeIt) {
    constexpr int kStudents = 4, kQuestions = 60;
    ClassPlan plan;
    for (int i = 0; i < kStudents; ++i) plan.students.push_back({"S" + std::to_string(i)});
    const ClassFixture c = makeClass(plan);
    const Teacher& t = c.t;
    const long long subject = c.subject;
    const std::vector<long long>& students = c.students;
    setLocalClock("2025-03-05 07:00:00");
    const long long exam =
        createExam(t, subject, "2025-03-05 08:00", "2025-03-05 10:00", "ExamCode01");
    for (int q = 0; q < kQuestions; ++q)
        createQuestion(t, exam, "Q" + std::to_string(q), 1 + q % 4);
    setLocalClock("2025-03-05 08:30:00");
    const Json questions = post("listquestion", as(t, {{"exam_id", std::to_string(exam)}})).json();
    ASSERT_EQ(questions.size(), std::size_t(kQuestions));

    std::mutex mutex;
    std::map<std::pair<long long, std::string>, std::string> acknowledged;  // (student, question)
    std::atomic<int> acks{0};
    std::vector<std::thread> writers;
    for (int s = 0; s < kStudents; ++s) {
        const std::string token = newToken();
        ASSERT_EQ(post("checkexam", {{"tokenID", token},
                                     {"code_student", "S" + std::to_string(s)},
                                     {"code_exam", "ExamCode01"}})
                      .status,
                  200);
        writers.emplace_back([&, s, token] {
            for (const auto& q : questions) {
                const std::string question = q["id"].get<std::string>();
                const std::string answer = q["answers"][s % 4]["id"].get<std::string>();
                Reply r = post("answerquestion", {{"tokenID", token},
                                                  {"question_id", question},
                                                  {"answer_id", answer},
                                                  {"student_id", std::to_string(students[s])},
                                                  {"exam_id", std::to_string(exam)}});
                if (r.status != 200) continue;
                std::lock_guard lock(mutex);
                acknowledged[{students[s], question}] = answer;
                ++acks;
            }
        });
    }
    while (acks < kStudents * kQuestions / 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::map<std::pair<long long, std::string>, std::string> before;
    {
        std::lock_guard lock(mutex);
        before = acknowledged;
    }
    const std::string copy = (dir / "backup.db").string();
    std::string said;
    EXPECT_EQ(cli({"backup", copy, "--database", databaseArgument()}, &said), 0) << said;
    const int acksAtBackupEnd = acks;
    for (auto& w : writers) w.join();
    EXPECT_LT(acksAtBackupEnd, kStudents * kQuestions) << "the writers had finished: no load";

    const std::string fresh = "sqlite:" + (dir / "restored.db").string();
    ASSERT_EQ(cli({"restore-backup", copy, "--database", fresh}, &said), 0) << said;
    soci::session sql;
    store::openSession(sql, store::parseDatabaseUrl(fresh));
    for (const auto& [key, answer] : before) {
        long long answerId = 0;
        soci::indicator ind = soci::i_null;
        sql << "SELECT answer_id FROM student_answers WHERE student_id = :s AND question_id = :q",
            soci::use(key.first), soci::use(std::stoll(key.second)), soci::into(answerId, ind);
        ASSERT_EQ(ind, soci::i_ok) << "lost: student " << key.first << " question " << key.second;
        EXPECT_EQ(std::to_string(answerId), answer);
    }
}

TEST_P(Backup, refusesWhatWouldLoseOrMixData) {
    std::string said;
    const std::string existing = (dir / "existing.db").string();
    std::ofstream(existing) << "keep me";
    EXPECT_NE(cli({"backup", existing, "--database", databaseArgument()}, &said), 0);
    EXPECT_THAT(said, HasSubstr("exists"));
    std::ifstream kept(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");

    // A file that is not a Sorvane database is not put in place of one.
    const std::string target = "sqlite:" + (dir / "target.db").string();
    EXPECT_NE(cli({"restore-backup", existing, "--database", target}, &said), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "target.db"));

    EXPECT_EQ(cli({"backup", (dir / "x.db").string(), "--database", "postgresql://u@h/db"}, &said),
              2);
    EXPECT_THAT(said, HasSubstr("pg_dump"));
}

// The service reads its options from a file; the backup command shows which
// database was read.
TEST_P(Backup, optionsComeFromTheConfigurationFileAndTheCommandLineWins) {
    const std::string conf = (dir / "sorvane-server.conf").string();
    std::ofstream(conf) << "# the service's options\n\n  database = " << databaseArgument()
                        << "  \nthreads=2\n";
    std::string said;
    EXPECT_EQ(cli({"--config", conf, "backup", (dir / "a.db").string()}, &said), 0) << said;
    EXPECT_TRUE(std::filesystem::exists(dir / "a.db"));
    EXPECT_NE(cli({"--config", conf, "--database", "postgresql://u@h/db", "backup",
                   (dir / "b.db").string()},
                  &said),
              0);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.db"));
}

INSTANTIATE_TEST_SUITE_P(Db, Backup, ::testing::Values(Backend::Sqlite), backendName);

TEST(ConfigFile, badLinesAreNamedByFileAndLine) {
    const auto path =
        std::filesystem::temp_directory_path() / ("sorvane-conf-" + std::to_string(::getpid()));
    for (const std::string bad :
         {"listen 127.0.0.1:8080", "--listen = x", " = x", "config = other"}) {
        std::ofstream(path) << "# ok\nthreads = 2\n" << bad << "\n";
        try {
            readConfigFile(path.string());
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(path.string() + ":3")) << bad;
        }
    }
    std::ofstream(path) << "trusted-proxy = 10.0.0.1\ntrusted-proxy = 10.0.0.2\n";
    EXPECT_EQ(
        readConfigFile(path.string()),
        (std::vector<std::string>{"--trusted-proxy", "10.0.0.1", "--trusted-proxy", "10.0.0.2"}));
    std::filesystem::remove(path);
    EXPECT_THROW(readConfigFile(path.string()), std::runtime_error);
}

}  // namespace
}  // namespace sorvane::test
