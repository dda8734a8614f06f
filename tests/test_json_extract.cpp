// Key-based extraction from JSON answers and the string walk that the list readers use.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "parse/json_extract.hpp"

using namespace vendrel;

namespace {

using Extract = JsonResult (*)(const char*, std::ptrdiff_t, const char*, std::string&);
constexpr Extract kStringAfterKey = &JsonStringAfterKey;
constexpr Extract kStringAfterSecondKey = &JsonStringAfterSecondKey;
constexpr Extract kIntegerAfterKey = &JsonIntegerAfterKey;
constexpr Extract kStringListAfterKey = &JsonStringListAfterKey;

const char* const kUntouched = "untouched";

struct ExtractCase {
    Extract extract;
    std::string answer;
    const char* key;
    JsonResult result;
    std::string out;  // what `out` holds afterwards; it starts as kUntouched
};

// What GoogleTest shows of a failing case (the default prints the struct's bytes, padding
// included).
void PrintTo(const ExtractCase& c, std::ostream* os) {
    const char* rule = c.extract == kStringAfterKey         ? "string after key"
                       : c.extract == kStringAfterSecondKey ? "string after second key"
                       : c.extract == kIntegerAfterKey      ? "integer after key"
                       : c.extract == kStringListAfterKey   ? "string list after key"
                                                            : "other rule";
    *os << rule << " \"" << (c.key ? c.key : "(null)") << "\" in " << ::testing::PrintToString(c.answer)
        << " -> " << static_cast<int>(c.result) << ", " << ::testing::PrintToString(c.out);
}

class Extraction : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(Extraction, FindsTheValueTheMatchingRuleGives) {
    const ExtractCase& c = GetParam();
    std::string out = kUntouched;
    EXPECT_EQ(c.extract(c.answer.data(), static_cast<std::ptrdiff_t>(c.answer.size()), c.key, out),
              c.result)
        << c.answer;
    EXPECT_EQ(out, c.out) << c.answer;
}

INSTANTIATE_TEST_SUITE_P(
    StringAfterKey, Extraction,
    ::testing::Values(
        ExtractCase{kStringAfterKey, R"({"kind":"x","id":"abc"})", "id", JsonResult::Found, "abc"},
        // The first string after the key, whatever it is.
        ExtractCase{kStringAfterKey, R"({"id":5,"title":"e"})", "id", JsonResult::Found, "title"},
        ExtractCase{kStringAfterKey, R"({"ID":"abc"})", "id", JsonResult::NotFound, kUntouched},
        ExtractCase{kStringAfterKey, R"({"idx":"a","id ":"b"," id":"c"})", "id", JsonResult::NotFound, kUntouched},
        // A value equal to the key counts like a key.
        ExtractCase{kStringAfterKey, R"({"a":"id","b":"c"})", "id", JsonResult::Found, "b"},
        ExtractCase{kStringAfterKey, R"(["x","id","v"])", "id", JsonResult::Found, "v"},
        ExtractCase{kStringAfterKey, R"({"data":[{"snippet":{"id":"deep"}}]})", "id", JsonResult::Found, "deep"},
        // Decoded on both sides of the comparison.
        ExtractCase{kStringAfterKey, R"({"url":"rtmp:\/\/live.example\/app\/"})", "url", JsonResult::Found,
                    "rtmp://live.example/app/"},
        ExtractCase{kStringAfterKey, R"({"\u0069d":"caf\u00e9 \"q\""})", "id", JsonResult::Found,
                    "caf\xC3\xA9 \"q\""},
        ExtractCase{kStringAfterKey, R"({"count":12345,"id":"x"})", "id", JsonResult::Found, "x"},
        ExtractCase{kStringAfterKey, R"({"id":"a\u0000b"})", "id", JsonResult::Found, "a"},
        ExtractCase{kStringAfterKey, R"({/*"id"*/"x":"y" # "id"
})", "id", JsonResult::NotFound, kUntouched},
        // What completed before a bad byte still counts; nothing after it does.
        ExtractCase{kStringAfterKey, R"({"id":"abc"]})", "id", JsonResult::Found, "abc"},
        ExtractCase{kStringAfterKey, R"({"id":]"abc"})", "id", JsonResult::NotFound, kUntouched},
        ExtractCase{kStringAfterKey, R"({"id":"ab)", "id", JsonResult::NotFound, kUntouched},
        ExtractCase{kStringAfterKey, "", "id", JsonResult::NotFound, kUntouched},
        ExtractCase{kStringAfterKey, R"({"id":")" + std::string(3000, 'v') + R"("})", "id", JsonResult::Found,
                    std::string(3000, 'v')}));

