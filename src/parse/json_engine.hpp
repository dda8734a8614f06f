// The tokenizer's machine, shared by the tokenizer and the readers built on it: the byte
// classes, the transition table, the one-byte step, and the loop that takes plain string
// content and white space in runs. Internal to src/parse.
//
// Run() gives the same states, text buffer and errors as feeding the bytes one at a time;
// it only leaves out the steps that change nothing a reader looks at: bytes of a string
// that are neither a quote, a backslash nor a control byte (appended in one piece), white
// space in the states between values, where it leaves the state as it is, and the steps
// of a literal (true, false, null) that the answer holds whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "parse/json_tokenizer.hpp"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VENDREL_JSON_SSE2 1
#define VENDREL_JSON_SSE2_TARGET
#elif defined(__GNUC__) && defined(__i386__) && defined(_WIN32)
// Every Windows from 8 on requires SSE2, so the 32-bit build takes the SSE2 loop below; the
// rest of that build keeps its baseline instruction set.
#include <emmintrin.h>
#define VENDREL_JSON_SSE2 1
#define VENDREL_JSON_SSE2_TARGET __attribute__((target("sse2")))
#else
#define VENDREL_JSON_SSE2_TARGET
#endif

namespace vendrel::json_engine {

using S = JsonTokenizerState;

// Byte classes. The numbers index the columns of the transition table.
enum Class : std::uint8_t {
    Space = 0,
    LineFeed = 1,
    TabCr = 2,
    OpenBrace = 3,
    CloseBrace = 4,
    OpenBracket = 5,
    CloseBracket = 6,
    Colon = 7,
    Comma = 8,
    Quote = 9,
    Backslash = 10,
    Slash = 11,
    Plus = 12,
    Minus = 13,
    Point = 14,
    Zero = 15,
    Digit = 16,  // 1 to 9
    LowerA = 17,
    LowerB = 18,
    LowerC = 19,
    LowerD = 20,
    LowerE = 21,
    LowerF = 22,
    LowerL = 23,
    LowerN = 24,
    LowerR = 25,
    LowerS = 26,
    LowerT = 27,
    LowerU = 28,
    UpperHex = 29,  // A to D and F
    UpperE = 30,
    Other = 31,     // every other printable byte, 0x7F and everything from 0x80
    Star = 32,
    Hash = 33,
    kClassCount = 34,
    Invalid = 0xFF,
};

inline constexpr int kStateCount = kJsonTokenizerStateCount;

// The entries of the mode stack: the kind of each open container.
inline constexpr std::uint8_t kObjectMode = 1;
inline constexpr std::uint8_t kArrayMode = 0;

struct ClassTable {
    std::uint8_t of[256];
};

constexpr ClassTable BuildClassTable() {
    ClassTable t{};
    auto set = [&t](char byte, Class c) { t.of[static_cast<unsigned char>(byte)] = c; };
    for (int b = 0; b < 256; ++b) t.of[b] = b >= 0x21 ? Other : Invalid;
    set(' ', Space);
    set('\n', LineFeed);
    set('\t', TabCr);
    set('\r', TabCr);
    set('{', OpenBrace);
    set('}', CloseBrace);
    set('[', OpenBracket);
    set(']', CloseBracket);
    set(':', Colon);
    set(',', Comma);
    set('"', Quote);
    set('\\', Backslash);
    set('/', Slash);
    set('+', Plus);
    set('-', Minus);
    set('.', Point);
    set('0', Zero);
    for (char b = '1'; b <= '9'; ++b) set(b, Digit);
    set('a', LowerA);
    set('b', LowerB);
    set('c', LowerC);
    set('d', LowerD);
    set('e', LowerE);
    set('f', LowerF);
    set('l', LowerL);
    set('n', LowerN);
    set('r', LowerR);
    set('s', LowerS);
    set('t', LowerT);
    set('u', LowerU);
    for (char b : {'A', 'B', 'C', 'D', 'F'}) set(b, UpperHex);
    set('E', UpperE);
    set('*', Star);
    set('#', Hash);
    return t;
}

inline constexpr ClassTable kClassOf = BuildClassTable();

// A transition entry: the low six bits hold the next state (0 to 36) or an action
// (kFirstAction and up) or kNoTransition; the two high bits say whether the byte is
// appended to the text buffer first, as itself or as the byte its escape letter stands for.
enum Action : std::uint8_t {
    ObjectBegin = 40,
    ObjectEnd,
    ArrayBegin,
    ArrayEnd,
    CommaAction,
    StringEnd,
    UnicodeEnd,
    BlockCommentBegin,
    LineCommentBegin,
    CommentEnd,
};
inline constexpr std::uint8_t kFirstAction = ObjectBegin;
inline constexpr std::uint8_t kNoTransition = 0x3F;
inline constexpr std::uint8_t kTargetMask = 0x3F;
inline constexpr std::uint8_t kAppend = 0x40;
inline constexpr std::uint8_t kAppendEscaped = 0x80;

using ClassSet = std::uint64_t;

constexpr ClassSet Classes(std::initializer_list<Class> classes) {
    ClassSet set = 0;
    for (Class c : classes) set |= ClassSet{1} << c;
    return set;
}

inline constexpr ClassSet kAllClasses = (ClassSet{1} << kClassCount) - 1;
inline constexpr ClassSet kWhiteSpace = Classes({Space, LineFeed, TabCr});
inline constexpr ClassSet kDigits = Classes({Zero, Digit});
inline constexpr ClassSet kHexDigits =
    Classes({Zero, Digit, LowerA, LowerB, LowerC, LowerD, LowerE, LowerF, UpperHex, UpperE});

constexpr std::uint8_t Target(S state) { return static_cast<std::uint8_t>(state); }

struct TransitionTable {
    std::uint8_t next[kStateCount][kClassCount];
};

constexpr TransitionTable BuildTransitions() {
    TransitionTable t{};
    for (auto& row : t.next)
        for (auto& entry : row) entry = kNoTransition;
    auto on = [&t](S state, ClassSet classes, std::uint8_t target, std::uint8_t text = 0) {
        for (int c = 0; c < kClassCount; ++c)
            if (classes & (ClassSet{1} << c)) t.next[static_cast<int>(state)][c] = target | text;
    };
    // A comment may begin wherever white space may, except after an exponent's digits.
    auto comments = [&on](S state) {
        on(state, Classes({Slash}), BlockCommentBegin);
        on(state, Classes({Hash}), LineCommentBegin);
    };
    // What may end a number: white space (no flush), a comma or a closing bracket.
    auto numberEnd = [&on](S state) {
        on(state, kWhiteSpace, Target(S::AfterValue));
        on(state, Classes({CloseBrace}), ObjectEnd);
        on(state, Classes({CloseBracket}), ArrayEnd);
        on(state, Classes({Comma}), CommaAction);
    };
    auto valueBegin = [&on](S state) {
        on(state, Classes({OpenBrace}), ObjectBegin);
        on(state, Classes({OpenBracket}), ArrayBegin);
        on(state, Classes({Quote}), Target(S::InString));
        on(state, Classes({Minus}), Target(S::NumberMinus), kAppend);
        on(state, Classes({Zero}), Target(S::NumberZero), kAppend);
        on(state, Classes({Digit}), Target(S::NumberInteger), kAppend);
        on(state, Classes({LowerF}), Target(S::LiteralF));
        on(state, Classes({LowerN}), Target(S::LiteralN));
        on(state, Classes({LowerT}), Target(S::LiteralT));
    };

    on(S::Start, kWhiteSpace, Target(S::Start));
    on(S::Start, Classes({OpenBrace}), ObjectBegin);
    on(S::Start, Classes({OpenBracket}), ArrayBegin);
    comments(S::Start);

    on(S::AfterValue, kWhiteSpace, Target(S::AfterValue));
    on(S::AfterValue, Classes({CloseBrace}), ObjectEnd);
    on(S::AfterValue, Classes({CloseBracket}), ArrayEnd);
    on(S::AfterValue, Classes({Comma}), CommaAction);
    comments(S::AfterValue);

    on(S::ObjectStart, kWhiteSpace, Target(S::ObjectStart));
    on(S::ObjectStart, Classes({CloseBrace}), ObjectEnd);
    on(S::ObjectStart, Classes({Quote}), Target(S::InString));
    comments(S::ObjectStart);

    on(S::MemberKey, kWhiteSpace, Target(S::MemberKey));
    on(S::MemberKey, Classes({Quote}), Target(S::InString));
    comments(S::MemberKey);

    on(S::MemberColon, kWhiteSpace, Target(S::MemberColon));
    on(S::MemberColon, Classes({Colon}), Target(S::ValueStart));
    comments(S::MemberColon);

    on(S::ValueStart, kWhiteSpace, Target(S::ValueStart));
    valueBegin(S::ValueStart);
    comments(S::ValueStart);

    on(S::ArrayStart, kWhiteSpace, Target(S::ArrayStart));
    valueBegin(S::ArrayStart);
    on(S::ArrayStart, Classes({CloseBracket}), ArrayEnd);
    comments(S::ArrayStart);

    on(S::InString, kAllClasses & ~Classes({LineFeed, TabCr, Quote, Backslash}),
       Target(S::InString), kAppend);
    on(S::InString, Classes({Quote}), StringEnd);
    on(S::InString, Classes({Backslash}), Target(S::StringEscape));

    on(S::StringEscape,
       Classes({Quote, Backslash, Slash, LowerB, LowerF, LowerN, LowerR, LowerT}),
       Target(S::InString), kAppendEscaped);
    on(S::StringEscape, Classes({LowerU}), Target(S::UnicodeDigit1));

    on(S::UnicodeDigit1, kHexDigits, Target(S::UnicodeDigit2), kAppend);
    on(S::UnicodeDigit2, kHexDigits, Target(S::UnicodeDigit3), kAppend);
    on(S::UnicodeDigit3, kHexDigits, Target(S::UnicodeDigit4), kAppend);
    on(S::UnicodeDigit4, kHexDigits, UnicodeEnd, kAppend);

    on(S::NumberMinus, Classes({Zero}), Target(S::NumberZero), kAppend);
    on(S::NumberMinus, Classes({Digit}), Target(S::NumberInteger), kAppend);

    // A leading zero may be followed by a point, but neither by digits nor by an exponent.
    numberEnd(S::NumberZero);
    comments(S::NumberZero);
    on(S::NumberZero, Classes({Point}), Target(S::NumberPoint), kAppend);

    numberEnd(S::NumberInteger);
    comments(S::NumberInteger);
    on(S::NumberInteger, Classes({Point}), Target(S::NumberPoint), kAppend);
    on(S::NumberInteger, kDigits, Target(S::NumberInteger), kAppend);
    on(S::NumberInteger, Classes({LowerE, UpperE}), Target(S::NumberExponent), kAppend);

    on(S::NumberPoint, kDigits, Target(S::NumberFraction), kAppend);

    numberEnd(S::NumberFraction);
    comments(S::NumberFraction);
    on(S::NumberFraction, kDigits, Target(S::NumberFraction), kAppend);
    on(S::NumberFraction, Classes({LowerE, UpperE}), Target(S::NumberExponent), kAppend);

    on(S::NumberExponent, Classes({Plus, Minus}), Target(S::NumberExponentSign), kAppend);
    on(S::NumberExponent, kDigits, Target(S::NumberExponentDigits), kAppend);
    on(S::NumberExponentSign, kDigits, Target(S::NumberExponentDigits), kAppend);
    numberEnd(S::NumberExponentDigits);
    on(S::NumberExponentDigits, kDigits, Target(S::NumberExponentDigits), kAppend);

    // The literals put nothing into the text buffer.
    on(S::LiteralT, Classes({LowerR}), Target(S::LiteralTr));
    on(S::LiteralTr, Classes({LowerU}), Target(S::LiteralTru));
    on(S::LiteralTru, Classes({LowerE}), Target(S::AfterValue));
    on(S::LiteralF, Classes({LowerA}), Target(S::LiteralFa));
    on(S::LiteralFa, Classes({LowerL}), Target(S::LiteralFal));
    on(S::LiteralFal, Classes({LowerS}), Target(S::LiteralFals));
    on(S::LiteralFals, Classes({LowerE}), Target(S::AfterValue));
    on(S::LiteralN, Classes({LowerU}), Target(S::LiteralNu));
    on(S::LiteralNu, Classes({LowerL}), Target(S::LiteralNul));
    on(S::LiteralNul, Classes({LowerL}), Target(S::AfterValue));

    on(S::CommentSlash, Classes({Star}), Target(S::BlockComment));
    on(S::BlockComment, kAllClasses & ~Classes({Star}), Target(S::BlockComment));
    on(S::BlockComment, Classes({Star}), Target(S::BlockCommentStar));
    on(S::BlockCommentStar, kAllClasses & ~Classes({Slash, Star}), Target(S::BlockComment));
    on(S::BlockCommentStar, Classes({Slash}), CommentEnd);
    on(S::BlockCommentStar, Classes({Star}), Target(S::BlockCommentStar));
    on(S::LineComment, kAllClasses & ~Classes({LineFeed}), Target(S::LineComment));
    on(S::LineComment, Classes({LineFeed}), CommentEnd);

    on(S::SurrogateBackslash, Classes({Backslash}), Target(S::SurrogateU));
    on(S::SurrogateU, Classes({LowerU}), Target(S::UnicodeDigit1));
    return t;
}

inline constexpr TransitionTable kTransitions = BuildTransitions();

constexpr char EscapedByte(unsigned char letter) {
    switch (letter) {
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return static_cast<char>(letter);  // quote, backslash and slash
    }
}


// Out of line in json_tokenizer.cpp: the rare parts of a step.
int GrowText(JsonTokenizer& t);
int RunAction(JsonTokenizer& t, std::uint8_t action);

// The tokenizer's feed taken strictly one byte at a time, every byte through the table:
// the reference the run-taking feed is compared against (tests and fuzz targets).
int FeedByteByByte(JsonTokenizer& t, const char* bytes, std::size_t count);

// Terminates what the text buffer holds and starts the next string or number at position 0.
inline void FlushText(JsonTokenizer& t) {
    t.text[t.textLength] = '\0';
    t.textLength = 0;
}

// The actions that come with nearly every string and value, taken here so that they cost
// no call; the rare ones (opening a container, a \u escape, comments, every error) run out
// of line in RunAction.
inline int TakeAction(JsonTokenizer& t, std::uint8_t action) {
    switch (action) {
        case StringEnd:
            FlushText(t);
            t.state = t.keyExpected ? S::MemberColon : S::AfterValue;
            t.keyExpected = 0;
            return JsonErrorNone;
        case CommaAction:
            if (t.modeDepth == 0) break;
            FlushText(t);
            if (t.modeStack[t.modeDepth - 1] == kObjectMode) {
                t.keyExpected = 1;
                t.state = S::MemberKey;
            } else {
                t.state = S::ValueStart;
            }
            return JsonErrorNone;
        default:
            break;
    }
    return RunAction(t, action);
}

inline int AppendText(JsonTokenizer& t, char byte) {
    if (t.textLength + 1 >= t.textCapacity) {
        if (int error = GrowText(t)) return error;
    }
    t.text[t.textLength++] = byte;
    if (t.textLength > t.textHighWater) t.textHighWater = t.textLength;
    return JsonErrorNone;
}

// One byte through the machine, exactly as the tokenizer has always taken it: on an error
// the state stays as it was.
inline int StepByte(JsonTokenizer& t, unsigned char byte) {
    const std::uint8_t cls = kClassOf.of[byte];
    if (cls == Invalid) return JsonErrorBadByte;
    const std::uint8_t entry = kTransitions.next[static_cast<int>(t.state)][cls];
    const std::uint8_t target = entry & kTargetMask;
    if (target == kNoTransition) return JsonErrorUnexpectedByte;
    if (entry & kAppend) {
        if (int error = AppendText(t, static_cast<char>(byte))) return error;
    } else if (entry & kAppendEscaped) {
        if (int error = AppendText(t, EscapedByte(byte))) return error;
    }
    if (target >= kFirstAction) return TakeAction(t, target);
    t.state = static_cast<S>(target);
    return JsonErrorNone;
}

// A byte a string takes as it is: not a quote, a backslash or a control byte.
inline bool IsPlainStringByte(unsigned char byte) {
    return byte >= 0x20 && byte != '"' && byte != '\\';
}

// How many bytes from `p` (at most `n`) are plain string content.
VENDREL_JSON_SSE2_TARGET inline std::size_t PlainStringRun(const char* p, std::size_t n) {
    std::size_t i = 0;
#if VENDREL_JSON_SSE2
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    const auto special = [&](std::size_t at) VENDREL_JSON_SSE2_TARGET {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                            _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
    };
    // Long tokens (access tokens, signatures) are taken 32 bytes to a test.
    for (; i + 32 <= n; i += 32) {
        const __m128i low = special(i);
        const __m128i high = special(i + 16);
        if (_mm_movemask_epi8(_mm_or_si128(low, high))) {
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(low)) |
                                  static_cast<unsigned>(_mm_movemask_epi8(high)) << 16;
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
    for (; i + 16 <= n; i += 16) {
        const int mask = _mm_movemask_epi8(special(i));
        if (mask) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#else
    // Eight bytes at a time: a byte is special when it equals a quote or a backslash or is
    // below 0x20; the high bit of its lane says so.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, p + i, 8);
        const std::uint64_t q = v ^ (kOnes * '"');
        const std::uint64_t b = v ^ (kOnes * '\\');
        const std::uint64_t special = ((q - kOnes) & ~q) | ((b - kOnes) & ~b) | ((v - kOnes * 0x20) & ~v);
        if (special & kHigh) break;
    }
#endif
    while (i < n && IsPlainStringByte(static_cast<unsigned char>(p[i]))) ++i;
    return i;
}

inline bool IsWhiteSpace(unsigned char byte) {
    return byte == ' ' || byte == '\n' || byte == '\t' || byte == '\r';
}

// How many bytes from `p` (at most `n`, the first of them white space) are white space:
// a line's indentation is mostly taken sixteen bytes at a time.
VENDREL_JSON_SSE2_TARGET inline std::size_t WhiteSpaceRun(const char* p, std::size_t n) {
    std::size_t i = 1;
#if VENDREL_JSON_SSE2
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i white =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, lineFeed)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, carriageReturn)));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(white)) & 0xFFFFu;
        if (other) return i + static_cast<std::size_t>(__builtin_ctz(other));
    }
