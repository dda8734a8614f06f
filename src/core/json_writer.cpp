#include "core/json_writer.hpp"

#include "core/text.hpp"

namespace vendrel {

std::string JsonString(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    out += JsonEscaped(value, '"');
    out += '"';
    return out;
}

void JsonArray::Next() {
    if (!items_.empty()) items_ += ',';
}

JsonArray& JsonArray::Add(std::string_view value) {
    Next();
    items_ += JsonString(value);
    return *this;
}

JsonArray& JsonArray::Add(const JsonObject& value) { return AddRaw(value.Text()); }
JsonArray& JsonArray::Add(const JsonArray& value) { return AddRaw(value.Text()); }
JsonArray& JsonArray::AddBool(bool value) { return AddRaw(value ? "true" : "false"); }
JsonArray& JsonArray::AddInteger(long long value) { return AddRaw(std::to_string(value)); }

JsonArray& JsonArray::AddRaw(std::string_view json) {
    Next();
    items_ += json;
    return *this;
}

void JsonObject::Key(std::string_view key) {
    if (!members_.empty()) members_ += ',';
    members_ += JsonString(key);
    members_ += ':';
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view value) {
    Key(key);
    members_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, const JsonObject& value) {
    return AddRaw(key, value.Text());
}
JsonObject& JsonObject::Add(std::string_view key, const JsonArray& value) {
    return AddRaw(key, value.Text());
}
JsonObject& JsonObject::AddBool(std::string_view key, bool value) {
    return AddRaw(key, value ? "true" : "false");
}
JsonObject& JsonObject::AddInteger(std::string_view key, long long value) {
    return AddRaw(key, std::to_string(value));
}
JsonObject& JsonObject::AddNull(std::string_view key) { return AddRaw(key, "null"); }

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
    Key(key);
    members_ += json;
    return *this;
}

}  // namespace vendrel
