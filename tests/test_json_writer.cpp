// The JSON bodies the library sends: every string survives a strict parser byte for byte,
// and the text itself is what a service is shown.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "core/call_frame.hpp"
#include "core/json_writer.hpp"

using namespace vendrel;

namespace {

std::string AllControlBytes() {
    std::string s;
    for (int c = 0; c < 0x20; ++c) s += static_cast<char>(c);
    return s;
}

TEST(JsonWriter, StringsReadBackExactly) {
    const std::string values[] = {
        "",
        "plain title",
        "say \"hi\"",
        R"(C:\games\new\)",
        "line one\nline two\r\n\ttabbed",
        AllControlBytes(),
        std::string("zero\0byte", 9),
        "Let's play",
        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAE",  // é, 日本, a 4-byte emoji
        "</script>\x7F",
    };
    for (const std::string& v : values) {
        SCOPED_TRACE(::testing::PrintToString(v));
        const std::string text = JsonObject().Add(v, v).Add("next", v).Text();
        const nlohmann::json parsed = nlohmann::json::parse(text);
        ASSERT_TRUE(parsed.is_object());
        EXPECT_EQ(parsed.at(v).get<std::string>(), v);
        EXPECT_EQ(parsed.at("next").get<std::string>(), v);
        const std::string array = JsonArray().Add(v).Text();
        EXPECT_EQ(nlohmann::json::parse(array).at(0).get<std::string>(), v);
    }
}

TEST(JsonWriter, EscapesAreTheShortOnesAndUtf8StaysRaw) {
    EXPECT_EQ(JsonString("a\"b\\c\nd\re\tf\x01g\x1F"), R"("a\"b\\c\nd\re\tf\u0001g\u001f")");
    // Non-ASCII goes out as the bytes it came in (no \u escapes, no replacement).
    EXPECT_EQ(JsonString("\xC3\xA9"), "\"\xC3\xA9\"");
    // A single quote needs no escape inside double quotes.
    EXPECT_EQ(JsonString("it's"), "\"it's\"");
}

TEST(JsonWriter, MembersKeepTheirOrderAndKinds) {
    const std::string text = JsonObject()
                                 .Add("title", "Speedrun")
                                 .Add("game_id", std::string())
                                 .AddBool("enabled", true)
                                 .AddBool("closed", false)
                                 .AddInteger("delay", -42)
                                 .AddNull("nothing")
                                 .Add("snippet", JsonObject().Add("k", "v"))
                                 .Add("tags", JsonArray().Add("a").AddInteger(7).Add(JsonObject()))
                                 .Add("empty", JsonArray())
                                 .AddRaw("raw", "1.5")
                                 .Text();
    EXPECT_EQ(text,
              R"({"title":"Speedrun","game_id":"","enabled":true,"closed":false,"delay":-42,)"
              R"("nothing":null,"snippet":{"k":"v"},"tags":["a",7,{}],"empty":[],"raw":1.5})");
    EXPECT_TRUE(nlohmann::json::accept(text));
    EXPECT_EQ(JsonObject().Text(), "{}");
    EXPECT_TRUE(JsonObject().Empty());
    const char* none = nullptr;
    EXPECT_EQ(JsonObject().Add("t", none).Text(), R"({"t":""})");
}

// RFC 8259 texts are UTF-8: what is not well-formed never goes into a body.
TEST(JsonWriter, OnlyWellFormedUtf8IsWritten) {
    struct Case {
        const char* text;
        bool utf8;
    } cases[] = {
        {"", true},
        {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xAE \xF4\x8F\xBF\xBF", true},  // up to U+10FFFF
        {"\xED\x9F\xBF", true},                                                     // U+D7FF
        {"Latin-1 caf\xE9", false},
        {"\xC3", false},              // cut sequence
        {"\xE6\x97", false},         // cut sequence
        {"\xC0\xAF", false},         // overlong "/"
        {"\xE0\x80\xAF", false},    // overlong "/"
        {"\xF0\x80\x80\xAF", false},  // overlong "/"
        {"\xED\xA0\x80", false},    // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},              // a lone continuation byte
        {"\xC3\x28", false},         // a continuation byte missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(IsUtf8(c.text), c.utf8);
        if (c.utf8) {
            EXPECT_NO_THROW(JsonObject().Add("title", c.text));
        } else {
            EXPECT_THROW(JsonObject().Add("title", c.text), ArgumentRefused);
            EXPECT_THROW(JsonObject().Add("tags", JsonArray().Add("ok").Add(c.text)), ArgumentRefused);
            EXPECT_THROW(JsonArray().Add(c.text).Text(), ArgumentRefused);
        }
    }
}

}  // namespace
