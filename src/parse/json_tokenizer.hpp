// Streaming JSON tokenizer.
//
// The tokenizer builds no tree and reports no events. It is fed an answer one byte at a
// time, and its callers watch two things after every byte: `state` and the text buffer
// `text`, which holds the string or number being read. The state numbers are part of the
// contract (the field extraction and the list walks compare against them), so they are
// spelled out below and must never be renumbered.
//
// A string is complete when the byte just fed (its closing quote) moves `state` from
// InString to MemberColon (the string was an object key) or to AfterValue (it was a
// value). At that moment `text` holds exactly the decoded bytes of the string followed
// by a zero byte. Passing through the escape states inside a string is not a completion.
//
// Between strings the text buffer keeps old bytes: a new string or number is written
// from position 0, and only the zero written when the buffer is flushed (or a caller's
// clearing) marks where it ends. A number stays unterminated until the comma, closing
// bracket or comment that follows it; white space after a number moves to AfterValue
// without a flush.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vendrel {

enum class JsonTokenizerState : std::uint8_t {
    Start = 0,                 // nothing read yet; only an object or array may begin
    AfterValue = 1,            // a value is complete; a comma or a closing bracket may follow
    ObjectStart = 2,           // just after "{": a key or "}"
    MemberKey = 3,             // after a comma inside an object: a key
    MemberColon = 4,           // after a key: the colon
    ValueStart = 5,            // after a colon, or after a comma inside an array: a value
    ArrayStart = 6,            // just after "[": a value or "]"
    InString = 7,              // inside a string (key or value)
    StringEscape = 8,          // after a backslash inside a string
    UnicodeDigit1 = 9,         // the four hex digits of a \u escape
    UnicodeDigit2 = 10,
    UnicodeDigit3 = 11,
    UnicodeDigit4 = 12,
    NumberMinus = 13,          // after a leading minus
    NumberZero = 14,           // after a leading 0
    NumberInteger = 15,        // inside the integer digits
    NumberPoint = 16,          // after the decimal point
    NumberFraction = 17,       // inside the fraction digits
    NumberExponent = 18,       // after e or E
    NumberExponentSign = 19,   // after the exponent's sign
    NumberExponentDigits = 20, // inside the exponent digits
    LiteralT = 21,             // inside true
    LiteralTr = 22,
    LiteralTru = 23,
    LiteralF = 24,             // inside false
    LiteralFa = 25,
    LiteralFal = 26,
    LiteralFals = 27,
    LiteralN = 28,             // inside null
    LiteralNu = 29,
    LiteralNul = 30,
    CommentSlash = 31,         // after a slash that may open a comment
    BlockComment = 32,         // inside a slash-star comment
    BlockCommentStar = 33,     // inside a slash-star comment, after a star
    LineComment = 34,          // inside a hash comment
    SurrogateBackslash = 35,   // after a high surrogate: the backslash of the low half
    SurrogateU = 36,           // after that backslash: the letter u
};

inline constexpr int kJsonTokenizerStateCount = 37;

// Results of JsonTokenizerInit and JsonTokenizerFeed. The tokenizer's own vocabulary: the
// lookups and walks of json_extract.hpp report their outcome as a JsonResult instead.
enum JsonTokenizerError : int {
    JsonErrorNone = 0,
    JsonErrorOutOfMemory = 1,            // allocating or growing the mode stack or text buffer failed
    JsonErrorBadByte = 2,                // a control byte other than TAB, LF, CR
    JsonErrorNothingOpen = 3,            // a closing brace or bracket with no container open
    JsonErrorWrongClose = 4,             // "}" closing an array or "]" closing an object
    JsonErrorTooDeep = 5,                // more containers open than nestingLimit allows
    JsonErrorTooLong = 6,                // the text buffer would grow beyond dataLimit
    JsonErrorCommentNotAllowed = 7,      // a comment begins while its switch is off
    JsonErrorUnexpectedByte = 8,         // the byte has no transition in the current state
    JsonErrorLowSurrogateExpected = 9,   // the \u escape after a high surrogate is not a low one
    JsonErrorUnpairedLowSurrogate = 10,  // a low surrogate with no high surrogate before it
    JsonErrorCommaOutside = 11,          // a comma with no container open
};

