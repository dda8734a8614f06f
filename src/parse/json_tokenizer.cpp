#include "parse/json_tokenizer.hpp"

#include "parse/json_engine.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace vendrel {
namespace {

using namespace json_engine;

constexpr std::uint32_t kDefaultTextSize = 4096;
constexpr std::uint32_t kDefaultModeCapacity = 256;
constexpr std::uint32_t kMaxCapacity = std::numeric_limits<std::uint32_t>::max();

bool HasDataLimit(const JsonTokenizer& t) { return t.config.dataLimit > 0; }
std::uint32_t DataLimit(const JsonTokenizer& t) { return static_cast<std::uint32_t>(t.config.dataLimit); }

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
        if (u == 0) t.textHoldsZero = 1;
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

}  // namespace

namespace json_engine {

int GrowText(JsonTokenizer& t) {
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

// Runs an action; the next state is set only when it succeeds.
int RunAction(JsonTokenizer& t, std::uint8_t action) {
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

}  // namespace json_engine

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
    t.textHoldsZero = 0;
    return JsonErrorNone;
}

JsonTokenizerError JsonTokenizerFeed(JsonTokenizer& t, const char* bytes, std::size_t count) {
    // A tokenizer that was never set up, or already freed, has no buffers to work in.
    if (count && (!t.text || !t.modeStack)) return JsonErrorOutOfMemory;
    std::size_t failedAt = 0;
    return static_cast<JsonTokenizerError>(Run(t, bytes, count, failedAt, [](const Step&) { return false; }));
}

namespace json_engine {

int FeedByteByByte(JsonTokenizer& t, const char* bytes, std::size_t count) {
    if (count && (!t.text || !t.modeStack)) return JsonErrorOutOfMemory;
    for (std::size_t i = 0; i < count; ++i) {
        if (int error = StepByte(t, static_cast<unsigned char>(bytes[i]))) return error;
    }
    return JsonErrorNone;
}

}  // namespace json_engine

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
    // Most strings are short: their part of the buffer is cleared by one or two sixteen-byte
    // stores without a call (the bytes after the high-water mark are zero already).
    if (t.textHighWater <= 32 && t.textCapacity >= 32) {
        std::memset(t.text, 0, 16);
        if (t.textHighWater > 16) std::memset(t.text + 16, 0, 16);
    } else if (t.text) {
        std::memset(t.text, 0, t.textHighWater);
    }
    t.textHighWater = 0;
}

}  // namespace vendrel
