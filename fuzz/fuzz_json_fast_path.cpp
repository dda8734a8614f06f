// The tokenizer's run-taking feed against the byte-at-a-time machine it replaces: for any
// input, cut into chunks of sizes the input itself chooses, and under a small data limit
// taken from the input too, both must stop at the same byte with the same error and leave
// the same state, mode stack and text buffer.
#include <cstdint>
#include <cstring>

#include "parse/json_engine.hpp"
#include "parse/json_tokenizer.hpp"

namespace {

using namespace vendrel;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckSame(const JsonTokenizer& a, const JsonTokenizer& b) {
    Check(a.state == b.state);
    Check(a.stateBeforeComment == b.stateBeforeComment);
    Check(a.keyExpected == b.keyExpected);
    Check(a.pendingHighSurrogate == b.pendingHighSurrogate);
    Check(a.modeDepth == b.modeDepth);
    Check(std::memcmp(a.modeStack, b.modeStack, a.modeDepth) == 0);
    Check(a.textLength == b.textLength);
    Check(std::memcmp(a.text, b.text, a.textLength + 1) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte sets the chunk sizes, the second the data limit (0: none).
    const std::size_t chunkSeed = data[0];
    JsonTokenizerConfig config = kJsonAnswerConfig;
    if (data[1] & 1) {
        config.initialTextSize = 2;
        config.dataLimit = 2 + (data[1] >> 1);
    }
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const std::size_t count = size - 2;

    JsonTokenizer reference;
    JsonTokenizer fast;
    if (JsonTokenizerInit(reference, &config) != 0) return 0;
    if (JsonTokenizerInit(fast, &config) != 0) return 0;

    std::size_t at = 0;
    std::size_t chunk = 1 + chunkSeed % 17;
    while (at < count) {
        const std::size_t n = chunk < count - at ? chunk : count - at;
        const int expected = json_engine::FeedByteByByte(reference, bytes + at, n);
        const int got = JsonTokenizerFeed(fast, bytes + at, n);
        Check(expected == static_cast<int>(got));
        CheckSame(reference, fast);
        if (expected != 0) break;
        at += n;
        chunk = 1 + (chunk * 7 + chunkSeed) % 4099;
    }
    return 0;
}
