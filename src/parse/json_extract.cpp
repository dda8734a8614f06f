#include "parse/json_extract.hpp"

#include <cstring>

#include "parse/json_engine.hpp"
#include "parse/json_tokenizer.hpp"

namespace vendrel {
namespace {

using S = JsonTokenizerState;

using json_engine::Step;

enum class ScanEnd { Exhausted, Rejected, OutOfMemory, Stopped };

// Feeds the answer through the tokenizer's machine and shows each byte that goes through
// it to `step`, which returns true to stop reading. Plain string content and white space
// between values are taken in runs without a step: they complete nothing and change no
// state, so no reader here has anything to see in them.
template <typename StepFn>
ScanEnd Scan(JsonTokenizer& t, const char* answer, std::ptrdiff_t length, StepFn&& step) {
    if (!answer || length <= 0) return ScanEnd::Exhausted;
    std::size_t failedAt = 0;
    const int end = json_engine::Run(t, answer, static_cast<std::size_t>(length), failedAt, step);
    if (end == json_engine::kStopped) return ScanEnd::Stopped;
    if (end == JsonErrorOutOfMemory) return ScanEnd::OutOfMemory;
    return end == JsonErrorNone ? ScanEnd::Exhausted : ScanEnd::Rejected;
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

// The text of the string just completed. Only a \u0000 escape puts a zero byte into it, so
// it is searched for one only after such an escape.
std::string_view CompletedText(JsonTokenizer& t, const Step& step) {
    const std::string_view text(t.text, step.textLength);
    if (!t.textHoldsZero) return text;
    t.textHoldsZero = 0;
    return BeforeFirstZero(text);
}

// Compares the string just completed with the key, then clears the text buffer. The key
// comes from a C string and holds no zero byte, so the text before the string's first zero
// equals it when the string begins with the key and ends there or goes on with a zero.
bool CompareAndClear(JsonTokenizer& t, const Step& step, std::string_view key) {
    bool equal;
    if (key.empty()) {
        equal = step.textLength == 0 || t.text[0] == '\0';
    } else {
        equal = step.textLength >= key.size() && t.text[0] == key[0] &&
                std::memcmp(t.text, key.data(), key.size()) == 0 &&
                (step.textLength == key.size() || t.text[key.size()] == '\0');
    }
    JsonTokenizerClearText(t);
    return equal;
}

bool SetUp(JsonTokenizer& t) { return JsonTokenizerInit(t, &kJsonAnswerConfig) == JsonErrorNone; }

// A lookup's result once its scan has ended: what it found stands; without a value, a scan
// that ran out of memory is not a "not found", since the rest of the answer went unread.
JsonResult LookupResult(JsonResult result, ScanEnd end) {
    return result != JsonResult::Found && end == ScanEnd::OutOfMemory ? JsonResult::OutOfMemory
                                                                      : result;
}

std::string_view KeyView(const char* key) { return key ? std::string_view(key) : std::string_view(); }

// The first string completed after `occurrences` completed strings equal to the key.
JsonResult StringAfterOccurrence(const char* answer, std::ptrdiff_t length, const char* key,
                          int occurrences, std::string& out) {
    JsonTokenizer t;
    if (!key) return JsonResult::NotFound;
    if (!SetUp(t)) return JsonResult::OutOfMemory;
    const std::string_view wanted = KeyView(key);
    int matches = 0;
    JsonResult result = JsonResult::NotFound;
    const ScanEnd end = Scan(t, answer, length, [&](const Step& step) {
        if (!step.Completed()) return false;
        if (matches == occurrences) {
            out.assign(TextAsCString(t));
            result = JsonResult::Found;
            return true;
        }
        if (CompareAndClear(t, step, wanted)) ++matches;
        return false;
    });
    return LookupResult(result, end);
}

}  // namespace

JsonResult JsonStringAfterKey(const char* answer, std::ptrdiff_t length, const char* key,
                       std::string& out) {
    return StringAfterOccurrence(answer, length, key, 1, out);
}

JsonResult JsonStringAfterSecondKey(const char* answer, std::ptrdiff_t length, const char* key,
                             std::string& out) {
    return StringAfterOccurrence(answer, length, key, 2, out);
}

JsonResult JsonIntegerAfterKey(const char* answer, std::ptrdiff_t length, const char* key,
                        std::string& out) {
    JsonTokenizer t;
    if (!key) return JsonResult::NotFound;
    if (!SetUp(t)) return JsonResult::OutOfMemory;
    const std::string_view wanted = KeyView(key);
    bool found = false;
    JsonResult result = JsonResult::NotFound;
    const ScanEnd end = Scan(t, answer, length, [&](const Step& step) {
        // Once the key is found, later strings are neither compared nor cleared: their
        // bytes are what a number ended by white space runs on into.
        if (step.Completed() && !found) found = CompareAndClear(t, step, wanted);
        const bool integerEnded =
            (step.before == S::NumberInteger && step.after != S::NumberInteger) ||
            (step.before == S::NumberZero && step.after != S::NumberZero);
        if (found && integerEnded) {
            out.assign(TextAsCString(t));
            result = JsonResult::Found;
            return true;
        }
        return false;
    });
    return LookupResult(result, end);
}

JsonResult JsonStringListAfterKey(const char* answer, std::ptrdiff_t length, const char* key,
                           std::string& out) {
    JsonTokenizer t;
    if (!key) return JsonResult::NotFound;
    if (!SetUp(t)) return JsonResult::OutOfMemory;
    out.clear();
    const std::string_view wanted = KeyView(key);
    bool found = false;
    JsonResult result = JsonResult::NotFound;
    const ScanEnd end = Scan(t, answer, length, [&](const Step& step) {
        if (step.Completed()) {
            if (found) {
                if (!out.empty()) out += '\n';
                out.append(TextAsCString(t));
            }
            // The key itself completes while found is still false, so it is never listed.
            if (CompareAndClear(t, step, wanted)) found = true;
            return false;
        }
        if (found && step.after == S::MemberKey) {
            result = out.empty() ? JsonResult::NotFound : JsonResult::Found;
            return true;
        }
        return false;
    });
    return LookupResult(result, end);
}

JsonResult JsonWalkStrings(const char* answer, std::ptrdiff_t length,
                               const JsonStringHandler& onString) {
    if (!answer || length <= 0) return JsonResult::Empty;
    JsonTokenizer t;
    if (!SetUp(t)) return JsonResult::NoTokenizer;
    const ScanEnd end = Scan(t, answer, length, [&](const Step& step) {
        if (step.Completed()) {
            if (onString) onString(CompletedText(t, step), step.position);
            JsonTokenizerClearText(t);
        }
        return false;
    });
    if (end == ScanEnd::OutOfMemory) return JsonResult::OutOfMemory;
    return end == ScanEnd::Rejected ? JsonResult::Rejected : JsonResult::Accepted;
}

}  // namespace vendrel
