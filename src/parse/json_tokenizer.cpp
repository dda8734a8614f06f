#include "parse/json_tokenizer.hpp"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace vendrel {
namespace {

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

constexpr int kStateCount = kJsonTokenizerStateCount;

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

constexpr ClassTable kClassOf = BuildClassTable();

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
constexpr std::uint8_t kFirstAction = ObjectBegin;
constexpr std::uint8_t kNoTransition = 0x3F;
constexpr std::uint8_t kTargetMask = 0x3F;
constexpr std::uint8_t kAppend = 0x40;
constexpr std::uint8_t kAppendEscaped = 0x80;

using ClassSet = std::uint64_t;

constexpr ClassSet Classes(std::initializer_list<Class> classes) {
    ClassSet set = 0;
    for (Class c : classes) set |= ClassSet{1} << c;
    return set;
}

constexpr ClassSet kAllClasses = (ClassSet{1} << kClassCount) - 1;
constexpr ClassSet kWhiteSpace = Classes({Space, LineFeed, TabCr});
constexpr ClassSet kDigits = Classes({Zero, Digit});
constexpr ClassSet kHexDigits =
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

constexpr TransitionTable kTransitions = BuildTransitions();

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

constexpr std::uint8_t kObjectMode = 1;
constexpr std::uint8_t kArrayMode = 0;
constexpr std::uint32_t kDefaultTextSize = 4096;
constexpr std::uint32_t kDefaultModeCapacity = 256;
constexpr std::uint32_t kMaxCapacity = std::numeric_limits<std::uint32_t>::max();

bool HasDataLimit(const JsonTokenizer& t) { return t.config.dataLimit > 0; }
std::uint32_t DataLimit(const JsonTokenizer& t) { return static_cast<std::uint32_t>(t.config.dataLimit); }

JsonTokenizerError GrowText(JsonTokenizer& t) {
    if (HasDataLimit(t) && t.textCapacity >= DataLimit(t)) return JsonErrorTooLong;
    if (t.textCapacity > kMaxCapacity / 2) return JsonErrorOutOfMemory;
    std::uint32_t capacity = t.textCapacity * 2;
    if (HasDataLimit(t) && capacity > DataLimit(t)) capacity = DataLimit(t);
    void* grown = std::realloc(t.text, capacity);
    if (!grown) return JsonErrorOutOfMemory;
    t.text = static_cast<char*>(grown);
    // The new part is zeroed so that the text buffer always ends in a zero byte and a
    // reader that runs on past a number's digits stops inside the buffer.
    std::memset(t.text + t.textCapacity, 0, capacity - t.textCapacity);
    t.textCapacity = capacity;
    return JsonErrorNone;
}

JsonTokenizerError AppendText(JsonTokenizer& t, char byte) {
    if (t.textLength + 1 >= t.textCapacity) {
        if (const JsonTokenizerError error = GrowText(t)) return error;
    }
    t.text[t.textLength++] = byte;
    if (t.textLength > t.textHighWater) t.textHighWater = t.textLength;
    return JsonErrorNone;
}

// Terminates what the buffer holds and starts the next string or number at position 0.
void FlushText(JsonTokenizer& t) {
    t.text[t.textLength] = '\0';
    t.textLength = 0;
}

JsonTokenizerError PushMode(JsonTokenizer& t, std::uint8_t mode) {
    if (t.modeDepth >= t.modeCapacity) {
        if (t.config.nestingLimit) return JsonErrorTooDeep;
        if (t.modeCapacity > kMaxCapacity / 2) return JsonErrorOutOfMemory;
        std::uint32_t capacity = t.modeCapacity * 2;
        void* grown = std::realloc(t.modeStack, capacity);
        if (!grown) return JsonErrorOutOfMemory;
        t.modeStack = static_cast<std::uint8_t*>(grown);
        t.modeCapacity = capacity;
    }
    t.modeStack[t.modeDepth++] = mode;
    return JsonErrorNone;
}

JsonTokenizerError PopMode(JsonTokenizer& t, std::uint8_t mode) {
    if (t.modeDepth == 0) return JsonErrorNothingOpen;
    --t.modeDepth;
    return t.modeStack[t.modeDepth] == mode ? JsonErrorNone : JsonErrorWrongClose;
}

unsigned HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<unsigned>(digit - '0');
    if (digit >= 'a' && digit <= 'f') return static_cast<unsigned>(digit - 'a' + 10);
    return static_cast<unsigned>(digit - 'A' + 10);
}