struct JsonTokenizerConfig {
    std::uint32_t initialTextSize = 0;  // starting capacity of the text buffer; 0 means 4096
    std::uint32_t nestingLimit = 0;     // most containers open at once; 0 means no limit
    std::int32_t dataLimit = 0;         // largest text buffer capacity; 0 (or less) means no limit
    int allowBlockComments = 0;         // nonzero: accept slash-star ... star-slash comments
    int allowLineComments = 0;          // nonzero: accept comments from "#" to the end of the line
};

// The most containers open at once, and the longest string or number, in an answer: far
// beyond any real one (the services nest a few levels deep, and their longest values are
// descriptions of 5,000 characters and tokens of a few KB), so that a hostile answer costs
// no more than itself: 60 MB of "[" would otherwise keep a 60 MB nesting stack, and one
// 60 MB string a 64 MiB text buffer beside the answer. Either is refused as a parse error.
inline constexpr std::uint32_t kJsonAnswerDepth = 1000;
inline constexpr std::int32_t kJsonAnswerTextLimit = std::int32_t{1} << 20;

// The configuration every reader of service answers uses: both comment forms on, with the
// limits above.
inline constexpr JsonTokenizerConfig kJsonAnswerConfig{0, kJsonAnswerDepth, kJsonAnswerTextLimit, 1, 1};

// One tokenizer per parse, owned by the caller (usually on its stack). Between feeds a
// caller may read `state`, `text` and `textCapacity`, and may overwrite the bytes of
// `text` (JsonTokenizerClearText does the usual clearing cheaply). Everything else is the
// tokenizer's own. The destructor releases the buffers, so a forgotten JsonTokenizerFree
// leaks nothing; calling it explicitly stays harmless.
struct JsonTokenizer {
    JsonTokenizerConfig config{};
    JsonTokenizerState state = JsonTokenizerState::Start;
    JsonTokenizerState stateBeforeComment = JsonTokenizerState::Start;
    std::uint8_t keyExpected = 0;            // the next string to complete is an object key
    std::uint16_t pendingHighSurrogate = 0;  // high half of a \u pair waiting for its low half
    std::uint8_t* modeStack = nullptr;       // one entry per open container: 1 object, 0 array
    std::uint32_t modeDepth = 0;
    std::uint32_t modeCapacity = 0;
    char* text = nullptr;                    // decoded string or number characters
    std::uint32_t textCapacity = 0;
    std::uint32_t textLength = 0;
    // One past the highest byte of `text` written since it was last cleared; every byte
    // from here to the end of the buffer is zero.
    std::uint32_t textHighWater = 0;
    // Set when a \u0000 escape put a zero byte into `text` (no other byte a string or
    // number holds is zero); never cleared by the tokenizer. A reader that clears it after
    // each string it reads knows, while it stays 0, that the string holds no zero byte.
    std::uint8_t textHoldsZero = 0;

    JsonTokenizer() = default;
    JsonTokenizer(const JsonTokenizer&) = delete;
    JsonTokenizer& operator=(const JsonTokenizer&) = delete;
    ~JsonTokenizer();
};

// Sets the tokenizer up (releasing whatever it held before). `config` may be null, which
// means all fields zero. Returns JsonErrorNone or JsonErrorOutOfMemory.
JsonTokenizerError JsonTokenizerInit(JsonTokenizer& tokenizer, const JsonTokenizerConfig* config);

// Processes `count` bytes in order and stops at the first error, which it returns; the
// state stays as it was before the failing byte. Returns JsonErrorNone when every byte
// was taken. After an error the tokenizer is not fed again.
JsonTokenizerError JsonTokenizerFeed(JsonTokenizer& tokenizer, const char* bytes, std::size_t count);

// 1 when a complete top-level value has been read (no container open, state not Start).
int JsonTokenizerIsDone(const JsonTokenizer& tokenizer);

// Releases the mode stack and the text buffer and clears both pointers. Returns 0;
// calling it again is harmless.
int JsonTokenizerFree(JsonTokenizer& tokenizer);

// Sets every byte of `text` to zero, as the readers do after examining a completed
// string. Only the part written since the last clearing is touched, which gives the same
// buffer at a cost proportional to what was written.
void JsonTokenizerClearText(JsonTokenizer& tokenizer);

}  // namespace vendrel
