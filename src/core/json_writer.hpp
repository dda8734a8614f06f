#pragma once
// A small writer for the JSON bodies the library sends to today's services: RFC 8259
// objects and arrays with double-quoted keys and strings, every string escaped (quote,
// backslash, control bytes), UTF-8 bytes passed through untouched. Members keep the order
// they were added in.
//
//     std::string body = JsonObject().Add("title", title).Add("game_id", gameId).Text();
//     JsonObject().Add("snippet", JsonObject().Add("title", t)).AddBool("enabled", true);
#include <string>
#include <string_view>

namespace vendrel {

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
    std::string Text() const { return "[" + items_ + "]"; }

private:
    void Next();
    std::string items_;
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
