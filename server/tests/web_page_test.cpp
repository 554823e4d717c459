#include <fstream>
#include <sstream>

#include <gmock/gmock.h>

#include "cli.hpp"
#include "http/web_page.hpp"
#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class WebPage : public ApiTest {};

TEST_P(WebPage, ThePageAndItsFilesComeFromThisServerUnderAStrictPolicy) {
    struct Case {
        const char* path;
        const char* type;
        const char* holds;
    };
    for (const Case& c : {Case{"/exam", "text/html; charset=utf-8", "exam/exam.js"},
                          Case{"/exam/exam.js", "text/javascript; charset=utf-8", "answerquestion"},
                          Case{"/exam/texts.js", "text/javascript; charset=utf-8", "LAO_TEXTS"},
                          Case{"/exam/exam.css", "text/css; charset=utf-8", "Phetsarath OT"}}) {
        SCOPED_TRACE(c.path);
        const Reply r = get(c.path);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.contentType, c.type);
        EXPECT_THAT(r.body, HasSubstr(c.holds));
        const std::string policy = r.header("content-security-policy");
        EXPECT_THAT(policy, HasSubstr("default-src 'none'"));
        EXPECT_THAT(policy, HasSubstr("script-src 'self'"));
        EXPECT_THAT(policy, HasSubstr("frame-ancestors 'none'"));
        EXPECT_THAT(policy, Not(HasSubstr("unsafe-inline")));
        EXPECT_EQ(r.header("referrer-policy"), "no-referrer");
    }
    // No inline script anywhere in the page: the policy would refuse it.
    EXPECT_THAT(get("/exam").body, Not(HasSubstr("<script>")));
}

TEST_P(WebPage, TheLaoFontIsServedFromTheSystemCopy) {
    const Reply r = get("/exam/phetsarath.ttf");
    std::ifstream in{std::string(http::kLaoFontFile), std::ios::binary};
    if (!in) GTEST_SKIP() << "fonts-lao is not installed";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "font/ttf");
    EXPECT_EQ(r.body, bytes.str());
}

TEST_P(WebPage, NothingElseIsReachableThroughThePagesAddresses) {
    for (const char* path :
         {"/exam/index.html", "/exam/../index.php", "/exam/nothing.js", "/exam/%2e%2e/etc/passwd",
          "/exam/exam.js/x", "/examx", "/exam/../../etc/passwd"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(get(path).status, 404);
    }
    EXPECT_EQ(postPath("/exam").status, 405);
    EXPECT_EQ(postPath("/exam/exam.js").status, 405);
}

TEST_P(WebPage, AFolderAddressLeadsToThePageWithItsCode) {
    Reply r = get("/exam/?code=Ab12Cd34Ef");
    EXPECT_EQ(r.status, 308);
    EXPECT_EQ(r.header("location"), "../exam?code=Ab12Cd34Ef");
    // A query that could not go back into a header as it came is dropped.
    r = get("/exam/?code=%0d%0aSet-Cookie:x");
    EXPECT_EQ(r.status, 308);
    EXPECT_EQ(r.header("location"), "../exam");
}

TEST_P(WebPage, WithoutAPublicAddressThePageAddressIsLeftToTheClient) {
    const Reply r = get("/index.php?r=api/exampage");
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json(), Json({{"url", ""}}));
    EXPECT_EQ(r.header("cache-control"), "no-store");
}

SORVANE_ON_EVERY_DATABASE(WebPage);

class BehindAPublicAddress : public ApiTest {
protected:
    void configure(AppOptions& options) override {
        options.settings.publicUrl = "https://exam.school.la/sorvane";
    }
};

TEST_P(BehindAPublicAddress, ThePageAddressIsThePublicOne) {
    const Reply r = get("/index.php?r=api/exampage");
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json(), Json({{"url", "https://exam.school.la/sorvane/exam"}}));
}

SORVANE_ON_EVERY_DATABASE(BehindAPublicAddress);

TEST(PublicUrlOption, OnlyAnAddressAStudentCanOpenIsTaken) {
    for (const char* url : {"ftp://school.la", "school.la", "https://", "https:///exam",
                            "https://school.la/?x=1", "https://school la", "http://a\"b"}) {
        SCOPED_TRACE(url);
        const char* argv[] = {"sorvane-server", "--public-url", url};
        std::ostringstream out, err;
        EXPECT_EQ(runCli(3, argv, out, err), 2);
        EXPECT_THAT(err.str(), HasSubstr("--public-url"));
    }
}

TEST(PublicUrlOption, IsDescribedInTheHelp) {
    const char* argv[] = {"sorvane-server", "--help"};
    std::ostringstream out, err;
    EXPECT_EQ(runCli(2, argv, out, err), 0);
    EXPECT_THAT(out.str(), HasSubstr("--public-url URL"));
}

}  // namespace
}  // namespace sorvane::test