INSTANTIATE_TEST_SUITE_P(
    StringAfterSecondKey, Extraction,
    ::testing::Values(
        ExtractCase{kStringAfterSecondKey,
                    R"({"stream_key":"top","channel":{"name":"n","stream_key":"nested"}})",
                    "stream_key", JsonResult::Found, "nested"},
        ExtractCase{kStringAfterSecondKey, R"({"stream_key":"only"})", "stream_key", JsonResult::NotFound, kUntouched},
        ExtractCase{kStringAfterSecondKey, R"(["stream_key","stream_key","v"])", "stream_key", JsonResult::Found,
                    "v"},
        ExtractCase{kStringAfterSecondKey, "", "stream_key", JsonResult::NotFound, kUntouched}));

INSTANTIATE_TEST_SUITE_P(
    IntegerAfterKey, Extraction,
    ::testing::Values(
        ExtractCase{kIntegerAfterKey, R"({"expires_in": 3600, "x":1})", "expires_in", JsonResult::Found, "3600"},
        ExtractCase{kIntegerAfterKey, R"({"expires_in":-12})", "expires_in", JsonResult::Found, "-12"},
        ExtractCase{kIntegerAfterKey, R"({"expires_in":0})", "expires_in", JsonResult::Found, "0"},
        ExtractCase{kIntegerAfterKey, R"({"expires_in":12/*s*/})", "expires_in", JsonResult::Found, "12"},
        // The byte that ends the integer part is kept when it was appended.
        ExtractCase{kIntegerAfterKey, R"({"expires_in":1.5})", "expires_in", JsonResult::Found, "1."},
        ExtractCase{kIntegerAfterKey, R"({"expires_in":-0.5})", "expires_in", JsonResult::Found, "-0."},
        ExtractCase{kIntegerAfterKey, R"({"expires_in":12e3})", "expires_in", JsonResult::Found, "12e"},
        // White space leaves the number unterminated: it reads on into the buffer.
        ExtractCase{kIntegerAfterKey, R"({"expires_in":3600 })", "expires_in", JsonResult::Found, "3600"},
        ExtractCase{kIntegerAfterKey, R"({"expires_in":"abcdefgh","n":42 })", "expires_in", JsonResult::Found,
                    "42cdefgh"},
        // A number that grew the text buffer runs on into zeros, not past the buffer.
        ExtractCase{kIntegerAfterKey, R"({"expires_in":)" + std::string(5000, '7') + " }",
                    "expires_in", JsonResult::Found, std::string(5000, '7')},
        // Only an integer after the key counts, wherever it stands.
        ExtractCase{kIntegerAfterKey, R"({"expires_in":"3600"})", "expires_in", JsonResult::NotFound, kUntouched},
        ExtractCase{kIntegerAfterKey, R"({"expires_in":"3600","n":7})", "expires_in", JsonResult::Found, "7"},
        ExtractCase{kIntegerAfterKey, R"({"a":1,"expires_in":true,"b":[5]})", "expires_in", JsonResult::Found, "5"},
        ExtractCase{kIntegerAfterKey, R"({"expires_in":99)", "expires_in", JsonResult::NotFound, kUntouched},
        ExtractCase{kIntegerAfterKey, R"({"interval":5})", "expires_in", JsonResult::NotFound, kUntouched},
        ExtractCase{kIntegerAfterKey, "", "expires_in", JsonResult::NotFound, kUntouched}));

