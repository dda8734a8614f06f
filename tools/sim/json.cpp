/*
 * Parses, looks up and writes the simulator's JSON on top of nlohmann-json. Lenient parsing first
 * rewrites single-quoted strings as double-quoted ones and then goes through the strict parser,
 * which stays the judge of validity. Lookups hand out pointers into the caller's tree, and the PHP
 * style is the compact text with its slashes escaped.
 */
#include "sim/json.hpp"

namespace vendrel::sim {
namespace {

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
            // An unclosed string ends here; a trailing backslash also lands here, since its step
            // of two runs past the end.
            if (i >= text.size()) return std::nullopt;
            out.append(text.substr(start, i - start + 1));
        } else if (c == '\'') {
            out += '"';
            for (++i; i < text.size() && text[i] != '\''; ++i) {
                // JSON has no \' escape, so the backslash is dropped. 'it\'s "x"' comes out as
                // "it's \"x\"", with the bare double quotes escaped further down.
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

std::optional<Json> ParseJson(std::string_view text) {
    // With exceptions turned off, bad input yields a discarded value instead of a throw.
    Json tree = Json::parse(text.begin(), text.end(), nullptr, false);
    if (tree.is_discarded()) return std::nullopt;
    return tree;
}

std::optional<Json> ParseLenientJson(std::string_view text) {
    const std::optional<std::string> rewritten = DoubleQuoted(text);
    if (!rewritten) return std::nullopt;
    return ParseJson(*rewritten);
}

const Json* Member(const Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    // The pointer is good while the object lives unchanged. A member that holds JSON null gives a
    // non-null pointer, unlike an absent one.
    return found == object.end() ? nullptr : &*found;
}

const Json* Path(const Json& root, std::initializer_list<const char*> names) {
    // An empty list of names returns the root itself.
    const Json* at = &root;
    for (const char* name : names) {
        at = Member(*at, name);
        if (!at) return nullptr;
    }
    return at;
}

std::string Compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::ignore); }

std::string Indented(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::ignore) + "\n";
}

std::string PhpCompact(const Json& value) {
    // A slash stands only inside a string in JSON text, and "\/" is the same slash there.
    const std::string text = Compact(value);
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace vendrel::sim
