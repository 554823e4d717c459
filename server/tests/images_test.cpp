#include <regex>

#include <gmock/gmock.h>

#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::HasSubstr;

const std::string kPng = bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0");
const std::string kJpeg = bytes("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xFF\xD9");

class Images : public ClassTest {
protected:
    void SetUp() override {
        ClassTest::SetUp();
        if (IsSkipped()) return;
        setUpClass({.examRoom = true});
    }
    Reply upload(const std::string& fileName, const std::string& bytes) {
        return post("uploadimage", tokenOnly(t, {{"class_room_id", std::to_string(examRoom)}}),
                    {{"uploadimg", fileName, bytes}});
    }
};

TEST_P(Images, PicturesAreStoredUnderAServerNameAndServedBack) {
    // The content decides the ending, whatever the file was called.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
        {"photo.png", kPng, "png", "image/png"},
        {"photo.PNG", kJpeg, "jpg", "image/jpeg"},
        {"scan.jpg", kJpeg, "jpg", "image/jpeg"},
    };
    std::vector<std::string> stored;
    for (const auto& [fileName, bytes, ending, type] : cases) {
        SCOPED_TRACE(fileName);
        Reply r = upload(fileName, bytes);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_THAT(r.contentType, HasSubstr("text/plain"));
        EXPECT_TRUE(std::regex_match(r.body, std::regex("[0-9a-f]{32}\\." + ending))) << r.body;
        stored.push_back(r.body);

        Reply file = get("/files/" + r.body);
        EXPECT_EQ(file.status, 200);
        EXPECT_EQ(file.contentType, type);
        EXPECT_EQ(file.body, bytes);
    }
    EXPECT_NE(stored[1], stored[2]) << "each upload gets its own name";
}

TEST_P(Images, WhatIsNotASmallPictureIsRefused) {
    std::string big = kPng;
    big.resize(5u * 1024 * 1024 + 1, '\0');
    const std::vector<std::tuple<const char*, std::string, std::string, int>> cases = {
        {"a text file named .png", "notes.png", "just some text", 415},
        {"a GIF", "anim.png", "GIF89a\x01\0\x01\0", 415},
        {"an empty file", "empty.png", "", 422},
        {"more than 5 MB", "huge.png", big, 413},
    };
    for (const auto& [what, fileName, bytes, status] : cases) {
        SCOPED_TRACE(what);
        Reply r = upload(fileName, bytes);
        EXPECT_EQ(r.status, status) << r.body;
        EXPECT_FALSE(r.error().empty());
    }
    EXPECT_EQ(post("uploadimage", tokenOnly(t), {{"uploadimg", "a.png", kPng}}).status, 422)
        << "no exam room named";
    EXPECT_EQ(post("uploadimage", tokenOnly(t, {{"class_room_id", std::to_string(examRoom + 99)}}),
                   {{"uploadimg", "a.png", kPng}})
                  .status,
              404);
}

TEST_P(Images, NamesOutsideTheStoredPatternAnswer404) {
    const std::string name = upload("p.png", kPng).body;
    const std::string stem = name.substr(0, name.size() - 4);
    const std::vector<std::string> paths = {
        "/files/../index.php",
        "/files/..%2F..%2Fetc%2Fpasswd",
        "/files/%2e%2e/x.png",
        "/files/sub/" + name,
        "/files/" + stem + ".PNG",
        "/files/" + stem + ".gif",
        "/files/" + stem + ".png.png",
        "/files/a b.png",
        "/files/.png",
        "/files/",
        "/files/" + std::string(32, 'a') + ".png",  // right shape, never stored
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        Reply r = get(path);
        EXPECT_EQ(r.status, 404) << r.body;
    }
    EXPECT_EQ(get("/files/" + name).status, 200);
}

SORVANE_ON_EVERY_DATABASE(Images);

}  // namespace
}  // namespace sorvane::test
