// The administrator's commands (accounts, the database check) and the
// sign-up policies.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <gmock/gmock.h>
#include <soci/soci.h>

#include "cli.hpp"
#include "store/database.hpp"
#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct CliRun {
    int status = 0;
    std::string out;
    std::string err;
};

// `sorvane-server WORDS... --database <this test's>` in-process, `input` on
// its standard input (not a terminal).
class Admin : public ApiTest {
protected:
    CliRun cli(std::vector<std::string> words, const std::string& input = "") {
        words.insert(words.begin(), "sorvane-server");
        words.push_back("--database");
        words.push_back(databaseArgument());
        std::vector<const char*> argv;
        for (const auto& w : words) argv.push_back(w.c_str());
        std::istringstream in(input);
        std::ostringstream out, err;
        CliRun r;
        r.status = runCli(static_cast<int>(argv.size()), argv.data(), in, false, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    int logIn(const std::string& username, const std::string& password) {
        return post("login",
                    {{"tokenID", newToken()}, {"username", username}, {"password", password}})
            .status;
    }
    int listClassRooms(const Teacher& t) { return post("listclassroom", as(t)).status; }
};

TEST_P(Admin, aResetPasswordTakesTheNewOneFromStandardInputAndEndsOldSessions) {
    const Teacher t = signUpAndLogIn("noy");
    ASSERT_EQ(listClassRooms(t), 200);

    const CliRun r = cli({"reset-password", "noy"}, "a new secret\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out + r.err, Not(HasSubstr("a new secret"))) << "the password is not echoed";

    EXPECT_EQ(listClassRooms(t), 401) << "the old session has ended";
    EXPECT_EQ(logIn("noy", "pw-noy"), 401) << "the old password is refused";
    EXPECT_EQ(logIn("noy", "a new secret"), 200);
}

TEST_P(Admin, aGeneratedPasswordIsPrintedOnceAndWorks) {
    const Teacher t = signUpAndLogIn("noy");
    const CliRun r = cli({"reset-password", "noy", "--generate"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string marker = "New password for noy: ";
    const auto at = r.out.find(marker);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string password = r.out.substr(at + marker.size(), 12);
    EXPECT_EQ(password.find_first_of("0O1lI \n"), std::string::npos) << password;

    EXPECT_EQ(listClassRooms(t), 401);
    EXPECT_EQ(logIn("noy", "pw-noy"), 401);
    EXPECT_EQ(logIn("noy", password), 200);
}

TEST_P(Admin, aResetThatCannotBeDoneChangesNothing) {
    const Teacher t = signUpAndLogIn("noy");
    struct Case {
        std::vector<std::string> words;
        std::string input;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"reset-password", "nobody"}, "x\n", "no teacher has the user name nobody"},
        {{"reset-password", "noy"}, "", "no password given"},
        {{"reset-password", "noy"}, "\n", "no password given"},
        {{"reset-password", "noy"}, std::string(201, 'p') + "\n", "longer than 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const CliRun r = cli(c.words, c.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(c.says));
    }
    EXPECT_EQ(cli({"reset-password"}).status, 2) << "USER is needed";
    EXPECT_EQ(listClassRooms(t), 200);
    EXPECT_EQ(logIn("noy", "pw-noy"), 200);
}

TEST_P(Admin, aLockedAccountCannotLogInUntilUnlocked) {
    const Teacher t = signUpAndLogIn("noy");
    const Teacher other = signUpAndLogIn("kham");
    ASSERT_EQ(cli({"lock", "noy"}).status, 0);

    EXPECT_EQ(listClassRooms(t), 401) << "its sessions end at once";
    const Reply refused =
        post("login", {{"tokenID", newToken()}, {"username", "noy"}, {"password", "pw-noy"}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.json().value("code", ""), "account_locked");
    EXPECT_EQ(logIn("noy", "wrong"), 401) << "a wrong password still reads as wrong";
    EXPECT_EQ(listClassRooms(other), 200) << "other teachers go on";

    ASSERT_EQ(cli({"unlock", "noy"}).status, 0);
    EXPECT_EQ(logIn("noy", "pw-noy"), 200);
    EXPECT_EQ(cli({"lock", "nobody"}).status, 1);
}

TEST_P(Admin, teachersListsEveryAccountWithItsLastLoginAndLock) {
    signUpAndLogIn("noy");
    ASSERT_EQ(post("submitsignup", {{"tokenID", newToken()},
                                    {"first_name", "ສົມ"},
                                    {"last_name", "ໄຊ"},
                                    {"phone_number", "020"},
                                    {"email", "k@school.example"},
                                    {"username", "kham"},
                                    {"password", "pw-kham"}})
                  .status,
              200);
    ASSERT_EQ(cli({"lock", "kham"}).status, 0);

    const CliRun r = cli({"teachers"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string header, noy, kham, extra;
    std::getline(lines, header);
    std::getline(lines, noy);
    std::getline(lines, kham);
    EXPECT_FALSE(std::getline(lines, extra)) << r.out;
    EXPECT_THAT(header, HasSubstr("last login"));
    EXPECT_THAT(noy, HasSubstr("noy"));
    EXPECT_THAT(noy, HasSubstr("First noy Last noy"));
    EXPECT_THAT(noy, Not(HasSubstr("never"))) << "noy has logged in";
    EXPECT_THAT(noy, ::testing::EndsWith(" no"));
    EXPECT_THAT(kham, HasSubstr("ສົມ ໄຊ"));
    EXPECT_THAT(kham, HasSubstr("never"));
    EXPECT_THAT(kham, ::testing::EndsWith(" locked"));
}

TEST_P(Admin, checkFindsNoFaultInAGoodDatabase) {
    signUpAndLogIn("noy");
    const CliRun r = cli({"check"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("migrations: all"));
    EXPECT_THAT(r.out, HasSubstr("table teachers: 1 rows"));
    EXPECT_THAT(r.out, HasSubstr("no fault found"));
}

SORVANE_ON_EVERY_DATABASE(Admin);

// A damaged SQLite file: the check must say so, whatever part was hit.
class AdminSqliteFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("sorvane-check-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = (dir / "school.db").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    CliRun check() {
        const std::string database = "sqlite:" + file;
        const char* argv[] = {"sorvane-server", "check", "--database", database.c_str()};
        std::istringstream in;
        std::ostringstream out, err;
        CliRun r;
        r.status = runCli(4, argv, in, false, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    // A migrated database with some rows, closed again.
    void makeDatabase() {
        const std::string database = "sqlite:" + file;
        const char* argv[] = {"sorvane-server", "teachers", "--database", database.c_str()};
        std::istringstream in;
        std::ostringstream out, err;
        ASSERT_EQ(runCli(4, argv, in, false, out, err), 0) << err.str();
        std::filesystem::remove(file + "-wal");
        std::filesystem::remove(file + "-shm");
    }
    std::filesystem::path dir;
    std::string file;
};

// The check reads every table the migrations make, and only those.
TEST_F(AdminSqliteFile, theCheckKnowsEveryTableOfTheSchema) {
    makeDatabase();
    const CliRun r = check();
    ASSERT_EQ(r.status, 0) << r.out;
    soci::session sql;
    store::openSession(sql, store::parseDatabaseUrl("sqlite:" + file));
    std::vector<std::string> made;
    soci::rowset<std::string> names =
        (sql.prepare << "SELECT name FROM sqlite_master WHERE "
                        "type = 'table' AND name NOT LIKE 'sqlite_%'");
    for (const std::string& name : names) {
        made.push_back(name);
        EXPECT_THAT(r.out, HasSubstr("table " + name + ": ")) << "not checked";
    }
    std::size_t checked = 0;
    for (std::size_t at = r.out.find("table "); at != std::string::npos;
         at = r.out.find("table ", at + 1))
        ++checked;
    EXPECT_EQ(checked, made.size()) << r.out;
}

TEST_F(AdminSqliteFile, aMissingFileIsAFaultAndIsNotMade) {
    const CliRun r = check();
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("does not exist"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(AdminSqliteFile, overwrittenPagesAreAFault) {
    makeDatabase();
    ASSERT_EQ(check().status, 0) << check().out;
    const auto size = std::filesystem::file_size(file);
    ASSERT_GT(size, 8192u);
    {
        // Everything after the first page: the schema survives, the tables do not.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);
        const std::string junk(size - 4096, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const CliRun r = check();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_THAT(r.out, HasSubstr("FAULT"));
}

TEST_F(AdminSqliteFile, aFileThatIsNoDatabaseIsAFault) {
    std::ofstream(file) << "this is a text file, not a database\n";
    const CliRun r = check();
    EXPECT_EQ(r.status, 1) << r.out;
}

// Sign-up as each policy allows, through HTTP.
struct PolicyCase {
    Settings::SignUp policy;
    const char* name;
};

class SignUpPolicy : public ApiTest {
protected:
    void configure(AppOptions& options) override {
        options.settings.signUp = policy;
        options.settings.signUpCode = "school-code-42";
        options.listen.trustedProxies = {"127.0.0.1"};
        options.settings.signUpsPerAddress = 4;
    }
    int logIn(const std::string& username) {
        return post("login", {{"tokenID", newToken()}, {"username", username}, {"password", "pw"}})
            .status;
    }
    Reply signUp(const std::string& username, const Fields& extra = {},
                 const Fields& headers = {}) {
        Fields f{{"tokenID", newToken()}, {"first_name", "F"},           {"last_name", "L"},
                 {"phone_number", "020"}, {"email", "e@school.example"}, {"username", username},
                 {"password", "pw"}};
        f.insert(f.end(), extra.begin(), extra.end());
        return post("submitsignup", f, {}, headers);
    }
    std::string advertised() { return get("/index.php?r=api/signupsettings").json()["signup"]; }
    Settings::SignUp policy = Settings::SignUp::Open;
};

class OpenSignUp : public SignUpPolicy {};
class ClosedSignUp : public SignUpPolicy {
protected:
    void configure(AppOptions& options) override {
        policy = Settings::SignUp::Closed;
        SignUpPolicy::configure(options);
    }
};
class CodeSignUp : public SignUpPolicy {
protected:
    void configure(AppOptions& options) override {
        policy = Settings::SignUp::Code;
        SignUpPolicy::configure(options);
    }
};

TEST_P(OpenSignUp, anyoneMaySignUpUpToTheLimitOfOneAddress) {
    EXPECT_EQ(advertised(), "open");
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(signUp("t" + std::to_string(i)).status, 200) << i;
    }
    const Reply fifth = signUp("t4");
    EXPECT_EQ(fifth.status, 429);
    EXPECT_EQ(fifth.json().value("code", ""), "too_many_attempts");
    EXPECT_FALSE(fifth.header("retry-after").empty());
    EXPECT_EQ(logIn("t4"), 401) << "no account was made";
    advanceClock(601);
    EXPECT_EQ(signUp("t4").status, 200) << "the next window is free again";
    EXPECT_EQ(postFrom("10.0.0.9", "submitsignup", {}).status, 422)
        << "another address is not held back (it is refused only for its empty form)";
}

TEST_P(ClosedSignUp, noAccountIsMade) {
    EXPECT_EQ(advertised(), "closed");
    const Reply r = signUp("noy", {}, {{"Idempotency-Key", "k-1"}});
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.json().value("code", ""), "signup_closed");
    EXPECT_EQ(logIn("noy"), 401);
}

TEST_P(CodeSignUp, onlyTheSchoolsCodeMakesAnAccountAndGuessesAreCounted) {
    EXPECT_EQ(advertised(), "code");
    for (const Fields& wrong : std::vector<Fields>{{}, {{"signup_code", "school-code-4"}}}) {
        const Reply r = signUp("noy", wrong, {{"Idempotency-Key", "guess"}});
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.json().value("code", ""), "wrong_signup_code");
    }
    EXPECT_EQ(logIn("noy"), 401);
    ASSERT_EQ(signUp("noy", {{"signup_code", "school-code-42"}}).status, 200);
    EXPECT_EQ(logIn("noy"), 200);
    // Refused guesses count too, even when they carried an Idempotency-Key
    // (whose transaction rolls back): 2 guesses + 1 sign-up, then one more.
    EXPECT_EQ(signUp("g", {}, {{"Idempotency-Key", "x"}}).status, 403);
    EXPECT_EQ(signUp("late", {{"signup_code", "school-code-42"}}).status, 429);
}

SORVANE_ON_EVERY_DATABASE(OpenSignUp);
SORVANE_ON_EVERY_DATABASE(ClosedSignUp);
SORVANE_ON_EVERY_DATABASE(CodeSignUp);

// The figures /metrics serves, read in-process; the listener and the text
// format are checked by metrics_test.py with a strict parser.
class Metrics : public ApiTest {
protected:
    void configure(AppOptions& options) override {
        options.metricsListen = std::make_pair(std::string("127.0.0.1"), 0);
        options.dbConnections = 3;
    }
    // The value of the sample line that starts with `series` ("name{labels}").
    std::optional<double> sample(const std::string& series) {
        std::istringstream lines(app().metricsText());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
        }
        return std::nullopt;
    }
};

TEST_P(Metrics, countersMoveWithTheRequestsTheyCount) {
    const Teacher t = signUpAndLogIn("noy");
    EXPECT_EQ(sample("sorvane_failed_logins_total"), 0.0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(
            post("login", {{"tokenID", newToken()}, {"username", "noy"}, {"password", "x"}}).status,
            401);
    }
    ASSERT_EQ(post("checkexam",
                   {{"tokenID", newToken()}, {"code_student", "S1"}, {"code_exam", "NoSuchCode"}})
                  .status,
              404);
    ASSERT_EQ(post("listclassroom", as(t)).status, 200);
    get("/index.php?r=api/made_up_action");

    EXPECT_EQ(sample("sorvane_failed_logins_total"), 2.0);
    EXPECT_EQ(sample(R"(sorvane_requests_total{action="api/login",status="200"})"), 1.0);
    EXPECT_EQ(sample(R"(sorvane_requests_total{action="api/listclassroom",status="200"})"), 1.0);
    EXPECT_EQ(sample(R"(sorvane_checkins_total{result="refused"})"), 1.0);
    EXPECT_EQ(sample(R"x(sorvane_requests_total{action="(other)",status="404"})x"), 1.0)
        << "an unknown action is not a label of its own";
    EXPECT_EQ(sample(R"(sorvane_request_duration_seconds_count{action="api/login"})"), 3.0);
    EXPECT_EQ(sample(R"(sorvane_request_duration_seconds_bucket{action="api/login",le="+Inf"})"),
              3.0);
    EXPECT_EQ(sample("sorvane_workers"), 3.0);
    EXPECT_TRUE(sample("sorvane_db_sessions_in_use").has_value());
    EXPECT_EQ(sample("sorvane_database_up"), 1.0);
    EXPECT_NE(app().metricsPort(), 0);
    EXPECT_EQ(get("/metrics").status, 404) << "never on the API address";
}

SORVANE_ON_EVERY_DATABASE(Metrics);

}  // namespace
}  // namespace sorvane::test
