#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/form.hpp"

namespace sorvane::http {
namespace {

using Json = nlohmann::ordered_json;

Json fieldsFrom(const std::vector<std::pair<std::string, std::string>>& parts) {
    FieldBuilder builder;
    for (const auto& [name, value] : parts) builder.add(name, value);
    return builder.finish();
}

struct NamingCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> parts;
    const char* expected;
};

TEST(FormNaming, BracketedNamesBecomeNestedOrderedJson) {
    const std::vector<NamingCase> cases = {
        {"plain names keep their order",
         {{"tokenID", "t"}, {"b", "2"}, {"a", "1"}},
         R"({"tokenID":"t","b":"2","a":"1"})"},
        {"a list of records",
         {{"students[0][id]", "7"}, {"students[0][first_name]", "Ka"}, {"students[1][id]", "8"}},
         R"({"students":[{"id":"7","first_name":"Ka"},{"id":"8"}]})"},
        {"lists inside records",
         {{"question[0][id]", "3"},
          {"question[0][answers][0][id]", "31"},
          {"question[0][answers][1][id]", "32"}},
         R"({"question":[{"id":"3","answers":[{"id":"31"},{"id":"32"}]}]})"},
        {"a repeated plain name is a list",
         {{"tag", "a"}, {"tag", "b"}, {"tag", "c"}},
         R"({"tag":["a","b","c"]})"},
        {"a repeated name inside a record",
         {{"q[0][tag]", "a"}, {"q[0][tag]", "b"}},
         R"({"q":[{"tag":["a","b"]}]})"},
        {"indexes order the list, not arrival",
         {{"a[1]", "second"}, {"a[0]", "first"}},
         R"({"a":["first","second"]})"},
        {"index 10 comes after 9", {{"a[10]", "k"}, {"a[9]", "j"}}, R"({"a":["j","k"]})"},
        {"map keys stay a map", {{"m[x]", "1"}, {"m[y]", "2"}}, R"({"m":{"x":"1","y":"2"}})"},
        {"empty brackets append", {{"t[]", "a"}, {"t[]", "b"}}, R"({"t":["a","b"]})"},
        {"unpaired brackets are part of the name",
         {{"a[b", "1"}, {"[x]", "2"}},
         R"({"a[b":"1","[x]":"2"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fieldsFrom(c.parts), Json::parse(c.expected));
    }
}

TEST(FormNaming, ANameUsedAsValueAndGroupIsRefused) {
    EXPECT_THROW(fieldsFrom({{"a", "1"}, {"a[b]", "2"}}), FormError);
    EXPECT_THROW(fieldsFrom({{"a[b]", "1"}, {"a", "2"}}), FormError);
}

std::string multipart(const std::string& boundary,
                      const std::vector<std::pair<std::string, std::string>>& partsWithHeaders) {
    std::string body;
    for (const auto& [headers, content] : partsWithHeaders) {
        body += "--" + boundary + "\r\n" + headers + "\r\n\r\n" + content + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

TEST(FormMultipart, ReadsTextPartsUtf8AndFilesExactly) {
    const std::string lao = "\xE0\xBA\x81\xE0\xBA\xB2";  // Lao letters
    // File content that contains a CRLF and something like a boundary.
    const std::string binary("\x89PNG\r\n\x1a\n\0\r\n--xyz", 16);
    const std::string body = multipart(
        "xyz123",
        {{"Content-Disposition: form-data; name=\"tokenID\"", "abc"},
         {"content-disposition: form-data; name=\"first_name\"\r\n"
          "content-type: text/plain; charset=utf-8\r\ncontent-transfer-encoding: binary",
          lao},
         {"Content-Disposition: form-data; name=\"uploadimg\"; filename=\"a \\\"b\\\".png\"\r\n"
          "Content-Type: application/octet-stream",
          binary},
         {"Content-Disposition: form-data; name=\"students[0][id]\"", "5"}});
    const Form form = parseForm("multipart/form-data; boundary=xyz123", body);

    EXPECT_EQ(form.fields, Json::parse(R"({"tokenID":"abc","first_name":")" + lao +
                                       R"(","students":[{"id":"5"}]})"));
    ASSERT_NE(form.file("uploadimg"), nullptr);
    EXPECT_EQ(form.file("uploadimg")->data, binary);
    EXPECT_EQ(form.file("uploadimg")->fileName, "a \"b\".png");
    EXPECT_EQ(form.text("uploadimg"), nullptr);
    EXPECT_EQ(form.text("students"), nullptr) << "nested fields are not plain texts";
}

TEST(FormMultipart, QuotedBoundaryAndEmptyBody) {
    const std::string body =
        multipart("b c", {{"Content-Disposition: form-data; name=\"x\"", "1"}});
    EXPECT_EQ(*parseForm("multipart/form-data; boundary=\"b c\"", body).text("x"), "1");
    EXPECT_TRUE(parseForm("multipart/form-data; boundary=zz", "").fields.empty());
}

TEST(FormMultipart, MalformedBodiesAreRefused) {
    const std::string good = multipart("zz", {{"Content-Disposition: form-data; name=\"x\"", "1"}});
    const std::vector<std::pair<const char*, std::pair<std::string, std::string>>> cases = {
        {"no boundary parameter", {"multipart/form-data", good}},
        {"boundary not in body", {"multipart/form-data; boundary=other", good}},
        {"cut short", {"multipart/form-data; boundary=zz", good.substr(0, good.size() - 12)}},
        {"not a form at all", {"application/json", "{\"a\":1}"}},
    };
    for (const auto& [what, input] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(parseForm(input.first, input.second), FormError);
    }
}

TEST(FormUrlEncoded, DecodesNamesAndValues) {
    const Form form = parseForm("application/x-www-form-urlencoded",
                                "tokenID=a%2Bb&first+name=%E0%BA%81&s%5B0%5D%5Bid%5D=4&flag");
    EXPECT_EQ(form.fields,
              Json::parse(R"({"tokenID":"a+b","first name":"\u0e81","s":[{"id":"4"}],"flag":""})"));
}

TEST(FormLimits, TooManyFieldsOrTooDeepIsRefused) {
    FormLimits limits;
    limits.maxFields = 3;
    EXPECT_THROW(parseForm("application/x-www-form-urlencoded", "a=1&b=2&c=3&d=4", limits),
                 FormError);
    EXPECT_NO_THROW(parseForm("application/x-www-form-urlencoded", "a=1&b=2&c=3", limits));
    EXPECT_THROW(parseForm("application/x-www-form-urlencoded", "a[1][2][3][4][5][6][7][8]=x"),
                 FormError);
}

}  // namespace
}  // namespace sorvane::http
