// The reason and message a JSON error answer names, for a failure a person reads: the
// string values of two members the caller names ("error" and "error_description" for an
// OAuth answer, "reason" and "message" for a Google API error).
#pragma once

#include <string>
#include <string_view>

namespace vendrel {

struct JsonErrorText {
    std::string reason;   // empty when the answer names none
    std::string message;  // empty when the answer names none
};

// Each text is the value of the first member named by its key whose value is a string; a
// member of that name holding an object, an array, a number or a word (Hitbox's
// `"error":true`, Google's `"error":{...}`) is passed over, and so is the key's name where
// it appears as a value. Like the lookups this knows no nesting: the first such member at
// any depth counts. Malformed JSON ends the reading where it breaks; what was read before
// still counts. A null key names nothing.
JsonErrorText JsonErrorMembers(std::string_view answer, const char* reasonKey,
                               const char* messageKey);

// The same reading for `count` keys at once, in one walk over the answer: values[i] receives
// the value of the first string member named keys[i] (left as it was when there is none).
void JsonStringMembers(std::string_view answer, const char* const* keys, std::string* values,
                       std::size_t count);

}  // namespace vendrel
