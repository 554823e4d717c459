#include <regex>

#include <gmock/gmock.h>

#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class Accounts : public ApiTest {};

Fields signUpFields(const std::string& token, const std::string& username) {
    return {{"tokenID", token},      {"first_name", "Somsak"}, {"last_name", "Vongsa"},
            {"phone_number", "020"}, {"email", "s@v.la"},      {"username", username},
            {"password", "secret"}};
}

TEST_P(Accounts, ApiTokenAnswersAFreshPlainTextToken) {
    Reply first = get("/index.php?r=api/apitoken");
    Reply second = get("/index.php?r=api/apitoken");
    ASSERT_EQ(first.status, 200);
    EXPECT_THAT(first.contentType, HasSubstr("text/plain"));
    // At least 128 random bits, and no two alike.
    EXPECT_TRUE(std::regex_match(first.body, std::regex("[0-9a-f]{32,}"))) << first.body;
    EXPECT_NE(first.body, second.body);
    EXPECT_EQ(post("apitoken", {}).status, 405) << "the token is fetched with GET";
}

TEST_P(Accounts, SignUpAndLoginAnswerTheTeacherRecordWithoutTheHash) {
    const std::string token = newToken();
    Reply signUp = post("submitsignup", signUpFields(token, "somsak"));
    ASSERT_EQ(signUp.status, 200) << signUp.body;
    ASSERT_TRUE(signUp.json()["id"].is_number_integer());

    Reply login =
        post("login", {{"tokenID", token}, {"username", "somsak"}, {"password", "secret"}});
    ASSERT_EQ(login.status, 200) << login.body;
    const Json body = login.json();
    EXPECT_EQ(body,
              Json::parse(R"({"id":)" + std::to_string(signUp.json()["id"].get<long long>()) +
                          R"(,"username":"somsak","first_name":"Somsak","last_name":"Vongsa",)"
                          R"("phone_number":"020","email":"s@v.la"})"));
    EXPECT_THAT(login.body, Not(HasSubstr("argon2")));

    // The token now works for teacher actions.
    EXPECT_EQ(post("listclassroom", {{"tokenID", token}, {"teacher_id", body["id"].dump()}}).status,
              200);
}

TEST_P(Accounts, SignUpRefusesAnEmptyFieldAndStoresNothing) {
    const std::vector<std::string> names = {"first_name", "last_name", "phone_number",
                                            "email",      "username",  "password"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string username = "user_" + name;
        Fields fields = signUpFields(newToken(), username);
        for (auto& [key, value] : fields) {
            if (key == name) value = "  ";
        }
        Reply r = post("submitsignup", fields);
        EXPECT_EQ(r.status, 422);
        EXPECT_THAT(r.error(), HasSubstr("empty"));
        // Nothing was stored: the name is still free.
        EXPECT_EQ(post("submitsignup", signUpFields(newToken(), username)).status, 200);
    }
}

TEST_P(Accounts, SignUpRefusesATakenUserName) {
    ASSERT_EQ(post("submitsignup", signUpFields(newToken(), "noy")).status, 200);
    Reply again = post("submitsignup", signUpFields(newToken(), "noy"));
    EXPECT_EQ(again.status, 409);
    EXPECT_THAT(again.error(), HasSubstr("already taken"));
}

TEST_P(Accounts, WrongCredentialsAnswer401AndLeaveTheTokenUnbound) {
    signUpAndLogIn("khamla");
    const std::vector<std::pair<std::string, std::string>> attempts = {
        {"khamla", "wrong"}, {"nobody", "pw-khamla"}, {"KHAMLA", "pw-khamla"}};
    for (const auto& [user, password] : attempts) {
        SCOPED_TRACE(user + "/" + password);
        const std::string token = newToken();
        Reply r = post("login", {{"tokenID", token}, {"username", user}, {"password", password}});
        EXPECT_EQ(r.status, 401);
        EXPECT_THAT(r.error(), HasSubstr("incorrect"));
        EXPECT_EQ(post("listclassroom", {{"tokenID", token}}).status, 401);
    }
}

TEST_P(Accounts, LoginNeedsAnIssuedToken) {
    signUpAndLogIn("bounmy");
    for (const std::string token : {"", "not-a-token-the-server-made"}) {
        Reply r =
            post("login", {{"tokenID", token}, {"username", "bounmy"}, {"password", "pw-bounmy"}});
        EXPECT_EQ(r.status, 401) << token;
    }
}

TEST_P(Accounts, RepeatedFailuresForOneUserNameAreSlowedDown) {
    signUpAndLogIn("vanh");
    signUpAndLogIn("other");
    const std::string token = newToken();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(
            post("login", {{"tokenID", token}, {"username", "vanh"}, {"password", "bad"}}).status,
            401);
    }
    Fields right{{"tokenID", token}, {"username", "vanh"}, {"password", "pw-vanh"}};
    Reply blocked = post("login", right);
    EXPECT_EQ(blocked.status, 429);
    EXPECT_THAT(blocked.error(), HasSubstr("wait a minute"));
    // Another user name is not held back.
    EXPECT_EQ(
        post("login", {{"tokenID", token}, {"username", "other"}, {"password", "pw-other"}}).status,
        200);
    advanceClock(61);
    EXPECT_EQ(post("login", right).status, 200);
}

TEST_P(Accounts, ATokenExpiresAfterTwelveIdleHours) {
    const Teacher t = signUpAndLogIn("sone");
    advanceClock(12 * 3600 - 60);
    EXPECT_EQ(post("listclassroom", as(t)).status, 200) << "use keeps a token alive";
    advanceClock(12 * 3600 - 60);
    EXPECT_EQ(post("listclassroom", as(t)).status, 200);
    advanceClock(12 * 3600 + 1);
    Reply expired = post("listclassroom", as(t));
    EXPECT_EQ(expired.status, 401);
    EXPECT_THAT(expired.error(), HasSubstr("log in again"));
}

TEST_P(Accounts, TheLogHoldsOneLinePerRequestAndNoSecrets) {
    const std::string token = newToken();
    Fields fields = signUpFields(token, "lognames");
    fields.back().second = "Pw-Secret-9137";
    ASSERT_EQ(post("submitsignup", fields).status, 200);
    Reply login = post(
        "login", {{"tokenID", token}, {"username", "lognames"}, {"password", "Pw-Secret-9137"}});
    ASSERT_EQ(login.status, 200);
    const std::string id = login.json()["id"].dump();
    ASSERT_EQ(
        post("addclassroom",
             {{"tokenID", token}, {"teacher_id", id}, {"class_room_name", "Private-Room-Name"}})
            .status,
        200);
    EXPECT_EQ(
        post("login", {{"tokenID", token}, {"username", "lognames"}, {"password", "Wrong-4411"}})
            .status,
        401);

    const std::string log = logText();
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(POST api/login 200 [0-9.]+ms)"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(POST api/login 401 [0-9.]+ms)"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(GET api/apitoken 200 [0-9.]+ms)"))) << log;
    const std::vector<std::string> secrets = {"Pw-Secret-9137", "Wrong-4411", token, "lognames",
                                              "Private-Room-Name"};
    for (const auto& secret : secrets) {
        EXPECT_THAT(log, Not(HasSubstr(secret)));
    }
}

SORVANE_ON_EVERY_DATABASE(Accounts);

}  // namespace
}  // namespace sorvane::test
