#include "core/json_writer.hpp"

#include <string>

#include "core/call_frame.hpp"
#include "core/call_report.hpp"
#include "core/text.hpp"

namespace vendrel {

bool IsUtf8(std::string_view text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    while (at < end) {
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong form
            if (lead == 0xED) high = 0x9F;  // no surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // no overlong form
            if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
        } else {
            return false;
        }
        if (end - at < length || at[1] < low || at[1] > high) return false;
        for (int i = 2; i < length; ++i) {
            if (at[i] < 0x80 || at[i] > 0xBF) return false;
        }
        at += length;
    }
    return true;
}

namespace {

[[noreturn]] void RefuseText(std::string_view field) {
    report::Refusal("the text of \"" + std::string(field) + "\" is not valid UTF-8");
    throw ArgumentRefused();
}

}  // namespace

void RequireUtf8(std::string_view field, std::string_view text) {
    if (!IsUtf8(text)) RefuseText(field);
}

std::string JsonArray::Text() const {
    if (notUtf8_) RefuseText("a list element");
    return "[" + items_ + "]";
}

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
    // The object that takes the array names the member when it refuses it.
    if (!IsUtf8(value)) {
        notUtf8_ = true;
        return *this;
    }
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
    RequireUtf8(key, value);
    Key(key);
    members_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, const JsonObject& value) {
    return AddRaw(key, value.Text());
}
JsonObject& JsonObject::Add(std::string_view key, const JsonArray& value) {
    if (value.notUtf8_) RefuseText(key);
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
