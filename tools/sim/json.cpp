// The simulator reads and writes JSON through nlohmann-json, a parser apart from the
// library's own: the simulator checks what the library sends, so it must not share its
// faults. The tree handed to the services is the small JsonValue.
#include "sim/json.hpp"

#include <nlohmann/json.hpp>

namespace vendrel::sim {
namespace {

using nlohmann::ordered_json;

JsonValue FromTree(const ordered_json& node) {
    JsonValue value;
    switch (node.type()) {
        case ordered_json::value_t::null:
        case ordered_json::value_t::discarded:
            break;
        case ordered_json::value_t::boolean:
            value.kind = JsonValue::Kind::Boolean;
            value.boolean = node.get<bool>();
            break;
        case ordered_json::value_t::number_integer:
        case ordered_json::value_t::number_unsigned:
        case ordered_json::value_t::number_float:
            value.kind = JsonValue::Kind::Number;
            value.text = node.dump();
            break;
        case ordered_json::value_t::string:
            value.kind = JsonValue::Kind::String;
            value.text = node.get<std::string>();
            break;
        case ordered_json::value_t::array:
            value.kind = JsonValue::Kind::Array;
            for (const ordered_json& item : node) value.items.push_back(FromTree(item));
            break;
        case ordered_json::value_t::object:
            value.kind = JsonValue::Kind::Object;
            for (const auto& member : node.items()) value.members.emplace_back(member.key(), FromTree(member.value()));
            break;
        case ordered_json::value_t::binary:
            break;
    }
    return value;
}

// Google's APIs take strings and names in single quotes ('it\'s' inside them): such a
// string becomes the same string in double quotes, everything else stays as written.
std::optional<std::string> DoubleQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {  // a double-quoted string passes whole
            const std::size_t start = i++;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            if (i >= text.size()) return std::nullopt;
            out.append(text.substr(start, i - start + 1));
        } else if (c == '\'') {
            out += '"';
            for (++i; i < text.size() && text[i] != '\''; ++i) {
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\'') {
                    out += '\'';
                    ++i;
                } else if (text[i] == '\\' && i + 1 < text.size()) {
                    out += text[i];
                    out += text[++i];
                } else {
                    if (text[i] == '"') out += '\\';
                    out += text[i];
                }
            }
            if (i >= text.size()) return std::nullopt;
            out += '"';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string JsonQuoted(std::string_view text) {
    // Bytes that are not UTF-8 are left out rather than sent as broken text.
    return ordered_json(std::string(text)).dump(-1, ' ', false, ordered_json::error_handler_t::ignore);
}

const JsonValue* JsonValue::Member(std::string_view name) const {
    if (kind != Kind::Object) return nullptr;
    for (const auto& member : members) {
        if (member.first == name) return &member.second;
    }
    return nullptr;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
    const ordered_json tree = ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (tree.is_discarded()) return std::nullopt;
    return FromTree(tree);
}

std::optional<JsonValue> ParseLenientJson(std::string_view text) {
    const std::optional<std::string> rewritten = DoubleQuoted(text);
    if (!rewritten) return std::nullopt;
    return ParseJson(*rewritten);
}

}  // namespace vendrel::sim
