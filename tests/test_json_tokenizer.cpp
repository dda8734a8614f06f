// The streaming JSON tokenizer: what it accepts and rejects, the state it stops in, and
// what its text buffer holds at the moments its callers look at it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "parse/json_engine.hpp"
#include "parse/json_tokenizer.hpp"

using namespace vendrel;
using S = JsonTokenizerState;

namespace {

struct Outcome {
    int error = 0;
    std::size_t at = 0;  // index of the failing byte, or the input length
    S state = S::Start;
};

// Feeds one byte per call, as every reader of answers does.
Outcome FeedByBytes(JsonTokenizer& t, const std::string& input) {
    Outcome outcome;
    for (outcome.at = 0; outcome.at < input.size(); ++outcome.at) {
        outcome.error = JsonTokenizerFeed(t, &input[outcome.at], 1);
        if (outcome.error) break;
    }
    outcome.state = t.state;
    return outcome;
}

struct Completed {
    std::string text;
    bool key;
    bool operator==(const Completed& other) const { return text == other.text && key == other.key; }
};

// Every string completion, with the text as the tokenizer holds it at that moment.
std::vector<Completed> CompletedStrings(const std::string& input, int* error = nullptr) {
    JsonTokenizer t;
    EXPECT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    std::vector<Completed> strings;
    int result = 0;
    for (char byte : input) {
        const S before = t.state;
        const std::uint32_t length = t.textLength;
        result = JsonTokenizerFeed(t, &byte, 1);
        if (result) break;
        if (before == S::InString && (t.state == S::MemberColon || t.state == S::AfterValue)) {
            EXPECT_EQ(t.text[length], '\0') << "a completed string is followed by a zero byte";
            strings.push_back({std::string(t.text, length), t.state == S::MemberColon});
            JsonTokenizerClearText(t);
        }
    }
    if (error) *error = result;
    return strings;
}

struct DocumentCase {
    const char* input;
    int error;
    std::size_t at;  // failing byte; ignored when error is 0
    S state;         // after the last byte, or the state the failing byte found
};

// What GoogleTest shows of a failing case (the default prints the struct's bytes, padding
// included).
void PrintTo(const DocumentCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input) << " -> error " << c.error << " at " << c.at << ", state "
        << static_cast<int>(c.state);
}