bool IsLowSurrogate(unsigned u) { return (u & 0xFC00) == 0xDC00; }
bool IsHighSurrogate(unsigned u) { return (u & 0xFC00) == 0xD800; }

// Replaces the four hex digits at the end of the text buffer by the UTF-8 bytes of the
// escape they spell, or keeps a high surrogate pending for its low half. The bytes
// written never outnumber the four digits they replace.
JsonTokenizerError DecodeUnicodeEscape(JsonTokenizer& t) {
    char* digits = t.text + t.textLength - 4;
    unsigned u = 0;
    for (int i = 0; i < 4; ++i) u = (u << 4) | HexValue(digits[i]);
    t.textLength -= 4;
    auto put = [&t](unsigned byte) { t.text[t.textLength++] = static_cast<char>(byte); };

    if (t.pendingHighSurrogate) {
        if (!IsLowSurrogate(u)) return JsonErrorLowSurrogateExpected;
        unsigned c = ((t.pendingHighSurrogate & 0x3FFu) << 10) + (u & 0x3FF) + 0x10000;
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
        t.pendingHighSurrogate = 0;
        return JsonErrorNone;
    }
    if (u < 0x80) {
        put(u);
    } else if (IsLowSurrogate(u)) {
        return JsonErrorUnpairedLowSurrogate;
    } else if (IsHighSurrogate(u)) {
        t.pendingHighSurrogate = static_cast<std::uint16_t>(u);
    } else if (u <= 0x7FF) {
        put(0xC0 | (u >> 6));
        put(0x80 | (u & 0x3F));
    } else {
        put(0xE0 | (u >> 12));
        put(0x80 | ((u >> 6) & 0x3F));
        put(0x80 | (u & 0x3F));
    }
    return JsonErrorNone;
}

JsonTokenizerError BeginComment(JsonTokenizer& t, int allowed, S commentState) {
    FlushText(t);
    if (!allowed) return JsonErrorCommentNotAllowed;
    t.stateBeforeComment = t.state;
    t.state = commentState;
    return JsonErrorNone;
}

// Runs an action; the next state is set only when it succeeds.
JsonTokenizerError RunAction(JsonTokenizer& t, std::uint8_t action) {
    switch (action) {
        case ObjectBegin:
            if (const JsonTokenizerError error = PushMode(t, kObjectMode)) return error;
            t.keyExpected = 1;
            t.state = S::ObjectStart;
            return JsonErrorNone;
        case ObjectEnd:
            FlushText(t);
            if (const JsonTokenizerError error = PopMode(t, kObjectMode)) return error;
            t.keyExpected = 0;
            t.state = S::AfterValue;
            return JsonErrorNone;
        case ArrayBegin:
            if (const JsonTokenizerError error = PushMode(t, kArrayMode)) return error;
            t.state = S::ArrayStart;
            return JsonErrorNone;
        case ArrayEnd:
            FlushText(t);
            if (const JsonTokenizerError error = PopMode(t, kArrayMode)) return error;
            t.state = S::AfterValue;
            return JsonErrorNone;
        case CommaAction:
            FlushText(t);
            if (t.modeDepth == 0) return JsonErrorCommaOutside;
            if (t.modeStack[t.modeDepth - 1] == kObjectMode) {
                t.keyExpected = 1;
                t.state = S::MemberKey;
            } else {
                t.state = S::ValueStart;
            }
            return JsonErrorNone;
        case StringEnd:
            FlushText(t);
            t.state = t.keyExpected ? S::MemberColon : S::AfterValue;
            t.keyExpected = 0;
            return JsonErrorNone;
        case UnicodeEnd:
            if (const JsonTokenizerError error = DecodeUnicodeEscape(t)) return error;
            t.state = t.pendingHighSurrogate ? S::SurrogateBackslash : S::InString;
            return JsonErrorNone;
        case BlockCommentBegin:
            return BeginComment(t, t.config.allowBlockComments, S::CommentSlash);
        case LineCommentBegin:
            return BeginComment(t, t.config.allowLineComments, S::LineComment);
        case CommentEnd:
            t.state = t.stateBeforeComment <= S::ArrayStart ? t.stateBeforeComment : S::AfterValue;
            return JsonErrorNone;
        default:
            return JsonErrorUnexpectedByte;
    }
}

}  // namespace

