#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "http/json_writer.hpp"

namespace sorvane::http {
namespace {

using Json = nlohmann::ordered_json;

std::string written(std::string_view text) {
    JsonWriter out;
    out.value(text);
    return out.take();
}

// Valid text comes out as the JSON library writes it, and reads back as sent.
TEST(JsonWriter, StringsMatchTheJsonLibrary) {
    const std::string cases[] = {
        "",
        "plain",
        "ຄະແນນ ປ.1",  // Lao
        "quote \" and back\\slash",
        "new\nline\ttab\rreturn\bback\fform",
        std::string("nul \0 and \x01\x1f", 13),
        "del \x7f stays",
        "four bytes \xF0\x9F\x93\x9A end",
        "/slash is not escaped",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(written(text), Json(text).dump()) << text;
        EXPECT_EQ(Json::parse(written(text)).get<std::string>(), text) << text;
    }
}

// Bytes that are not UTF-8 each become U+FFFD; what is valid around them stays.
TEST(JsonWriter, TextThatIsNotUtf8IsReplacedNotSentBroken) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string text, expected;
    } cases[] = {
        {"a\xFF"
         "b",
         "a" + fffd + "b"},
        {"\xC0\xAF", fffd + fffd},                        // overlong "/"
        {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"cut \xE0\xBA", "cut " + fffd + fffd},           // a sequence cut short
        {"ok \xE0\xBA\x81", "ok \xE0\xBA\x81"},
    };
    for (const auto& c : cases) {
        const std::string out = written(c.text);
        Json back = Json::parse(out, nullptr, false);
        ASSERT_FALSE(back.is_discarded()) << out;
        EXPECT_EQ(back.get<std::string>(), c.expected) << out;
    }
}

TEST(JsonWriter, NestedRecordsGetTheirCommas) {
    JsonWriter out;
    out.beginArray();
    for (int i = 1; i <= 2; ++i) {
        out.beginObject().field("id", i).field("name", "n" + std::to_string(i)).key("inner");
        out.beginObject().field("flag", i == 1).key("none").null().endObject();
        out.key("empty").beginArray().endArray().endObject();
    }
    out.endArray();
    EXPECT_EQ(out.text(), R"([{"id":1,"name":"n1","inner":{"flag":true,"none":null},"empty":[]},)"
                          R"({"id":2,"name":"n2","inner":{"flag":false,"none":null},"empty":[]}])");
    EXPECT_EQ(Json::parse(out.text())[1]["inner"]["flag"], false);

    JsonWriter numbers;
    numbers.beginArray().value(-9223372036854775807LL - 1).value(0LL).value(42).endArray();
    EXPECT_EQ(numbers.text(), "[-9223372036854775808,0,42]");
}

}  // namespace
}  // namespace sorvane::http