class Documents : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(Documents, ErrorPositionAndState) {
    const DocumentCase& c = GetParam();
    JsonTokenizer t;
    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    Outcome outcome = FeedByBytes(t, c.input);
    EXPECT_EQ(outcome.error, c.error);
    if (c.error) {
        EXPECT_EQ(outcome.at, c.at);
    }
    EXPECT_EQ(static_cast<int>(outcome.state), static_cast<int>(c.state));
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, Documents,
    ::testing::Values(
        // The top level is an object or an array.
        DocumentCase{"1", JsonErrorUnexpectedByte, 0, S::Start},
        DocumentCase{"\"a\"", JsonErrorUnexpectedByte, 0, S::Start},
        DocumentCase{"  \n\t\r[]", 0, 0, S::AfterValue},
        DocumentCase{"[1,2]", 0, 0, S::AfterValue},
        DocumentCase{"{\"id\":1}", 0, 0, S::AfterValue},
        DocumentCase{"[true,false,null,{},[],\"\",-0,0.5,1e5,2E-3,-7.25e+10]", 0, 0, S::AfterValue},
        DocumentCase{"{\"id\":1", 0, 0, S::NumberInteger},
        DocumentCase{"{\"id\":", 0, 0, S::ValueStart},
        // Closing the wrong thing, or nothing.
        DocumentCase{"{\"id\":1]", JsonErrorWrongClose, 7, S::NumberInteger},
        DocumentCase{"[}", JsonErrorUnexpectedByte, 1, S::ArrayStart},
        DocumentCase{"[[]}", JsonErrorWrongClose, 3, S::AfterValue},
        DocumentCase{"]", JsonErrorUnexpectedByte, 0, S::Start},
        DocumentCase{"{}}", JsonErrorNothingOpen, 2, S::AfterValue},
        DocumentCase{"[]]", JsonErrorNothingOpen, 2, S::AfterValue},
        DocumentCase{"{},1", JsonErrorCommaOutside, 2, S::AfterValue},
        DocumentCase{"[1,]", JsonErrorUnexpectedByte, 3, S::ValueStart},
        DocumentCase{"{\"a\":1,}", JsonErrorUnexpectedByte, 7, S::MemberKey},
        DocumentCase{"{\"a\" 1}", JsonErrorUnexpectedByte, 5, S::MemberColon},
        DocumentCase{"[] []", JsonErrorUnexpectedByte, 3, S::AfterValue},
        // Numbers.
        DocumentCase{"[01]", JsonErrorUnexpectedByte, 2, S::NumberZero},
        DocumentCase{"[0e5]", JsonErrorUnexpectedByte, 2, S::NumberZero},
        DocumentCase{"[1.e5]", JsonErrorUnexpectedByte, 3, S::NumberPoint},
        DocumentCase{"[-]", JsonErrorUnexpectedByte, 2, S::NumberMinus},
        DocumentCase{"[+1]", JsonErrorUnexpectedByte, 1, S::ArrayStart},
        DocumentCase{"[1e]", JsonErrorUnexpectedByte, 3, S::NumberExponent},
        DocumentCase{"[1e+]", JsonErrorUnexpectedByte, 4, S::NumberExponentSign},
        DocumentCase{"[1 2]", JsonErrorUnexpectedByte, 3, S::AfterValue},
        // Literals.
        DocumentCase{"[tru]", JsonErrorUnexpectedByte, 4, S::LiteralTru},
        DocumentCase{"[nul ]", JsonErrorUnexpectedByte, 4, S::LiteralNul},
        DocumentCase{"[True]", JsonErrorUnexpectedByte, 1, S::ArrayStart},
        // Bytes inside and outside strings.
        DocumentCase{"[\"a\tb\"]", JsonErrorUnexpectedByte, 3, S::InString},
        DocumentCase{"[\"a\nb\"]", JsonErrorUnexpectedByte, 3, S::InString},
        DocumentCase{"[\"a\rb\"]", JsonErrorUnexpectedByte, 3, S::InString},
        DocumentCase{"[\"\x01\"]", JsonErrorBadByte, 2, S::InString},
        DocumentCase{"[\x01]", JsonErrorBadByte, 1, S::ArrayStart},
        DocumentCase{"[\"a\" \x1f]", JsonErrorBadByte, 5, S::AfterValue},
        DocumentCase{"[\"\\x\"]", JsonErrorUnexpectedByte, 3, S::StringEscape},
        DocumentCase{"[\"\\u12G4\"]", JsonErrorUnexpectedByte, 6, S::UnicodeDigit3},
        DocumentCase{"[\"\\ude00\"]", JsonErrorUnpairedLowSurrogate, 7, S::UnicodeDigit4},
        DocumentCase{"[\"\\ud83d\\u0041\"]", JsonErrorLowSurrogateExpected, 13, S::UnicodeDigit4},
        DocumentCase{"[\"\\ud83d\\ud83d\"]", JsonErrorLowSurrogateExpected, 13, S::UnicodeDigit4},
        DocumentCase{"[\"\\ud83dx\"]", JsonErrorUnexpectedByte, 8, S::SurrogateBackslash},
        DocumentCase{"[\"\\ud83d\\n\"]", JsonErrorUnexpectedByte, 9, S::SurrogateU},
        // Comments: slash-star and hash, wherever white space may stand, and after the
        // digits of a number (which ends it), but not after an exponent's digits.
        DocumentCase{"/* a */ # b\n{/* c */\"a\" /**/ : /***/ 1 # d\n, \"b\":2/*e*/}", 0, 0,
                     S::AfterValue},
        DocumentCase{"[1/* c */,0#\n,1.5/**/]", 0, 0, S::AfterValue},
        DocumentCase{"[1/* c */", 0, 0, S::AfterValue},
        DocumentCase{"[1e5/* c */]", JsonErrorUnexpectedByte, 4, S::NumberExponentDigits},
        DocumentCase{"[1 // c\n]", JsonErrorUnexpectedByte, 4, S::CommentSlash},
        DocumentCase{"[/* * / **/]", 0, 0, S::AfterValue},
        DocumentCase{"[# c", 0, 0, S::LineComment},
        DocumentCase{"[tr/**/ue]", JsonErrorUnexpectedByte, 3, S::LiteralTr}));

TEST(Tokenizer, CommentsAreRefusedWhenSwitchedOff) {
    JsonTokenizerConfig lineOnly{0, 0, 0, 0, 1};
    JsonTokenizer t;
    ASSERT_EQ(JsonTokenizerInit(t, &lineOnly), 0);
    Outcome outcome = FeedByBytes(t, "[1, # fine\n 2 /* not */]");
    EXPECT_EQ(outcome.error, JsonErrorCommentNotAllowed);
    EXPECT_EQ(outcome.at, 14u);
    EXPECT_EQ(outcome.state, S::AfterValue);

    ASSERT_EQ(JsonTokenizerInit(t, nullptr), 0);
    outcome = FeedByBytes(t, "[#");
    EXPECT_EQ(outcome.error, JsonErrorCommentNotAllowed);
    EXPECT_EQ(outcome.state, S::ArrayStart);
}

