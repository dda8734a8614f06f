// The JSON bodies the library sends: every string survives a strict parser byte for byte,
// and the text itself is what a service is shown.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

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

}  // namespace
