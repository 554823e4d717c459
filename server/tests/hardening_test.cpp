// Hostile input, floods and races: what no request may do to the server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

#include "auth/passwords.hpp"
#include "cli.hpp"
#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::HasSubstr;

const std::string kPng = bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0");

// Sends bytes as they are and reads until the server closes or stays silent
// for two seconds. What a well-behaved client library would refuse to send.
std::string rawExchange(unsigned short port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n =
                ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;  // the server may close early on what it refuses
            sent += static_cast<std::size_t>(n);
        }
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 2000) > 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

// "HTTP/1.1 414 URI Too Long..." -> 414; 0 without an answer.
int statusOf(const std::string& answer) {
    if (answer.compare(0, 5, "HTTP/") != 0) return 0;
    const std::size_t blank = answer.find(' ');
    return blank == std::string::npos ? 0 : std::atoi(answer.c_str() + blank + 1);
}

class Hardening : public ApiTest {
protected:
    std::string raw(const std::string& request) { return rawExchange(app().port(), request); }
    void expectAlive() {
        Reply health = get("/health");
        EXPECT_EQ(health.status, 200) << "the server no longer answers";
    }
};

TEST_P(Hardening, FileNamesOfAnyLengthAreRefusedWithoutHarm) {
    const std::vector<std::pair<std::string, int>> cases = {
        // The request target alone is over the limit.
        {std::string(28'000, 'a') + ".png", 414},
        // Under the target limit, still no name the server ever hands out.
        {std::string(7'000, 'a') + ".png", 404},
        {std::string(7'000, 'a'), 404},
        {"..%2Fsecret.png", 404},
        {"a.png.html", 404},
        {".png", 404},
        {"a b.png", 404},
    };
    for (const auto& [name, status] : cases) {
        SCOPED_TRACE(name.substr(0, 40));
        Reply r = get("/files/" + name);
        EXPECT_EQ(r.status, status) << r.body.substr(0, 200);
    }
    expectAlive();
}

TEST_P(Hardening, OversizedTargetsAndHeadersAreAnsweredOrCut) {
    const std::string filler(9'000, 'x');
    std::string manyHeaders;
    for (int i = 0; i < 100; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": 1\r\n";
    std::string hundredsOfHeaders;
    for (int i = 0; i < 300; ++i) hundredsOfHeaders += "X-F" + std::to_string(i) + ": 1\r\n";
    const std::vector<std::tuple<const char*, std::string, int>> cases = {
        {"a long target", "GET /index.php?r=api/apitoken&pad=" + filler + " HTTP/1.1\r\n", 414},
        {"a long header", "GET /health HTTP/1.1\r\nX-Filler: " + filler + filler + "\r\n", 431},
        {"many headers", "GET /health HTTP/1.1\r\n" + manyHeaders, 431},
        {"300 headers", "GET /health HTTP/1.1\r\n" + hundredsOfHeaders, 431},
        {"a 2 KB header name", "GET /health HTTP/1.1\r\nX-" + std::string(2048, 'n') + ": 1\r\n",
         431},
        // Far beyond the limits nothing is buffered: the connection is simply closed.
        {"a huge target", "GET /files/" + std::string(100'000, 'a') + ".png HTTP/1.1\r\n", 0},
        {"a huge header", "GET /health HTTP/1.1\r\nX-Filler: " + std::string(100'000, 'x') + "\r\n",
         0},
    };
    for (const auto& [what, head, status] : cases) {
        SCOPED_TRACE(what);
        const std::string answer = raw(head + "Host: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(statusOf(answer), status) << answer.substr(0, 200);
        expectAlive();
    }
    // Within the limits the same request is served.
    EXPECT_EQ(statusOf(raw("GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")), 200);
}

// The parser refuses these before any of the server's code runs; the client
// still gets an answer it can show instead of a dropped connection.
TEST_P(Hardening, HeadersWithControlCharactersAreAnswered) {
    const std::string post = "POST /index.php?r=api/addclassroom HTTP/1.1\r\n";
    const std::string form =
        "Connection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 11\r\n\r\n"
        "tokenID=abc";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"\\x01 in an Idempotency-Key", post +
                                            "Idempotency-Key: 12\x01"
                                            "34\r\n" +
                                            form},
        // The parser lets a control character first in a value through; the
        // service refuses the key itself.
        {"\\x1b in an Idempotency-Key", post + "Idempotency-Key: \x1b[2J\r\n" + form},
        {"DEL in an Idempotency-Key", post + "Idempotency-Key: ab\x7f\r\n" + form},
        {"a control character after good headers",
         post + "Host: x\r\nAccept: */*\r\nX-Note: a\x02z\r\n" + form},
        {"a control character in a header name",
         "GET /health HTTP/1.1\r\nX-A\x01z: 1\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& [what, request] : cases) {
        SCOPED_TRACE(what);
        const std::string answer = raw(request);
        ASSERT_EQ(statusOf(answer), 400) << answer.substr(0, 200);
        const std::size_t end = answer.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos);
        const std::string head = answer.substr(0, end);
        SCOPED_TRACE(head);
        EXPECT_THAT(head, HasSubstr("Content-Type: application/json"));
        EXPECT_THAT(head, HasSubstr("Date: "));
        const auto body = nlohmann::json::parse(answer.substr(end + 4));
        EXPECT_EQ(body["code"], "bad_request");
        EXPECT_TRUE(body["error"].is_string());
        expectAlive();
    }
    EXPECT_THAT(logText(), HasSubstr("(unreadable header) 400"));
}

TEST_P(Hardening, AnswersTellBrowsersNotToSniffOrKeepThem) {
    const ClassFixture c = makeClass({.examRoom = true});
    const Teacher& t = c.t;
    const long long room = c.examRoom;
    Reply token = get("/index.php?r=api/apitoken");
    EXPECT_EQ(token.header("cache-control"), "no-store");
    EXPECT_EQ(token.header("x-content-type-options"), "nosniff");
    Reply list = post("listclassroom", as(t));
    EXPECT_EQ(list.header("cache-control"), "no-store");

    // A PNG header with a page behind it: served as a picture, never run as a page.
    Reply stored = post("uploadimage", tokenOnly(t, {{"class_room_id", std::to_string(room)}}),
                        {{"uploadimg", "a.png", kPng + "<html><script>alert(1)</script>"}});
    ASSERT_EQ(stored.status, 200) << stored.body;
    Reply file = get("/files/" + stored.body);
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.contentType, "image/png");
    EXPECT_EQ(file.header("x-content-type-options"), "nosniff");
    EXPECT_THAT(file.header("content-security-policy"), HasSubstr("default-src 'none'"));
    EXPECT_THAT(file.header("content-security-policy"), HasSubstr("sandbox"));
}

TEST_P(Hardening, FormsOverTheirLimitsAreRefused) {
    const auto fields = [](int n) {
        std::string body;
        for (int i = 0; i < n; ++i) body += "f" + std::to_string(i) + "=x&";
        return body;
    };
    const std::string form = "application/x-www-form-urlencoded";
    const std::vector<std::tuple<const char*, std::string, int>> cases = {
        // Read in full (in time proportional to its size), then refused for its token.
        {"20,000 distinct names", fields(20'000), 401},
        {"one field too many", fields(20'001), 413},
        {"a long name", std::string(300, 'n') + "=x", 400},
        {"five bracket levels", "a[0][b][0][c][0]=x", 400},
        {"four bracket levels", "tokenID=&question[0][answers][0][id]=1", 401},
    };
    for (const auto& [what, body, status] : cases) {
        SCOPED_TRACE(what);
        Reply r = postRaw("login", form, body);
        EXPECT_EQ(r.status, status) << r.body;
    }
    expectAlive();
}

// Wrong passwords for one user name, all at once: the count is taken in the same
// step as the attempt, so no more than the limit reach the password check.
TEST_P(Hardening, RacedWrongPasswordsGetNoMoreChecksThanTheLimit) {
    signUpAndLogIn("vanh");
    const std::string token = newToken();
    std::atomic<int> checked{0}, limited{0}, other{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 40; ++i) {
        guessers.emplace_back([&, i] {
            Reply r = post("login", {{"tokenID", token},
                                     {"username", "vanh"},
                                     {"password", "guess " + std::to_string(i)}});
            (r.status == 401 ? checked : r.status == 429 ? limited : other)++;
        });
    }
    for (auto& g : guessers) g.join();
    EXPECT_EQ(checked, 5);
    EXPECT_EQ(limited, 35);
    EXPECT_EQ(other, 0);
}

// Password work may hold only so many workers: beyond the turns and the room
// to wait for one, a request is refused at once instead of holding a worker.
TEST(PasswordTurns, AWaitGetsAFreedTurnUnlessThereIsNoRoomToWait) {
    const auto freedSoon = [](std::unique_ptr<auth::PasswordTurn>& held) {
        return std::thread([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            held.reset();
        });
    };
    // One turn, room for one request: a second is refused at once, not after
    // waiting for the turn that is freed meanwhile.
    auth::configurePasswordTurns(1, 1);
    auto first = std::make_unique<auth::PasswordTurn>();
    ASSERT_TRUE(*first);
    std::thread release = freedSoon(first);
    {
        auth::PasswordTurn second(std::chrono::seconds(30));
        EXPECT_FALSE(second);
    }
    release.join();

    // With room to wait, the next request gets the turn once it is freed.
    auth::configurePasswordTurns(1, 2);
    first = std::make_unique<auth::PasswordTurn>();
    ASSERT_TRUE(*first);
    release = freedSoon(first);
    {
        auth::PasswordTurn second(std::chrono::seconds(30));
        EXPECT_TRUE(second);
    }
    release.join();
    auth::configurePasswordTurns(2, 4);
}

// Without a trusted proxy the header is the caller's own words.
TEST_P(Hardening, AForwardedForHeaderFromAnyoneDoesNotEscapeTheLimit) {
    signUpAndLogIn("vanh");
    const std::string token = newToken();
    for (int i = 0; i < 5; ++i) {
        Reply r = postFrom("10.0.0." + std::to_string(i), "login",
                           {{"tokenID", token}, {"username", "vanh"}, {"password", "wrong"}});
        EXPECT_EQ(r.status, 401);
    }
    Reply r = postFrom("10.0.0.9", "login",
                       {{"tokenID", token}, {"username", "vanh"}, {"password", "wrong"}});
    EXPECT_EQ(r.status, 429);
}

TEST_P(Hardening, AnonymousTokensCostNoRowUntilALoginBindsThem) {
    const auto storedTokens = [&] {
        soci::session sql(app().database().pool());
        long long n = 0;
        sql << "SELECT COUNT(*) FROM api_tokens", soci::into(n);
        return n;
    };
    signUpAndLogIn("vanh");
    const long long before = storedTokens();
    std::vector<std::string> tokens;
    for (int i = 0; i < 50; ++i) tokens.push_back(newToken());
    EXPECT_EQ(storedTokens(), before);
    EXPECT_THAT(tokens[0], ::testing::MatchesRegex("[0-9a-f]{64}"));
    EXPECT_NE(tokens[0], tokens[1]);

    const auto logIn = [&](const std::string& token) {
        return post("login", {{"tokenID", token}, {"username", "vanh"}, {"password", "pw-vanh"}});
    };
    std::string forged = tokens[1];
    forged[10] = forged[10] == 'a' ? 'b' : 'a';
    EXPECT_EQ(logIn(forged).status, 401) << "a token not signed by this server";
    EXPECT_EQ(logIn(std::string(64, 'a')).status, 401);
    ASSERT_EQ(logIn(tokens[0]).status, 200);
    EXPECT_EQ(storedTokens(), before + 1);
    EXPECT_EQ(post("listclassroom", {{"tokenID", tokens[0]}}).status, 200);
    EXPECT_EQ(post("listclassroom", {{"tokenID", tokens[2]}}).status, 401) << "never logged in";

    advanceClock(12 * 3600 + 1);
    EXPECT_EQ(logIn(tokens[3]).status, 401) << "an unused token expires as before";
}

TEST_P(Hardening, LogoutRevokesTheTokenAtOnce) {
    const Teacher t = signUpAndLogIn("vanh");
    ASSERT_EQ(post("listclassroom", as(t)).status, 200);
    Reply out = post("logout", {{"tokenID", t.token}});
    EXPECT_EQ(out.status, 200) << out.body;
    Reply after = post("listclassroom", as(t));
    EXPECT_EQ(after.status, 401);
    EXPECT_EQ(post("logout", {{"tokenID", t.token}}).status, 200)
        << "logging out twice is harmless";
    EXPECT_EQ(post("logout", {}).status, 401);
}

// Opens `count` connections to the port from a child process and holds them
// until killed; answers its pid once they are all made.
pid_t holdConnections(unsigned short port, int count, const rlimit& files) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        // Only system calls from here: the parent has other threads. The
        // parent's lowered limit is not the child's.
        setrlimit(RLIMIT_NOFILE, &files);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (fd < 0 ||
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                break;
            }
        }
        if (::write(ready[1], "r", 1) != 1) _exit(1);
        for (;;) pause();
    }
    ::close(ready[1]);
    char byte = 0;
    if (child < 0 || ::read(ready[0], &byte, 1) != 1) {
        ::close(ready[0]);
        return -1;
    }
    ::close(ready[0]);
    return child;
}

// Lowers this process's open-file limit to 32 above what it has open, so that the
// server in it runs out of descriptors soon; the limit as it was, or none on failure.
std::optional<rlimit> lowerOpenFileLimit() {
    rlimit saved{};
    if (getrlimit(RLIMIT_NOFILE, &saved) != 0) return std::nullopt;
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++open;
    }
    rlimit low = saved;
    low.rlim_cur = open + 32;
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) return std::nullopt;
    return saved;
}

// More connections than the process may open descriptors: accepting fails
// while they are held, and the server accepts again once they are gone.
TEST_P(Hardening, TheListenerOutlivesRunningOutOfDescriptors) {
    ASSERT_EQ(get("/health").status, 200);
    const std::optional<rlimit> lowered = lowerOpenFileLimit();
    ASSERT_TRUE(lowered);
    const rlimit saved = *lowered;
    const pid_t flood = holdConnections(app().port(), 200, saved);
    EXPECT_GT(flood, 0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (logText().find("cannot accept a connection") == std::string::npos &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    const std::string log = logText();
    if (flood > 0) {
        kill(flood, SIGKILL);
        waitpid(flood, nullptr, 0);
    }
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_THAT(log, HasSubstr("cannot accept a connection: Too many open files"));
    // Every accepting socket takes connections again.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(get("/health").status, 200) << i;
    EXPECT_EQ(post("listclassroom", {}).status, 401);
}

// Connections to `port` that this process holds the accepted end of. Asked of each
// socket descriptor itself: /proc/net/tcp is read in pieces while other processes'
// connections come and go, and a line could be read twice.
std::size_t acceptedConnections(unsigned short port) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port) {
            continue;
        }
        tcp_info info{};
        socklen_t infoLength = sizeof info;
        // The listening socket has the port too, but is not established.
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLength) == 0 &&
            info.tcpi_state == TCP_ESTABLISHED) {
            ++count;
        }
    }
    return count;
}

// With a cap below the open-file limit, a flood of connections waits in the
// listen queue instead of taking the last descriptors.
class ConnectionCap : public Hardening {
protected:
    void configure(AppOptions& options) override { options.listen.maxConnections = 8; }
};

TEST_P(ConnectionCap, AFloodWaitsBelowTheLimitAndTheServerGoesOn) {
    ASSERT_EQ(get("/health").status, 200);
    const std::optional<rlimit> lowered = lowerOpenFileLimit();
    ASSERT_TRUE(lowered);
    const rlimit saved = *lowered;
    const pid_t flood = holdConnections(app().port(), 200, saved);
    EXPECT_GT(flood, 0);
    // The cap's worth of the flood is taken; the rest waits in the listen queue.
    std::size_t accepted = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((accepted = acceptedConnections(app().port())) < 8 &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    const std::size_t stillAccepted = acceptedConnections(app().port());
    if (flood > 0) {
        kill(flood, SIGKILL);
        waitpid(flood, nullptr, 0);
    }
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(accepted, 8u);
    EXPECT_EQ(stillAccepted, 8u) << "no more than the cap were accepted";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(get("/health").status, 200) << i;
    EXPECT_THAT(logText(), ::testing::Not(HasSubstr("cannot accept a connection")));
}

SORVANE_ON_EVERY_DATABASE(ConnectionCap);

TEST_P(Hardening, TextFieldsAreCappedAndTheRefusalNamesTheField) {
    const ClassFixture c = makeClass({.examRoom = true});
    const Teacher& t = c.t;
    const long long exam = c.examRoom;
    const auto signUp = [&](const std::string& field, const std::string& value) {
        Fields f{{"tokenID", newToken()}, {"first_name", "Ka"}, {"last_name", "Vong"},
                 {"phone_number", "020"}, {"email", "ka@x.la"}, {"username", "ka" + field},
                 {"password", "secret"}};
        for (auto& [name, v] : f) {
            if (name == field) v = value;
        }
        return post("submitsignup", f);
    };
    const auto question = [&](const std::string& text) {
        return post("creatquestion", as(t, {{"exam_id", std::to_string(exam)},
                                            {"question", text},
                                            {"answer1", "a"},
                                            {"answer2", "b"},
                                            {"answer3", "c"},
                                            {"answer4", "d"},
                                            {"answer_correct", "1"}}));
    };
    std::string lao200;
    for (int i = 0; i < 200; ++i) lao200 += "\u0e81";  // three bytes each
    const std::vector<std::tuple<const char*, Reply, int, const char*>> cases = {
        {"a 201-character name", signUp("first_name", std::string(201, 'x')), 400, "first name"},
        {"200 Lao characters", signUp("last_name", lao200), 200, ""},
        {"an 11 MB field", signUp("email", std::string(11 << 20, 'x')), 400, "email"},
        {"a long password", signUp("password", std::string(201, 'p')), 400, "password"},
        {"a long class room name",
         post("addclassroom", as(t, {{"class_room_name", std::string(300, 'r')}})), 400,
         "class room name"},
        {"a 10,001-character question", question(std::string(10'001, 'q')), 400, "question"},
        {"a 10,000-character question", question(std::string(10'000, 'q')), 200, ""},
    };
    for (const auto& [what, reply, status, field] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(reply.status, status) << reply.body.substr(0, 200);
        if (status == 400) {
            EXPECT_THAT(reply.error(), HasSubstr(std::string("The ") + field + " is too long"));
        }
    }
}

// The default data folder is made only when no --database is given.
TEST_P(Hardening, StartsWithAnUnwritableHomeWhenADatabaseIsGiven) {
    const std::string home = ::testing::TempDir() + "/not-a-folder-" + std::to_string(::getpid());
    { std::ofstream(home) << "a file where a folder would be made"; }
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    const std::string database = databaseArgument();
    const char* argv[] = {"sorvane-server", "restore",    "subject",
                          "9999",           "--database", database.c_str()};
    std::ostringstream out, err;
    const int status = runCli(6, argv, out, err);
    ::setenv("HOME", savedHome.c_str(), 1);
    std::remove(home.c_str());
    EXPECT_EQ(status, 1);
    EXPECT_THAT(err.str(), HasSubstr("does not exist"));
}

// A token request is answered on the I/O thread, which never reads a body sent
// with it (up to 12 MB of form): an unreadable form does not matter to it, where
// any other action refuses the same body.
TEST_P(Hardening, ABodySentWithATokenRequestIsNotRead) {
    const std::string unreadable =
        "--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nno end";
    const std::string answer =
        raw("GET /index.php?r=api/apitoken HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
            "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
            std::to_string(unreadable.size()) + "\r\n\r\n" + unreadable);
    EXPECT_EQ(statusOf(answer), 200) << answer;

    const Reply refused = postRaw("logout", "multipart/form-data; boundary=b", unreadable);
    EXPECT_EQ(refused.status, 400) << refused.body;
}

SORVANE_ON_EVERY_DATABASE(Hardening);

class BehindProxy : public Hardening {
protected:
    void configure(AppOptions& options) override { options.listen.trustedProxies = {"127.0.0.1"}; }
    Reply logIn(const std::string& from, const std::string& token, const std::string& name,
                const std::string& password) {
        return postFrom(from, "login",
                        {{"tokenID", token}, {"username", name}, {"password", password}});
    }
};

TEST_P(BehindProxy, GuessesFromOneAddressDoNotLockTheTeacherOutElsewhere) {
    signUpAndLogIn("vanh");
    const std::string token = newToken();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(logIn("10.0.0.1", token, "vanh", "wrong").status, 401);
    Reply blocked = logIn("10.0.0.1", token, "vanh", "pw-vanh");
    EXPECT_EQ(blocked.status, 429);
    const int wait = std::atoi(blocked.header("retry-after").c_str());
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 60);
    // The proxy's own address is not the caller's: the nearest untrusted one is.
    EXPECT_EQ(logIn("10.0.0.2, 127.0.0.1", token, "vanh", "pw-vanh").status, 200);
    EXPECT_EQ(logIn("10.0.0.1, 10.0.0.3", token, "vanh", "pw-vanh").status, 200)
        << "entries left of the last untrusted one are the caller's words";
}

// A school's computers share one address: the room's mistakes must not refuse a
// teacher there who types the right password.
TEST_P(BehindProxy, OthersFailuresAtASharedAddressDoNotRefuseARightPassword) {
    signUpAndLogIn("vanh");
    const std::string token = newToken();
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(logIn("10.0.0.9", token, "typo" + std::to_string(i), "x").status, 401) << i;
    }
    EXPECT_EQ(logIn("10.0.0.9", token, "vanh", "pw-vanh").status, 200);
}

// Guesses spread over many addresses still get only so many checks of one account.
TEST_P(BehindProxy, OneAccountsChecksAreBoundedAcrossAddresses) {
    signUpAndLogIn("vanh");
    const std::string token = newToken();
    int checked = 0, limited = 0;
    for (int i = 0; i < 40; ++i) {
        const int status = logIn("10.2.0." + std::to_string(i), token, "vanh", "guess").status;
        if (status == 401) ++checked;
        if (status == 429) ++limited;
    }
    EXPECT_EQ(checked, 30);
    EXPECT_EQ(limited, 10);
    EXPECT_EQ(logIn("10.2.1.1", token, "other", "x").status, 401) << "other accounts go on";
    advanceClock(61);
    EXPECT_EQ(logIn("10.2.1.2", token, "vanh", "pw-vanh").status, 200);
}

// The limit per address, lowered here to keep the case short.
class SmallAddressLimit : public BehindProxy {
protected:
    void configure(AppOptions& options) override {
        BehindProxy::configure(options);
        options.settings.loginFailuresPerAddress = 20;
    }
};

TEST_P(SmallAddressLimit, ManyUserNamesFromOneAddressAreLimitedToo) {
    const std::string token = newToken();
    int refused = 0;
    for (int i = 0; i < 25; ++i) {
        const int status = logIn("10.0.0.7", token, "nobody" + std::to_string(i), "x").status;
        EXPECT_TRUE(status == 401 || status == 429) << status;
        if (status == 429) ++refused;
    }
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(logIn("10.0.0.8", token, "nobody0", "x").status, 401) << "others are not held back";
    advanceClock(61);
    EXPECT_EQ(logIn("10.0.0.7", token, "nobody0", "x").status, 401);
}

SORVANE_ON_EVERY_DATABASE(BehindProxy);
SORVANE_ON_EVERY_DATABASE(SmallAddressLimit);

// Refused logins under ever new names leave a counter each; once their minute
// has passed, a timer removes them whether or not anyone logs in again.
class PrunedCounters : public BehindProxy {
protected:
    void configure(AppOptions& options) override {
        BehindProxy::configure(options);
        options.settings.pruneEvery = std::chrono::milliseconds(20);
    }
    long long counters() {
        soci::session sql(app().database().pool());
        long long n = 0;
        sql << "SELECT COUNT(*) FROM attempt_limits", soci::into(n);
        return n;
    }
};

TEST_P(PrunedCounters, EndedCountersAreRemovedOnATimer) {
    const std::string token = newToken();
    for (int i = 0; i < 30; ++i) {
        logIn("10.1.0." + std::to_string(i), token,
              std::string(190, 'a' + i % 26) + std::to_string(i), "x");
    }
    EXPECT_GE(counters(), 30);
    advanceClock(661);  // past the longest window, sign-up's ten minutes
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (counters() > 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    EXPECT_EQ(counters(), 0);
}

SORVANE_ON_EVERY_DATABASE(PrunedCounters);

// A class of two students and an exam room open now.
class ExamEntry : public ClassTest {
protected:
    void configure(AppOptions& options) override {
        options.settings.checkExamFailuresPerAddress = 25;
    }
    void SetUp() override {
        ClassTest::SetUp();
        if (IsSkipped()) return;
        setUpClass({.students = {{"S001"}, {"S002"}}});
        setLocalClock("2025-03-05 07:00:00");
        exam = createExam(t, subject, "2025-03-05 08:00", "2025-03-05 09:30", "ExamCode01");
        setLocalClock("2025-03-05 08:30:00");
    }
    Reply checkIn(const std::string& token, const std::string& studentCode,
                  const std::string& examCode = "ExamCode01") {
        return post("checkexam",
                    {{"tokenID", token}, {"code_student", studentCode}, {"code_exam", examCode}});
    }
    Reply openExam(const std::string& token) {
        return post("studentexam", {{"tokenID", token}, {"exam_id", std::to_string(exam)}});
    }
    long long exam = 0;
};

TEST_P(ExamEntry, WrongCheckInsAreLimitedPerTokenAndRightOnesStayFree) {
    const std::string token = newToken();
    // Right codes in between do not count against the limit of ten.
    for (int i = 0; i < 18; ++i) {
        Reply r = checkIn(token, i % 2 ? "S001" : "X" + std::to_string(i));
        EXPECT_EQ(r.status, i % 2 ? 200 : 404) << i << " " << r.body;
    }
    EXPECT_EQ(checkIn(token, "S9", "WrongExam1").status, 404);
    Reply limited = checkIn(token, "S002");
    EXPECT_EQ(limited.status, 429) << "the token is held back, even with the right code";
    EXPECT_GE(std::atoi(limited.header("retry-after").c_str()), 1);
    EXPECT_THAT(limited.error(), HasSubstr("wait"));
    advanceClock(61);
    EXPECT_EQ(checkIn(token, "S002").status, 200);
}

// Logout ends the token for everything: its signature, still young, must not
// let it log in or check in to an exam again.
TEST_P(ExamEntry, ALoggedOutTokenCanNeitherLogInNorCheckIn) {
    const Fields login{
        {"tokenID", t.token}, {"username", t.username}, {"password", "pw-" + t.username}};
    ASSERT_EQ(post("logout", {{"tokenID", t.token}}).status, 200);
    EXPECT_EQ(post("login", login).status, 401);
    EXPECT_EQ(checkIn(t.token, "S001").status, 401);
    EXPECT_EQ(post("listclassroom", as(t)).status, 401);

    const std::string student = newToken();
    ASSERT_EQ(checkIn(student, "S001").status, 200);
    ASSERT_EQ(post("logout", {{"tokenID", student}}).status, 200);
    EXPECT_EQ(openExam(student).status, 401);
    EXPECT_EQ(checkIn(student, "S001").status, 401);
    EXPECT_EQ(post("login", {{"tokenID", student}, login[1], login[2]}).status, 401);
    // Still refused after other logins have pruned the idle tokens.
    advanceClock(6 * 3600);
    ASSERT_EQ(post("login", {{"tokenID", newToken()}, login[1], login[2]}).status, 200);
    EXPECT_EQ(checkIn(student, "S001").status, 401);
    EXPECT_EQ(post("login", login).status, 401);
}

// The same class at the default limits: a whole school may sit behind one address.
class SharedAddressEntry : public ExamEntry {
protected:
    void configure(AppOptions&) override {}
};

TEST_P(SharedAddressEntry, OthersWrongCodesDoNotRefuseARightOne) {
    for (int round = 0; round < 7; ++round) {
        const std::string token = newToken();
        for (int i = 0; i < 9; ++i) {
            ASSERT_EQ(checkIn(token, "G" + std::to_string(round * 9 + i)).status, 404);
        }
    }
    EXPECT_EQ(checkIn(newToken(), "S002").status, 200) << "63 wrong codes from this address";
}

SORVANE_ON_EVERY_DATABASE(SharedAddressEntry);

TEST_P(ExamEntry, FreshTokensDoNotEscapeTheLimitPerAddress) {
    int wrong = 0, limited = 0;
    for (int round = 0; round < 6; ++round) {
        const std::string token = newToken();
        for (int i = 0; i < 5; ++i) {
            const int status = checkIn(token, "G" + std::to_string(round * 5 + i)).status;
            if (status == 404) ++wrong;
            if (status == 429) ++limited;
        }
    }
    EXPECT_EQ(wrong, 25);
    EXPECT_EQ(limited, 5);
}

TEST_P(ExamEntry, RacedWrongCheckInsGetNoMoreTriesThanTheLimit) {
    const std::string token = newToken();
    std::atomic<int> tried{0}, limited{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 30; ++i) {
        guessers.emplace_back([&, i] {
            const int status = checkIn(token, "G" + std::to_string(i)).status;
            if (status == 404) ++tried;
            if (status == 429) ++limited;
        });
    }
    for (auto& g : guessers) g.join();
    EXPECT_EQ(tried, 10);
    EXPECT_EQ(limited, 20);
}

TEST_P(ExamEntry, ShortExamCodesAreRefused) {
    const auto form = [&](const std::string& code, Fields extra = {}) {
        Fields f{{"subject_id", std::to_string(subject)},
                 {"start_date", "2025-03-06 08:00"},
                 {"end_date", "2025-03-06 09:00"},
                 {"url_answer", code},
                 {"time_answer", "60"}};
        f.insert(f.end(), extra.begin(), extra.end());
        return as(t, f);
    };
    const std::string id = std::to_string(exam);
    const std::vector<std::tuple<std::string, Fields, int>> cases = {
        {"createexam", form("abc12"), 422},
        {"createexam", form("  abc12  "), 422},
        {"editexam", form("12345", {{"exam_id", id}}), 422},
        {"duplicateexam", as(t, {{"exam_id", id}, {"url_answer", "ab"}}), 422},
        {"createexam", form("abc123"), 200},
    };
    for (const auto& [action, fields, status] : cases) {
        SCOPED_TRACE(action + " " + Json(fields).dump());
        Reply r = post(action, fields);
        EXPECT_EQ(r.status, status) << r.body;
        if (status == 422) {
            EXPECT_THAT(r.error(), HasSubstr("at least 6"));
        }
    }
}

TEST_P(ExamEntry, ARemovedStudentOrExamIsNoLongerServedOnAnEarlierToken) {
    const std::string first = newToken(), second = newToken();
    ASSERT_EQ(checkIn(first, "S001").status, 200);
    ASSERT_EQ(checkIn(second, "S002").status, 200);
    ASSERT_EQ(openExam(first).status, 200);

    ASSERT_EQ(post("deletestudent", tokenOnly(t, {{"id", std::to_string(students[0])}})).status,
              200);
    EXPECT_EQ(openExam(first).status, 401);
    EXPECT_EQ(post("answerquestion", {{"tokenID", first},
                                      {"question_id", "1"},
                                      {"answer_id", "1"},
                                      {"student_id", std::to_string(students[0])},
                                      {"count_question", "1"},
                                      {"exam_id", std::to_string(exam)}})
                  .status,
              401);
    EXPECT_EQ(openExam(second).status, 200) << "classmates carry on";

    ASSERT_EQ(post("deleteexam", as(t, {{"exam_id", std::to_string(exam)}})).status, 200);
    EXPECT_EQ(openExam(second).status, 401);
}

SORVANE_ON_EVERY_DATABASE(ExamEntry);

}  // namespace
}  // namespace sorvane::test
