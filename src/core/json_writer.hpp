#pragma once
// A small writer for the JSON bodies the library sends to today's services: RFC 8259
// objects and arrays with double-quoted keys and strings, every string escaped (quote,
// backslash, control bytes), UTF-8 bytes passed through untouched. Members keep the order
// they were added in. A string that is not well-formed UTF-8 (RFC 8259 texts are) is never
// written: adding one notes in the call report which member it was for and throws
// ArgumentRefused, which the export's frame gives back as ResultInvalidArgument.
//
//     std::string body = JsonObject().Add("title", title).Add("game_id", gameId).Text();
//     JsonObject().Add("snippet", JsonObject().Add("title", t)).AddBool("enabled", true);
#include <string>
#include <string_view>

namespace vendrel {

// Whether the bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF, no cut sequence).
bool IsUtf8(std::string_view text);

// A text that goes into a JSON body, checked before any request of a call is made: one that
// is not UTF-8 is refused as the writer would refuse it, the report naming `field`.
void RequireUtf8(std::string_view field, std::string_view text);

class JsonObject;

class JsonArray {
public:
    JsonArray& Add(std::string_view value);
    JsonArray& Add(const char* value) { return Add(std::string_view(value ? value : "")); }
    JsonArray& Add(const std::string& value) { return Add(std::string_view(value)); }
    JsonArray& Add(const JsonObject& value);
    JsonArray& Add(const JsonArray& value);
    JsonArray& AddBool(bool value);
    JsonArray& AddInteger(long long value);
    // A value that is already JSON text (a number or literal the caller formatted itself).
    JsonArray& AddRaw(std::string_view json);

    bool Empty() const { return items_.empty(); }
    // Refused (see above) when a string of the array was not UTF-8.
    std::string Text() const;

private:
    friend class JsonObject;
    void Next();
    std::string items_;
    bool notUtf8_ = false;  // a string added was not UTF-8 and was left out
};

class JsonObject {
public:
    JsonObject& Add(std::string_view key, std::string_view value);
    // Without these a string literal would pick the bool overload.
    JsonObject& Add(std::string_view key, const char* value) {
        return Add(key, std::string_view(value ? value : ""));
    }
    JsonObject& Add(std::string_view key, const std::string& value) {
        return Add(key, std::string_view(value));
    }
    JsonObject& Add(std::string_view key, const JsonObject& value);
    JsonObject& Add(std::string_view key, const JsonArray& value);
    JsonObject& AddBool(std::string_view key, bool value);
    JsonObject& AddInteger(std::string_view key, long long value);
    JsonObject& AddNull(std::string_view key);
    // A member whose value is already JSON text; the key is still escaped.
    JsonObject& AddRaw(std::string_view key, std::string_view json);

    bool Empty() const { return members_.empty(); }
    std::string Text() const { return "{" + members_ + "}"; }

private:
    void Key(std::string_view key);
    std::string members_;
};

// A JSON string literal: the value escaped and wrapped in double quotes.
std::string JsonString(std::string_view value);

}  // namespace vendrel