JsonTokenizer::~JsonTokenizer() { JsonTokenizerFree(*this); }

JsonTokenizerError JsonTokenizerInit(JsonTokenizer& t, const JsonTokenizerConfig* config) {
    JsonTokenizerFree(t);
    t.config = config ? *config : JsonTokenizerConfig{};
    t.state = S::Start;
    t.stateBeforeComment = S::Start;
    t.keyExpected = 0;
    t.pendingHighSurrogate = 0;
    t.modeDepth = 0;
    t.modeCapacity = t.config.nestingLimit ? t.config.nestingLimit : kDefaultModeCapacity;
    t.modeStack = static_cast<std::uint8_t*>(std::calloc(t.modeCapacity, 1));
    if (!t.modeStack) {
        t.modeCapacity = 0;
        return JsonErrorOutOfMemory;
    }
    std::uint32_t capacity = t.config.initialTextSize ? t.config.initialTextSize : kDefaultTextSize;
    if (HasDataLimit(t) && DataLimit(t) < capacity) capacity = DataLimit(t);
    t.text = static_cast<char*>(std::calloc(capacity, 1));
    if (!t.text) {
        JsonTokenizerFree(t);
        return JsonErrorOutOfMemory;
    }
    t.textCapacity = capacity;
    t.textLength = 0;
    t.textHighWater = 0;
    return JsonErrorNone;
}

JsonTokenizerError JsonTokenizerFeed(JsonTokenizer& t, const char* bytes, std::size_t count) {
    // A tokenizer that was never set up, or already freed, has no buffers to work in.
    if (count && (!t.text || !t.modeStack)) return JsonErrorOutOfMemory;
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const std::uint8_t cls = kClassOf.of[byte];
        if (cls == Invalid) return JsonErrorBadByte;
        const std::uint8_t entry = kTransitions.next[static_cast<int>(t.state)][cls];
        const std::uint8_t target = entry & kTargetMask;
        if (target == kNoTransition) return JsonErrorUnexpectedByte;
        if (entry & kAppend) {
            if (const JsonTokenizerError error = AppendText(t, static_cast<char>(byte))) return error;
        } else if (entry & kAppendEscaped) {
            if (const JsonTokenizerError error = AppendText(t, EscapedByte(byte))) return error;
        }
        if (target >= kFirstAction) {
            if (const JsonTokenizerError error = RunAction(t, target)) return error;
        } else {
            t.state = static_cast<S>(target);
        }
    }
    return JsonErrorNone;
}

int JsonTokenizerIsDone(const JsonTokenizer& t) {
    return t.modeDepth == 0 && t.state != S::Start ? 1 : 0;
}

int JsonTokenizerFree(JsonTokenizer& t) {
    std::free(t.modeStack);
    std::free(t.text);
    t.modeStack = nullptr;
    t.text = nullptr;
    t.modeDepth = 0;
    t.modeCapacity = 0;
    t.textCapacity = 0;
    t.textLength = 0;
    t.textHighWater = 0;
    return 0;
}

void JsonTokenizerClearText(JsonTokenizer& t) {
    if (t.text) std::memset(t.text, 0, t.textHighWater);
    t.textHighWater = 0;
}

}  // namespace vendrel