TEST(Tokenizer, KeysAndValuesCompleteIntoDifferentStates) {
    EXPECT_EQ(CompletedStrings("{\"name\":\"v\",\"list\":[\"a\",{\"k\":\"w\"}],\"e\":{}}"),
              (std::vector<Completed>{{"name", true},
                                      {"v", false},
                                      {"list", true},
                                      {"a", false},
                                      {"k", true},
                                      {"w", false},
                                      {"e", true}}));
    // Entering and leaving escapes inside a string is not a completion.
    EXPECT_EQ(CompletedStrings("[\"a\\\"b\\u0041\\ud83d\\ude00c\"]"),
              (std::vector<Completed>{{"a\"bA\xF0\x9F\x98\x80" "c", false}}));
}

struct EscapeCase {
    const char* source;    // the string as written in the document, without quotes
    std::string decoded;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.source) << " -> " << ::testing::PrintToString(c.decoded);
}

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, DecodeToTheirBytes) {
    int error = -1;
    auto strings = CompletedStrings(std::string("[\"") + GetParam().source + "\"]", &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0].text, GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, Escapes,
    ::testing::Values(EscapeCase{"\\\"\\\\\\/\\b\\f\\n\\r\\t", "\"\\/\b\f\n\r\t"},
                      EscapeCase{"\\u0041\\u007a\\u007F", "Az\x7F"},
                      EscapeCase{"\\u00e9", "\xC3\xA9"},
                      EscapeCase{"\\u07FF\\u0080", "\xDF\xBF\xC2\x80"},
                      EscapeCase{"\\u20ac", "\xE2\x82\xAC"},
                      EscapeCase{"\\uFFFF", "\xEF\xBF\xBF"},
                      EscapeCase{"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
                      EscapeCase{"\\uDBFF\\uDFFF", "\xF4\x8F\xBF\xBF"},
                      EscapeCase{"a\\u0000b", std::string("a\0b", 3)},
                      EscapeCase{"caf\xC3\xA9 \xE2\x82\xAC \xFF", "caf\xC3\xA9 \xE2\x82\xAC \xFF"},
                      EscapeCase{" {}[]:,#/*+-.09AZaz\x7F", " {}[]:,#/*+-.09AZaz\x7F"},
                      EscapeCase{"", ""}));

TEST(Tokenizer, NumbersStayInTheBufferUntilTheNextFlush) {
    JsonTokenizer t;
    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    ASSERT_EQ(FeedByBytes(t, "{\"id\":-0.5e+3,").error, 0);
    EXPECT_EQ(std::string(t.text, 8), std::string("-0.5e+3\0", 8));

    // White space after a number ends it without terminating it: the new digit is written
    // over the old number and the buffer still reads on into the old digits.
    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    ASSERT_EQ(FeedByBytes(t, "[12345,7 ").error, 0);
    EXPECT_EQ(t.state, S::AfterValue);
    EXPECT_STREQ(t.text, "72345");
    ASSERT_EQ(FeedByBytes(t, "]").error, 0);
    EXPECT_STREQ(t.text, "7");
    EXPECT_STREQ(t.text + 2, "345");

    // A comment right after the digits flushes too.
    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    ASSERT_EQ(FeedByBytes(t, "[123456,89/**/").error, 0);
    EXPECT_EQ(std::string(t.text, 4), std::string("89\0" "4", 4));
}

TEST(Tokenizer, LongStringGrowsTheTextBufferByDoubling) {
    JsonTokenizer t;
    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    EXPECT_EQ(t.textCapacity, 4096u);
    const std::string value(5000, 'x');
    ASSERT_EQ(FeedByBytes(t, "[\"" + value).error, 0);
    EXPECT_EQ(t.textCapacity, 8192u);
    ASSERT_EQ(FeedByBytes(t, "\"").error, 0);
    EXPECT_EQ(t.state, S::AfterValue);
    EXPECT_EQ(std::string(t.text), value);
    // The grown part holds zeros, not whatever the allocator left there, so the buffer
    // always ends in a zero byte for readers that run on past a number.
    EXPECT_EQ(std::string(t.text + 5000, t.textCapacity - 5000), std::string(t.textCapacity - 5000, '\0'));
}

TEST(Tokenizer, LimitsFromTheConfiguration) {
    JsonTokenizer t;
    JsonTokenizerConfig shallow{0, 2, 0, 1, 1};
    ASSERT_EQ(JsonTokenizerInit(t, &shallow), 0);
    Outcome outcome = FeedByBytes(t, "[{\"a\":[1]}]");
    EXPECT_EQ(outcome.error, JsonErrorTooDeep);
    EXPECT_EQ(outcome.at, 6u);
    EXPECT_EQ(outcome.state, S::ValueStart);

    // The buffer starts at the data limit when that is smaller; the byte that would need
    // more than the limit fails and the string so far stays.
    JsonTokenizerConfig small{0, 0, 8, 1, 1};
    ASSERT_EQ(JsonTokenizerInit(t, &small), 0);
    EXPECT_EQ(t.textCapacity, 8u);
    outcome = FeedByBytes(t, "[\"1234567\",\"12345678\"]");
    EXPECT_EQ(outcome.error, JsonErrorTooLong);
    EXPECT_EQ(outcome.at, 19u);
    EXPECT_EQ(std::string(t.text, 7), "1234567");

    JsonTokenizerConfig growing{16, 0, 40, 1, 1};
    ASSERT_EQ(JsonTokenizerInit(t, &growing), 0);
    ASSERT_EQ(FeedByBytes(t, "[\"" + std::string(39, 'y')).error, 0);
    EXPECT_EQ(t.textCapacity, 40u);
    EXPECT_EQ(FeedByBytes(t, "y").error, JsonErrorTooLong);
}

TEST(Tokenizer, DeepNestingGrowsTheModeStack) {
    JsonTokenizer t;
    const JsonTokenizerConfig unlimited{0, 0, 0, 1, 1};
    ASSERT_EQ(JsonTokenizerInit(t, &unlimited), 0);
    EXPECT_EQ(t.modeCapacity, 256u);
    const std::string doc = std::string(1000, '[') + std::string(999, ']') + "}";
    Outcome outcome = FeedByBytes(t, doc);
    EXPECT_EQ(outcome.error, JsonErrorWrongClose);
    EXPECT_EQ(outcome.at, 1999u);
    EXPECT_EQ(t.modeCapacity, 1024u);
    EXPECT_EQ(t.modeDepth, 0u) << "a failed pop has already lowered the depth";
}

// An answer is read with limits beyond any real one: 1,000 containers open at once and a
// text buffer of 1 MiB. Past them the reading stops with an error (and a walk rejects the
// answer), so that a hostile answer costs no more memory than itself.
TEST(Tokenizer, AnswersStopAtNestingAndTextBeyondAnyRealAnswer) {
    JsonTokenizer t;
    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    const std::string deepest = std::string(1000, '[') + std::string(1000, ']');
    EXPECT_EQ(FeedByBytes(t, deepest).error, 0);
    EXPECT_EQ(JsonTokenizerIsDone(t), 1);
    EXPECT_EQ(t.modeCapacity, 1000u) << "the stack never grows past the limit";

    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    Outcome outcome = FeedByBytes(t, std::string(1001, '[') + "]");
    EXPECT_EQ(outcome.error, JsonErrorTooDeep);
    EXPECT_EQ(outcome.at, 1000u);

    const std::size_t limit = std::size_t{1} << 20;
    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    const std::string longest(limit - 1, 'x');  // with its terminator, the whole buffer
    ASSERT_EQ(FeedByBytes(t, "[\"" + longest + "\"").error, 0);
    EXPECT_EQ(std::string(t.text), longest);
    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    outcome = FeedByBytes(t, "[\"" + longest + "x\"]");
    EXPECT_EQ(outcome.error, JsonErrorTooLong);
    EXPECT_EQ(t.textCapacity, limit);
}

TEST(Tokenizer, DoneOnlyAfterACompleteTopLevelValue) {
    struct Case {
        const char* input;
        int done;
    };
    for (const Case& c : {Case{"", 0}, Case{" /**/ ", 0}, Case{"[", 0}, Case{"[[]", 0},
                          Case{"[]", 1}, Case{"{\"a\":[]} ", 1}, Case{"{}#x", 1}}) {
        JsonTokenizer t;
        ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
        ASSERT_EQ(FeedByBytes(t, c.input).error, 0) << c.input;
        EXPECT_EQ(JsonTokenizerIsDone(t), c.done) << c.input;
    }
}

TEST(Tokenizer, FeedingManyBytesAtOnceStopsAtTheFirstError) {
    JsonTokenizer t;
    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    const std::string doc = "{\"a\":[1,2]}";
    EXPECT_EQ(JsonTokenizerFeed(t, doc.data(), doc.size()), 0);
    EXPECT_EQ(JsonTokenizerIsDone(t), 1);
    EXPECT_EQ(JsonTokenizerFeed(t, "x}", 2), JsonErrorUnexpectedByte);
    EXPECT_EQ(t.state, S::AfterValue);
    EXPECT_EQ(t.modeDepth, 0u);
}

TEST(Tokenizer, FreeIsRepeatableAndInitStartsOver) {
    JsonTokenizer t;
    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    ASSERT_EQ(FeedByBytes(t, "[[\"abc").error, 0);
    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    EXPECT_EQ(t.state, S::Start);
    EXPECT_EQ(t.modeDepth, 0u);
    EXPECT_EQ(t.textLength, 0u);
    EXPECT_EQ(std::string(t.text, 4), std::string(4, '\0'));
    EXPECT_EQ(JsonTokenizerFree(t), 0);
    EXPECT_EQ(t.text, nullptr);
    EXPECT_EQ(t.modeStack, nullptr);
    EXPECT_EQ(JsonTokenizerFree(t), 0);
    // Fed after it was freed, it refuses instead of writing into released buffers.
    EXPECT_EQ(JsonTokenizerFeed(t, "{\"ab", 4), JsonErrorOutOfMemory);
}

TEST(Tokenizer, ClearingTextZeroesEverythingWrittenSinceTheLastClearing) {
    JsonTokenizer t;
    ASSERT_EQ(JsonTokenizerInit(t, &kJsonAnswerConfig), 0);
    ASSERT_EQ(FeedByBytes(t, "[123456789,\"ab\",5 ").error, 0);
    JsonTokenizerClearText(t);
    EXPECT_EQ(std::string(t.text, t.textCapacity), std::string(t.textCapacity, '\0'));
    ASSERT_EQ(FeedByBytes(t, ",\"" + std::string(6000, 'z') + "\",").error, 0);
    JsonTokenizerClearText(t);
    EXPECT_EQ(std::string(t.text, t.textCapacity), std::string(t.textCapacity, '\0'));
}

// Feeding in runs takes string content and white space many bytes at a time; whatever the
// split, it must leave exactly what the byte-at-a-time machine leaves: error, state, text
// buffer (contents, capacity and high-water mark) and mode stack.
TEST(Tokenizer, RunsGiveWhatTheByteAtATimeMachineGives) {
    const std::string longText(40, 'a');
    const std::vector<std::string> inputs = {
        "{\n  \"key\": \"" + longText + "\\\"" + longText + "\",\n\t\"n\": -12.5e3 , \"b\" : true }\r\n",
        "[\"" + std::string(5000, 'x') + "\u00e9" + longText + "\"]",
        "[\"" + longText + "\n" + longText + "\"]",          // a line feed inside a string
        "[\"" + longText + std::string(1, '\x01') + "\"]",   // a control byte inside a string
        "[\"\xc3\xa9" + longText + "\x7f\xff\", 1 /* c */, 2 # line\n]",
        "{\"a\":\"" + longText + "\"}  ,",                      // a comma with nothing open
        "[\"" + std::string(300, 'q'),                         // past the data limit below
    };
    const JsonTokenizerConfig limited{16, 0, 200, 1, 1};
    for (const JsonTokenizerConfig* config : {&kJsonAnswerConfig, &limited}) {
        for (const std::string& input : inputs) {
            for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{17}, input.size()}) {
                JsonTokenizer fast;
                JsonTokenizer slow;
                ASSERT_EQ(JsonTokenizerInit(fast, config), 0);
                ASSERT_EQ(JsonTokenizerInit(slow, config), 0);
                int fastError = 0;
                for (std::size_t at = 0; at < input.size() && !fastError; at += chunk)
                    fastError = JsonTokenizerFeed(fast, input.data() + at, std::min(chunk, input.size() - at));
                int slowError = 0;
                for (std::size_t at = 0; at < input.size() && !slowError; ++at)
                    slowError = json_engine::FeedByteByByte(slow, input.data() + at, 1);
                SCOPED_TRACE(input.substr(0, 60) + " chunk " + std::to_string(chunk));
                EXPECT_EQ(fastError, slowError);
                EXPECT_EQ(fast.state, slow.state);
                EXPECT_EQ(fast.modeDepth, slow.modeDepth);
                EXPECT_EQ(fast.textLength, slow.textLength);
                EXPECT_EQ(fast.textHighWater, slow.textHighWater);
                ASSERT_EQ(fast.textCapacity, slow.textCapacity);
                EXPECT_EQ(std::string(fast.text, fast.textCapacity), std::string(slow.text, slow.textCapacity));
            }
        }
    }
}

}  // namespace
