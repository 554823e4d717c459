// Hostile input, floods and races: what no request may do to the server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>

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
    const std::vector<std::tuple<const char*, std::string, int>> cases = {
        {"a long target", "GET /index.php?r=api/apitoken&pad=" + filler + " HTTP/1.1\r\n", 414},
        {"a long header", "GET /health HTTP/1.1\r\nX-Filler: " + filler + filler + "\r\n", 431},
        {"many headers", "GET /health HTTP/1.1\r\n" + manyHeaders, 431},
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

TEST_P(Hardening, AnswersTellBrowsersNotToSniffOrKeepThem) {
    const Teacher t = signUpAndLogIn("teacher");
    const long long room = addExamRoom(addSubject(t, addClassRoom(t, "5A"), "Maths"));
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

SORVANE_ON_EVERY_DATABASE(Hardening);

}  // namespace
}  // namespace sorvane::test