INSTANTIATE_TEST_SUITE_P(
    StringListAfterKey, Extraction,
    ::testing::Values(
        ExtractCase{kStringListAfterKey, R"({"tags":["a","b"],"categoryId":"22"})", "tags", JsonResult::Found,
                    "a\nb"},
        ExtractCase{kStringListAfterKey, R"({"tags":[],"categoryId":"22"})", "tags", JsonResult::NotFound, ""},
        // Without a member after the list the answer ends first: not found, but gathered.
        ExtractCase{kStringListAfterKey, R"({"title":"t","tags":["a"]})", "tags", JsonResult::NotFound, "a"},
        ExtractCase{kStringListAfterKey, R"({"tags":"single","x":"y"})", "tags", JsonResult::Found, "single"},
        // The list ends at the first comma between members, at any depth.
        ExtractCase{kStringListAfterKey, R"({"tags":[{"k":"1","l":"2"}]})", "tags", JsonResult::Found, "k\n1"},
        ExtractCase{kStringListAfterKey, R"({"tags":["tags","x\/y"],"n":1})", "tags", JsonResult::Found,
                    "tags\nx/y"},
        ExtractCase{kStringListAfterKey, R"({"tags":["","a"],"n":1})", "tags", JsonResult::Found, "a"},
        ExtractCase{kStringListAfterKey, R"({"tags":["a",1,"b"] ,"n":1})", "tags", JsonResult::Found, "a\nb"},
        ExtractCase{kStringListAfterKey, R"({"tags":["a"]])", "tags", JsonResult::NotFound, "a"},
        ExtractCase{kStringListAfterKey, "", "tags", JsonResult::NotFound, ""}));

// A decoded zero byte ends a string's text, for the comparison with the key as for the
// value copied: every lookup reads the text before it.
INSTANTIATE_TEST_SUITE_P(
    TextBeforeFirstZero, Extraction,
    ::testing::Values(
        ExtractCase{kStringAfterKey, R"({"id\u0000x":"v"})", "id", JsonResult::Found, "v"},
        ExtractCase{kStringAfterKey, R"({"idx\u0000":"v","id":"a\u0000b"})", "id", JsonResult::Found, "a"},
        ExtractCase{kStringAfterKey, R"({"\u0000id":"v"})", "id", JsonResult::NotFound, kUntouched},
        ExtractCase{kStringAfterSecondKey,
                    R"({"stream_key\u0000top":"t","c":{"stream_key":"n\u0000ested"}})",
                    "stream_key", JsonResult::Found, "n"},
        ExtractCase{kIntegerAfterKey, R"({"expires_in\u0000s":3600,"x":1})", "expires_in", JsonResult::Found,
                    "3600"},
        // The run-on text of a number ended by white space stops at the zero too.
        ExtractCase{kIntegerAfterKey, R"({"expires_in":"abcd\u0000fgh","n":42 })", "expires_in",
                    JsonResult::Found, "42cd"},
        ExtractCase{kStringListAfterKey, R"({"tags\u0000":["a\u0000b","c"],"n":1})", "tags", JsonResult::Found,
                    "a\nc"}));

TEST(Extraction, NegativeLengthOrNullAnswerReadsNothing) {
    std::string out = kUntouched;
    EXPECT_EQ(JsonStringAfterKey(R"({"id":"x"})", -1, "id", out), JsonResult::NotFound);
    EXPECT_EQ(JsonIntegerAfterKey(nullptr, 5, "id", out), JsonResult::NotFound);
    EXPECT_EQ(JsonStringAfterKey(R"({"id":"x"})", 10, nullptr, out), JsonResult::NotFound);
    EXPECT_EQ(out, kUntouched);
    // Only the given length is read, even when the text goes on.
    EXPECT_EQ(JsonStringAfterKey(R"({"id":"x"})", 8, "id", out), JsonResult::NotFound);
    EXPECT_EQ(JsonStringAfterKey(std::string_view(R"({"id":"x"})", 9), "id", out), JsonResult::Found);
    EXPECT_EQ(out, "x");
}