#endif
    while (i < n && IsWhiteSpace(static_cast<unsigned char>(p[i]))) ++i;
    return i;
}

// The states between values, where white space leaves the state as it is.
inline bool KeepsStateOnWhiteSpace(S state) { return state <= S::ArrayStart; }

// Makes room for `count` more bytes of text the way appending them one by one would
// (doubling), or fails without appending anything.
inline bool RoomForText(JsonTokenizer& t, std::size_t count) {
    while (t.textLength + count >= t.textCapacity) {
        if (GrowText(t) != JsonErrorNone) return false;
    }
    return true;
}

inline void AppendRun(JsonTokenizer& t, const char* p, std::size_t count) {
    std::memcpy(t.text + t.textLength, p, count);
    t.textLength += static_cast<std::uint32_t>(count);
    if (t.textLength > t.textHighWater) t.textHighWater = t.textLength;
}

// What one byte taken through the machine did, for a reader watching the steps.
struct Step {
    S before;
    S after;
    std::uint32_t textLength;  // before the byte: a closing quote's string length
    std::size_t position;      // index of the byte
    bool Completed() const {
        return before == S::InString && (after == S::MemberColon || after == S::AfterValue);
    }
};

inline constexpr int kStopped = -1;

// The transitions Run takes without the table, as the table has them.
static_assert(kTransitions.next[static_cast<int>(S::MemberColon)][Colon] == Target(S::ValueStart));
static_assert(kTransitions.next[static_cast<int>(S::InString)][Quote] == StringEnd);
static_assert(kTransitions.next[static_cast<int>(S::AfterValue)][Comma] == CommaAction);
static_assert(kTransitions.next[static_cast<int>(S::ObjectStart)][Quote] == Target(S::InString));
static_assert(kTransitions.next[static_cast<int>(S::MemberKey)][Quote] == Target(S::InString));
static_assert(kTransitions.next[static_cast<int>(S::ValueStart)][Quote] == Target(S::InString));
static_assert(kTransitions.next[static_cast<int>(S::ArrayStart)][Quote] == Target(S::InString));
// The state a walk through the table over `text` from `state` ends in, or Start when the
// walk takes an action or puts a byte into the text buffer.
constexpr S TableWalk(S state, const char* text) {
    for (; *text; ++text) {
        const std::uint8_t entry = kTransitions.next[static_cast<int>(state)][kClassOf.of[static_cast<unsigned char>(*text)]];
        if (entry & (kAppend | kAppendEscaped) || (entry & kTargetMask) >= kFirstAction) return S::Start;
        state = static_cast<S>(entry & kTargetMask);
    }
    return state;
}
static_assert(TableWalk(S::ValueStart, "true") == S::AfterValue && TableWalk(S::ArrayStart, "true") == S::AfterValue);
static_assert(TableWalk(S::ValueStart, "false") == S::AfterValue && TableWalk(S::ArrayStart, "false") == S::AfterValue);
static_assert(TableWalk(S::ValueStart, "null") == S::AfterValue && TableWalk(S::ArrayStart, "null") == S::AfterValue);
static_assert(S::ObjectStart < S::MemberKey && S::MemberKey < S::MemberColon &&
              S::MemberColon < S::ValueStart && S::ValueStart < S::ArrayStart &&
              S::ArrayStart < S::InString);

