// Pulling single values out of a JSON answer by key, and walking every string of an
// answer, on top of the streaming tokenizer.
//
// None of this knows nesting or which object a key belongs to: it matches on the sequence
// of strings and numbers as they appear in the text. Object keys and string values are
// alike, so a key matches wherever an equal string occurs, at any depth. A string matches
// a key when its decoded bytes (escapes resolved) before the first zero byte equal the key:
// case-sensitive, no trimming, no prefix match. Values are copied up to that zero byte too.
//
// Every operation runs one tokenizer (both comment forms on, kJsonAnswerConfig's limits)
// over the answer, byte by byte. Malformed JSON ends the reading at the bad byte, but
// everything completed before it still counts; so does nesting deeper than 1,000, or a
// string or number of 1 MiB or more, which no real answer holds. Values are returned whole; the caller's buffer form decides what
// a value that does not fit its buffer gives.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <string_view>

namespace vendrel {

// How a lookup by key or a walk over an answer ended: one result for both. A lookup gives
// Found, NotFound or OutOfMemory; a walk gives Accepted, Rejected, Empty, NoTokenizer or
// OutOfMemory. Callers test for the value they want (== Found, == Accepted).
enum class JsonResult : int {
    Found,        // lookup: the value was found and written to `out`
    NotFound,     // lookup: no such value (also a null key or answer)
    Accepted,     // walk: the tokenizer took every byte (the document may still be unfinished)
    Rejected,     // walk: reading stopped at a byte the tokenizer rejected
    Empty,        // walk: the answer has no bytes (or is null); nothing was read
    NoTokenizer,  // walk: the tokenizer could not be set up (no memory); nothing was read
    // Lookup: the tokenizer could not be set up or could not grow its buffers before the
    // value was found, so the rest of the answer went unread and the value may well be there.
    // Walk: the same in the middle of the answer; the strings handed over so far are all
    // that was read.
    OutOfMemory,
};

// Where an answer that could not be read for want of memory must end the caller's work
// rather than look like an answer without the value: std::bad_alloc for OutOfMemory and
// NoTokenizer, every other result passed through. The string_view forms below, the ones
// the exports read answers with, apply it, so that an export's frame gives "out of memory"
// for them.
inline JsonResult ThrowIfOutOfMemory(JsonResult result) {
    if (result == JsonResult::OutOfMemory || result == JsonResult::NoTokenizer) {
        throw std::bad_alloc();
    }
    return result;
}


// Exactly `length` bytes of `answer` are read; a length of 0 or less (or a null answer)
// reads nothing. `out` is only written on Found, except where said otherwise.

// The first string completed after the first completed string equal to `key`, whatever
// that string is (the next key, when the key's own value is not a string).
JsonResult JsonStringAfterKey(const char* answer, std::ptrdiff_t length, const char* key,
                       std::string& out);

// The first string completed after the second completed string equal to `key`.
JsonResult JsonStringAfterSecondKey(const char* answer, std::ptrdiff_t length, const char* key,
                             std::string& out);

// The text of the first integer read after the first completed string equal to `key`,
// taken at the byte that ends its integer part. A comma, closing bracket or comment ends
// it cleanly, giving the digits alone (with a leading minus). A point, e or E that ends it
// is part of the result ("1." for 1.5). White space ends it without terminating the
// tokenizer's text, so the result runs on into what the text buffer held after the digits:
// nothing when the key was the last string examined, otherwise the tail of a string that
// completed after the key.
JsonResult JsonIntegerAfterKey(const char* answer, std::ptrdiff_t length, const char* key,
                        std::string& out);

// Every string completed after the first completed string equal to `key`, joined by line
// feeds, up to the comma that starts the next member of an object. `out` is emptied first
// (whenever the tokenizer could be set up) and keeps what was gathered even when the
// answer ends before such a comma, which gives NotFound. An empty list gives
// NotFound too.
JsonResult JsonStringListAfterKey(const char* answer, std::ptrdiff_t length, const char* key,
                           std::string& out);

// The forms for an answer as a whole: as above, except that running out of memory throws
// std::bad_alloc (ThrowIfOutOfMemory) instead of giving OutOfMemory.
inline JsonResult JsonStringAfterKey(std::string_view answer, const char* key, std::string& out) {
    return ThrowIfOutOfMemory(
        JsonStringAfterKey(answer.data(), static_cast<std::ptrdiff_t>(answer.size()), key, out));
}
inline JsonResult JsonStringAfterSecondKey(std::string_view answer, const char* key, std::string& out) {
    return ThrowIfOutOfMemory(JsonStringAfterSecondKey(
        answer.data(), static_cast<std::ptrdiff_t>(answer.size()), key, out));
}
inline JsonResult JsonIntegerAfterKey(std::string_view answer, const char* key, std::string& out) {
    return ThrowIfOutOfMemory(
        JsonIntegerAfterKey(answer.data(), static_cast<std::ptrdiff_t>(answer.size()), key, out));
}
inline JsonResult JsonStringListAfterKey(std::string_view answer, const char* key, std::string& out) {
    return ThrowIfOutOfMemory(JsonStringListAfterKey(
        answer.data(), static_cast<std::ptrdiff_t>(answer.size()), key, out));
}

// Called for each completed string, keys and values alike, in document order. `text` is
// the decoded string up to its first zero byte (a \u0000 escape ends it, as it does for
// the lookups). `quote` is the index in the answer of the string's closing quote.
// The text is only valid during the call.
using JsonStringHandler = std::function<void(std::string_view text, std::size_t quote)>;

// Feeds the answer to a tokenizer one byte at a time and hands every completed string to
// `onString`, clearing the tokenizer's text after each. Stops at the first rejected byte.
// Accepted, Rejected, Empty, NoTokenizer or OutOfMemory.
JsonResult JsonWalkStrings(const char* answer, std::ptrdiff_t length,
                               const JsonStringHandler& onString);

// As above; running out of memory throws std::bad_alloc (ThrowIfOutOfMemory).
inline JsonResult JsonWalkStrings(std::string_view answer, const JsonStringHandler& onString) {
    return ThrowIfOutOfMemory(
        JsonWalkStrings(answer.data(), static_cast<std::ptrdiff_t>(answer.size()), onString));
}

}  // namespace vendrel