struct Walked {
    std::string text;
    std::size_t quote;
    bool operator==(const Walked& other) const { return text == other.text && quote == other.quote; }
};

std::pair<JsonResult, std::vector<Walked>> Walk(std::string_view answer) {
    std::vector<Walked> strings;
    JsonResult result = JsonWalkStrings(answer, [&](std::string_view text, std::size_t quote) {
        EXPECT_EQ(text.data()[text.size()], '\0');
        strings.push_back({std::string(text), quote});
    });
    return {result, strings};
}

TEST(Walk, HandsOverEveryCompletedStringWithItsClosingQuote) {
    auto [result, strings] = Walk(R"({"name":"a\"b", "n":[1,"x",true]})");
    EXPECT_EQ(result, JsonResult::Accepted);
    EXPECT_EQ(strings, (std::vector<Walked>{{"name", 6}, {"a\"b", 13}, {"n", 18}, {"x", 25}}));
    // The text is cleared after each string: a short string after a long one reads alone.
    std::tie(result, strings) = Walk(R"(["abcdefgh","ab",12345678,"c"])");
    EXPECT_EQ(strings, (std::vector<Walked>{{"abcdefgh", 10}, {"ab", 15}, {"c", 28}}));
}

TEST(Walk, HandsOverTheTextBeforeTheFirstZero) {
    auto [result, strings] = Walk(R"({"name\u0000x":"v\u0000w","\u0000":"e"})");
    EXPECT_EQ(result, JsonResult::Accepted);
    EXPECT_EQ(strings, (std::vector<Walked>{{"name", 13}, {"v", 24}, {"", 33}, {"e", 37}}));
}

TEST(Walk, ReportsHowTheTokenizerTookTheAnswer) {
    // Cut short but never rejected.
    auto [result, strings] = Walk(R"({"a":"b","c")");
    EXPECT_EQ(result, JsonResult::Accepted);
    EXPECT_EQ(strings.size(), 3u);
    // Rejected part-way: what came before the bad byte was handed over.
    std::tie(result, strings) = Walk(R"({"a":"b"]"c":"d"})");
    EXPECT_EQ(result, JsonResult::Rejected);
    EXPECT_EQ(strings, (std::vector<Walked>{{"a", 3}, {"b", 7}}));
    std::tie(result, strings) = Walk("");
    EXPECT_EQ(result, JsonResult::Empty);
    EXPECT_TRUE(strings.empty());
    EXPECT_EQ(JsonWalkStrings(nullptr, 4, nullptr), JsonResult::Empty);
    EXPECT_EQ(JsonWalkStrings("<html>", 6, nullptr), JsonResult::Rejected);
}

// A hostile answer (a string of 1 MiB or more, nesting deeper than 1,000) stops the reading
// where it goes past the limit: what came before still counts, the value beyond is not found.
TEST(Extraction, AnswersBeyondTheLimitsStopWhereTheyPassThem) {
    const std::string huge(std::size_t{2} << 20, 'x');
    std::string out = kUntouched;
    EXPECT_EQ(JsonStringAfterKey("{\"id\":\"" + huge + "\"}", "id", out), JsonResult::NotFound);
    EXPECT_EQ(out, kUntouched);
    EXPECT_EQ(JsonStringAfterKey("{\"n\":\"v\",\"id\":\"" + huge + "\"}", "n", out), JsonResult::Found);
    EXPECT_EQ(out, "v");
    const std::string deep = "{\"a\":\"b\",\"c\":" + std::string(5000, '[') + "\"d\"";
    auto [result, strings] = Walk(deep);
    EXPECT_EQ(result, JsonResult::Rejected);
    EXPECT_EQ(strings, (std::vector<Walked>{{"a", 3}, {"b", 7}, {"c", 11}}));
}

}  // namespace