// Takes `count` bytes and shows every byte that goes through the machine to `onStep`,
// which returns true to stop (Run then returns kStopped). Returns the first error (the
// state as it was before the failing byte, `failedAt` its index) or JsonErrorNone.
template <typename OnStep>
inline int Run(JsonTokenizer& t, const char* bytes, std::size_t count, std::size_t& failedAt,
               OnStep&& onStep) {
    std::size_t i = 0;
    while (i < count) {
        const S before = t.state;
        if (before == S::InString) {
            const std::size_t run = PlainStringRun(bytes + i, count - i);
            if (run) {
                if (RoomForText(t, run)) {
                    AppendRun(t, bytes + i, run);
                    i += run;
                    if (i == count) break;
                } else {
                    // A limit or a failed allocation: the bytes go one by one, so that
                    // the error comes at the byte it always came at.
                    for (const std::size_t end = i + run; i < end; ++i) {
                        const std::uint32_t length = t.textLength;
                        if (int error = StepByte(t, static_cast<unsigned char>(bytes[i]))) {
                            failedAt = i;
                            return error;
                        }
                        if (onStep(Step{before, t.state, length, i})) return kStopped;
                    }
                    continue;
                }
            }
            // The usual end of the run: the closing quote, as the table's StringEnd takes it.
            if (bytes[i] == '"') {
                const std::uint32_t length = t.textLength;
                TakeAction(t, StringEnd);
                if (onStep(Step{before, t.state, length, i})) return kStopped;
                ++i;
                continue;
            }
        } else if (KeepsStateOnWhiteSpace(before)) {
            if (IsWhiteSpace(static_cast<unsigned char>(bytes[i]))) {
                i += WhiteSpaceRun(bytes + i, count - i);
                if (i == count) return JsonErrorNone;
            }
            // The bytes that follow most keys and values and begin most strings, as the table
            // takes them (checked below), without looking them up.
            const char byte = bytes[i];
            const S from = t.state;
            const std::uint32_t length = t.textLength;
            bool taken = true;
            if (byte == '"' && from >= S::ObjectStart && from != S::MemberColon) {
                t.state = S::InString;
            } else if (byte == ':' && from == S::MemberColon) {
                t.state = S::ValueStart;
            } else if (from >= S::ValueStart && (byte == 't' || byte == 'f' || byte == 'n')) {
                // A whole literal: its steps complete nothing and put nothing into the text
                // buffer, and it ends in AfterValue as the table's walk through it does.
                const std::size_t size = byte == 'f' ? 5 : 4;
                const char* literal = byte == 't' ? "true" : byte == 'f' ? "false" : "null";
                if (count - i < size || std::memcmp(bytes + i, literal, size) != 0) {
                    taken = false;
                } else {
                    t.state = S::AfterValue;
                    i += size;
                    continue;
                }
            } else if (byte == ',' && from == S::AfterValue) {
                if (int error = TakeAction(t, CommaAction)) {
                    failedAt = i;
                    return error;
                }
            } else {
                taken = false;
            }
            if (taken) {
                if (onStep(Step{from, t.state, length, i})) return kStopped;
                ++i;
                continue;
            }
        }
        const std::uint32_t length = t.textLength;
        if (int error = StepByte(t, static_cast<unsigned char>(bytes[i]))) {
            failedAt = i;
            return error;
        }
        if (onStep(Step{before, t.state, length, i})) return kStopped;
        ++i;
    }
    return JsonErrorNone;
}

}  // namespace vendrel::json_engine
