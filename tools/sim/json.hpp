#pragma once
// Just enough JSON for a fake service: quoting text into an answer, and reading a request
// body into a small tree, both through nlohmann-json (json.cpp). A parser apart from the
// library's own on purpose: the simulator checks what the library sends, so it must not
// share its faults.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendrel::sim {

// The text as a JSON string literal, quotes included: backslash, quote and the control
// bytes escaped; bytes from 0x80 up pass as they are (UTF-8 stays UTF-8).
std::string JsonQuoted(std::string_view text);

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a string's decoded text, or a number as written
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;  // in document order

    // The first member of that name of an object; null for anything else.
    const JsonValue* Member(std::string_view name) const;
    bool IsString() const { return kind == Kind::String; }
};

// The whole text as one JSON value (white space around it allowed), or nothing when it is
// not valid JSON. Escapes are resolved, \u surrogate pairs included, into UTF-8.
std::optional<JsonValue> ParseJson(std::string_view text);
// As ParseJson, also taking strings and names in single quotes (with \' inside them), as
// Google's APIs read request bodies.
std::optional<JsonValue> ParseLenientJson(std::string_view text);

}  // namespace vendrel::sim
