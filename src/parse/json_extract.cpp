#include "parse/json_extract.hpp"

#include <cstring>

#include "parse/json_tokenizer.hpp"

namespace vendrel {
namespace {

using S = JsonTokenizerState;

// What one accepted byte did.
struct Step {
    S before;
    S after;
    bool completed;        // the byte closed a string
    std::size_t length;    // decoded length of that string
    std::size_t position;  // index of the byte in the answer
};

enum class ScanEnd { Exhausted, Rejected, Stopped };

// Feeds the answer one byte at a time and shows each accepted byte to `step`, which
// returns true to stop reading.
template <typename StepFn>
ScanEnd Scan(JsonTokenizer& t, const char* answer, std::ptrdiff_t length, StepFn&& step) {
    if (!answer || length <= 0) return ScanEnd::Exhausted;
    const auto count = static_cast<std::size_t>(length);
    for (std::size_t i = 0; i < count; ++i) {
        const S before = t.state;
        // A closing quote appends nothing, so the length before it is the string's length.
        const std::size_t textLength = t.textLength;
        if (JsonTokenizerFeed(t, answer + i, 1) != JsonErrorNone) return ScanEnd::Rejected;
        const S after = t.state;
        const bool completed =
            before == S::InString && (after == S::MemberColon || after == S::AfterValue);
        if (step(Step{before, after, completed, textLength, i})) return ScanEnd::Stopped;
    }
    return ScanEnd::Exhausted;
}

// Text read from an answer is the text before its first zero byte: a decoded \u0000 ends
// it, alike for every lookup and walk, whether the text is compared or copied.
std::string_view BeforeFirstZero(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// The text buffer read as a zero-terminated string. The buffer always ends in a zero
// byte; the bound only keeps a reader inside it whatever happens.
std::string_view TextAsCString(const JsonTokenizer& t) {
    return BeforeFirstZero({t.text, t.textCapacity});
}

// Compares the string just completed with the key, then clears the text buffer.
bool CompareAndClear(JsonTokenizer& t, const Step& step, std::string_view key) {
    const bool equal = BeforeFirstZero({t.text, step.length}) == key;
    JsonTokenizerClearText(t);
    return equal;
}

bool SetUp(JsonTokenizer& t) { return JsonTokenizerInit(t, &kJsonAnswerConfig) == JsonErrorNone; }

std::string_view KeyView(const char* key) { return key ? std::string_view(key) : std::string_view(); }

// The first string completed after `occurrences` completed strings equal to the key.
int StringAfterOccurrence(const char* answer, std::ptrdiff_t length, const char* key,
                          int occurrences, std::string& out) {
    JsonTokenizer t;
    if (!key || !SetUp(t)) return kJsonNotFound;
    const std::string_view wanted = KeyView(key);
    int matches = 0;
    int result = kJsonNotFound;
    Scan(t, answer, length, [&](const Step& step) {
        if (!step.completed) return false;
        if (matches == occurrences) {
            out.assign(TextAsCString(t));
            result = kJsonFound;
            return true;
        }
        if (CompareAndClear(t, step, wanted)) ++matches;
        return false;
    });
    return result;
}

}  // namespace

int JsonStringAfterKey(const char* answer, std::ptrdiff_t length, const char* key,
                       std::string& out) {
    return StringAfterOccurrence(answer, length, key, 1, out);
}

int JsonStringAfterSecondKey(const char* answer, std::ptrdiff_t length, const char* key,
                             std::string& out) {
    return StringAfterOccurrence(answer, length, key, 2, out);
}

int JsonIntegerAfterKey(const char* answer, std::ptrdiff_t length, const char* key,
                        std::string& out) {
    JsonTokenizer t;
    if (!key || !SetUp(t)) return kJsonNotFound;
    const std::string_view wanted = KeyView(key);
    bool found = false;
    int result = kJsonNotFound;
    Scan(t, answer, length, [&](const Step& step) {
        // Once the key is found, later strings are neither compared nor cleared: their
        // bytes are what a number ended by white space runs on into.
        if (step.completed && !found) found = CompareAndClear(t, step, wanted);
        const bool integerEnded =
            (step.before == S::NumberInteger && step.after != S::NumberInteger) ||
            (step.before == S::NumberZero && step.after != S::NumberZero);
        if (found && integerEnded) {
            out.assign(TextAsCString(t));
            result = kJsonFound;
            return true;
        }
        return false;
    });
    return result;
}

int JsonStringListAfterKey(const char* answer, std::ptrdiff_t length, const char* key,
                           std::string& out) {
    JsonTokenizer t;
    if (!key || !SetUp(t)) return kJsonNotFound;
    out.clear();
    const std::string_view wanted = KeyView(key);
    bool found = false;
    int result = kJsonNotFound;
    Scan(t, answer, length, [&](const Step& step) {
        if (step.completed) {
            if (found) {
                if (!out.empty()) out += '\n';
                out.append(TextAsCString(t));
            }
            // The key itself completes while found is still false, so it is never listed.
            if (CompareAndClear(t, step, wanted)) found = true;
            return false;
        }
        if (found && step.after == S::MemberKey) {
            result = out.empty() ? kJsonNotFound : kJsonFound;
            return true;
        }
        return false;
    });
    return result;
}

JsonWalkResult JsonWalkStrings(const char* answer, std::ptrdiff_t length,
                               const JsonStringHandler& onString) {
    if (!answer || length <= 0) return JsonWalkResult::Empty;
    JsonTokenizer t;
    if (!SetUp(t)) return JsonWalkResult::NoTokenizer;
    const ScanEnd end = Scan(t, answer, length, [&](const Step& step) {
        if (step.completed) {
            if (onString) onString(BeforeFirstZero({t.text, step.length}), step.position);
            JsonTokenizerClearText(t);
        }
        return false;
    });
    return end == ScanEnd::Rejected ? JsonWalkResult::Rejected : JsonWalkResult::Accepted;
}

}  // namespace vendrel
