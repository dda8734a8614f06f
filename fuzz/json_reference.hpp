// Straightforward reference versions of the JSON extraction operations for the fuzz
// targets to compare against. They follow the reading rules word for word, including
// clearing the whole text buffer after each comparison, where the library clears only the
// part written since the last clearing. A string's text is what comes before its first zero
// byte, in keys and values alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "parse/json_extract.hpp"
#include "parse/json_tokenizer.hpp"

namespace vendrel::fuzz {

using S = JsonTokenizerState;

// The length of the text before the first zero byte among the first `length` bytes.
inline std::size_t TextLength(const char* text, std::size_t length) {
    const void* zero = std::memchr(text, 0, length);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : length;
}

// The key and the answer from one fuzz input: the first byte picks one of the keys the
// services use or says how many of the following bytes form the key.
struct KeyAndAnswer {
    std::string key;
    const char* answer = nullptr;
    std::ptrdiff_t length = 0;
};

inline KeyAndAnswer SplitInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kKeys[] = {"id", "tags", "expires_in", "stream_key", "a", "",
                                        "name", "title"};
    KeyAndAnswer split;
    if (size == 0) return split;
    std::size_t used = 1;
    if (data[0] < 0x80) {
        split.key = kKeys[data[0] % (sizeof kKeys / sizeof kKeys[0])];
    } else {
        const std::size_t length = std::min<std::size_t>(data[0] & 0x07, size - 1);
        split.key.assign(reinterpret_cast<const char*>(data + 1), length);
        used += length;
        split.key = split.key.c_str();  // the operations take a zero-terminated key
    }
    split.answer = reinterpret_cast<const char*>(data + used);
    split.length = static_cast<std::ptrdiff_t>(size - used);
    return split;
}

class Reference {
public:
    Reference() { ok_ = JsonTokenizerInit(t_, &kJsonAnswerConfig) == 0; }
    bool ok() const { return ok_; }

    // Feeds one byte: false on a tokenizer error.
    bool Feed(char byte) {
        before_ = t_.state;
        length_ = t_.textLength;
        return JsonTokenizerFeed(t_, &byte, 1) == 0;
    }
    bool Completed() const {
        return before_ == S::InString && (t_.state == S::MemberColon || t_.state == S::AfterValue);
    }
    // A string's text ends at its first zero byte (a \u0000 escape included): the bytes
    // decoded after it take no part in the comparison.
    bool CompareAndClear(const std::string& key) {
        const std::size_t length = TextLength(t_.text, length_);
        const bool equal = length == key.size() && std::memcmp(t_.text, key.data(), length) == 0;
        std::memset(t_.text, 0, t_.textCapacity);
        return equal;
    }
    std::string Copy() const { return std::string(t_.text); }
    S before() const { return before_; }
    S after() const { return t_.state; }

private:
    JsonTokenizer t_;
    bool ok_ = false;
    S before_ = S::Start;
    std::size_t length_ = 0;
};

inline JsonResult StringAfterOccurrence(const KeyAndAnswer& in, int occurrences, std::string& out) {
    Reference r;
    if (!r.ok()) return JsonResult::NotFound;
    int matches = 0;
    for (std::ptrdiff_t i = 0; i < in.length; ++i) {
        if (!r.Feed(in.answer[i])) break;
        if (!r.Completed()) continue;
        if (matches == occurrences) {
            out = r.Copy();
            return JsonResult::Found;
        }
        if (r.CompareAndClear(in.key)) ++matches;
    }
    return JsonResult::NotFound;
}

inline JsonResult IntegerAfterKey(const KeyAndAnswer& in, std::string& out) {
    Reference r;
    if (!r.ok()) return JsonResult::NotFound;
    bool found = false;
    for (std::ptrdiff_t i = 0; i < in.length; ++i) {
        if (!r.Feed(in.answer[i])) break;
        if (r.Completed() && !found) found = r.CompareAndClear(in.key);
        if (found && ((r.before() == S::NumberInteger && r.after() != S::NumberInteger) ||
                      (r.before() == S::NumberZero && r.after() != S::NumberZero))) {
            out = r.Copy();
            return JsonResult::Found;
        }
    }
    return JsonResult::NotFound;
}

inline JsonResult StringListAfterKey(const KeyAndAnswer& in, std::string& out) {
    Reference r;
    if (!r.ok()) return JsonResult::NotFound;
    out.clear();
    bool found = false;
    for (std::ptrdiff_t i = 0; i < in.length; ++i) {
        if (!r.Feed(in.answer[i])) break;
        if (r.Completed()) {
            if (found) {
                if (!out.empty()) out += '\n';
                out += r.Copy();
            }
            if (r.CompareAndClear(in.key)) found = true;
        } else if (found && r.after() == S::MemberKey) {
            return out.empty() ? JsonResult::NotFound : JsonResult::Found;
        }
    }
    return JsonResult::NotFound;
}

// Runs the library's operation and the reference on the same input and traps on any
// difference in result or value.
template <typename Library, typename Expected>
void CompareWithReference(const std::uint8_t* data, std::size_t size, Library library,
                          Expected expected) {
    const KeyAndAnswer in = SplitInput(data, size);
    std::string got = "\x01untouched";
    std::string want = got;
    const JsonResult gotResult = library(in.answer, in.length, in.key.c_str(), got);
    const JsonResult wantResult = expected(in, want);
    if (gotResult != wantResult || got != want) __builtin_trap();
}

}  // namespace vendrel::fuzz
