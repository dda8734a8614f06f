// The tokenizer fed byte by byte and all at once must agree; its buffers must keep their
// invariants; the string walk must hand over exactly the strings that complete; and small
// limits taken from the input must fail cleanly.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "json_reference.hpp"
#include "parse/json_extract.hpp"
#include "parse/json_tokenizer.hpp"

namespace {

using namespace vendrel;
using S = JsonTokenizerState;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckBuffers(const JsonTokenizer& t) {
    Check(static_cast<int>(t.state) < kJsonTokenizerStateCount);
    Check(t.textLength < t.textCapacity);
    Check(t.text[t.textCapacity - 1] == '\0');
    Check(t.modeDepth <= t.modeCapacity);
}

struct Completion {
    std::string text;
    std::size_t quote;
    bool operator==(const Completion& other) const {
        return text == other.text && quote == other.quote;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);

    // One byte at a time, as the readers feed it.
    JsonTokenizer single;
    if (JsonTokenizerInit(single, &kJsonAnswerConfig) != 0) return 0;
    std::vector<Completion> completions;
    int singleError = 0;
    bool rejected = false;
    for (std::size_t i = 0; i < size; ++i) {
        const S before = single.state;
        const std::uint32_t length = single.textLength;
        singleError = JsonTokenizerFeed(single, bytes + i, 1);
        if (singleError) {
            Check(singleError >= 1 && singleError <= 11);
            Check(single.state == before);
            rejected = true;
            break;
        }
        CheckBuffers(single);
        if (before == S::InString && (single.state == S::MemberColon || single.state == S::AfterValue)) {
            Check(single.text[length] == '\0');
            // The walk hands over the text before the first zero byte.
            completions.push_back({std::string(single.text, fuzz::TextLength(single.text, length)), i});
            JsonTokenizerClearText(single);
        }
    }
    for (std::uint32_t i = single.textHighWater; i < single.textCapacity; ++i) Check(single.text[i] == 0);
    if (!rejected && JsonTokenizerIsDone(single)) Check(single.modeDepth == 0);

    // All at once: the same stop, the same state.
    JsonTokenizer whole;
    if (JsonTokenizerInit(whole, &kJsonAnswerConfig) != 0) return 0;
    Check(JsonTokenizerFeed(whole, bytes, size) == singleError);
    Check(whole.state == single.state);
    Check(whole.modeDepth == single.modeDepth);
    Check(whole.textLength == single.textLength);
    Check(whole.textCapacity == single.textCapacity);

    // The walk sees exactly those strings and reports the same stop.
    std::vector<Completion> walked;
    const JsonResult walk = JsonWalkStrings(
        bytes, static_cast<std::ptrdiff_t>(size),
        [&](std::string_view text, std::size_t quote) { walked.push_back({std::string(text), quote}); });
    Check(walked == completions);
    Check(walk == (size == 0 ? JsonResult::Empty
                             : rejected ? JsonResult::Rejected : JsonResult::Accepted));

    // Small limits and comment switches from the first byte.
    if (size > 0) {
        JsonTokenizerConfig config;
        config.nestingLimit = data[0] & 0x03;
        config.dataLimit = (data[0] >> 2) & 0x0F;
        config.initialTextSize = (data[0] >> 6) & 0x01 ? 1 : 0;
        config.allowBlockComments = (data[0] >> 7) & 0x01;
        config.allowLineComments = (data[0] >> 6) & 0x01;
        JsonTokenizer limited;
        if (JsonTokenizerInit(limited, &config) != 0) return 0;
        for (std::size_t i = 1; i < size; ++i) {
            const int error = JsonTokenizerFeed(limited, bytes + i, 1);
            if (error == JsonErrorTooDeep) Check(config.nestingLimit && limited.modeDepth == config.nestingLimit);
            if (error == JsonErrorTooLong)
                Check(config.dataLimit && limited.textCapacity == static_cast<std::uint32_t>(config.dataLimit));
            if (error) break;
            CheckBuffers(limited);
        }
        JsonTokenizerFree(limited);
        JsonTokenizerFree(limited);
    }
    return 0;
}
