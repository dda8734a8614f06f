#pragma once
// The simulator reads and writes JSON through nlohmann-json, a parser apart from the
// library's own on purpose: the simulator checks what the library sends, so it must not
// share its faults. Members keep the order they are written in (ordered_json): the library
// reads some answers as a sequence of keys, and the real services write theirs in a fixed
// order.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vendrel::sim {

using Json = nlohmann::ordered_json;

// The whole text as one JSON value (white space around it allowed), or nothing when it is
// not valid JSON.
std::optional<Json> ParseJson(std::string_view text);
// As ParseJson, also taking strings and names in single quotes (with \' inside them), as
// Google's APIs read request bodies.
std::optional<Json> ParseLenientJson(std::string_view text);

// The member of that name of an object; null when absent or for anything but an object.
const Json* Member(const Json& object, std::string_view name);
// The member at the end of a path of names ({"snippet", "title"}), or null.
const Json* Path(const Json& root, std::initializer_list<const char*> names);

// An answer's text. Bytes that are not UTF-8 are left out rather than sent as broken text.
// Compact: no white space, as Twitch writes its answers.
std::string Compact(const Json& value);
// Two spaces a level and a closing newline, as Google's hosts write theirs.
std::string Indented(const Json& value);
// Compact with every slash escaped ("rtmp:\/\/host\/app"), as PHP's json_encode writes:
// Hitbox and the UStream gateway answer so.
std::string PhpCompact(const Json& value);

}  // namespace vendrel::sim
