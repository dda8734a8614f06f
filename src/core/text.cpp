#include "core/text.hpp"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/call_report.hpp"
#include "vendrel.h"

namespace vendrel {

bool IsPathSegment(std::string_view value) {
    if (value == "." || value == "..") return false;
    return value.find_first_of("/\\?#") == std::string_view::npos;
}

int CheckPathArguments(std::initializer_list<PathArgument> arguments) {
    for (const PathArgument& argument : arguments) {
        if (!argument.value || IsPathSegment(argument.value)) continue;
        report::Refusal(std::string(argument.name) +
                        " goes into the request's path: it may not be \".\" or \"..\" nor hold "
                        "\"/\", \"\\\", \"?\" or \"#\"");
        return ResultInvalidArgument;
    }
    return ResultOk;
}

int BlankHighBytes(char* buffer, int length) {
    if (!buffer || length == 0) return ResultValueMissing;
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(buffer[i]) & 0x80) buffer[i] = ' ';
    }
    return ResultOk;
}

int EscapeLineBreaks(char* text, int capacity) {
    if (!text || capacity <= 0) return ResultFailed;
    const std::size_t length = std::strlen(text);
    std::vector<char> work;
    try {
        work.assign(static_cast<std::size_t>(capacity), '\0');
    } catch (const std::bad_alloc&) {
        return ResultFailed;
    }
    // Room for the output is capacity - 1 bytes: the last byte stays the terminator.
    const std::size_t room = static_cast<std::size_t>(capacity) - 1;
    std::size_t out = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char escape = 0;
        switch (text[i]) {
            case '\n': escape = 'n'; break;
            case '\r': escape = 'r'; break;
            case '\t': escape = 't'; break;
            default: break;
        }
        const std::size_t width = escape ? 2 : 1;
        if (out + width > room) break;
        if (escape) {
            work[out++] = '\\';
            work[out++] = escape;
        } else {
            work[out++] = text[i];
        }
    }
    std::memcpy(text, work.data(), work.size());
    return ResultOk;
}

std::string UrlEscaped(std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

namespace {
std::string Decoded(std::string_view value, bool plusIsBlank) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const int high = c == '%' && i + 2 < value.size() ? HexValue(value[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(value[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += plusIsBlank && c == '+' ? ' ' : c;
        }
    }
    return out;
}
}  // namespace

std::string UrlUnescaped(std::string_view value) { return Decoded(value, true); }

std::string PercentDecoded(std::string_view value) { return Decoded(value, false); }

std::string JsonEscaped(std::string_view value, char quote) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (c == static_cast<unsigned char>(quote)) {
            out += quote == '\'' ? "\\u0027" : "\\\"";
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        unsigned long group = static_cast<unsigned long>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left > 1) group |= static_cast<unsigned long>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
        out += left > 2 ? kDigits[group & 63] : '=';
    }
    return out;
}

std::string WithoutBackslashes(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (char c : text) {
        if (c != '\\') plain += c;
    }
    return plain;
}

bool HasLineBreak(std::string_view value) {
    // Two memchr scans: find_first_of searches the two-character set once for every byte.
    return !value.empty() && (std::memchr(value.data(), '\n', value.size()) != nullptr ||
                              std::memchr(value.data(), '\r', value.size()) != nullptr);
}

int LeadingInteger(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = std::min(magnitude * 10 + (*p - '0'), limit);
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (length > 0) {
        out.resize(static_cast<std::size_t>(length));
        std::vsnprintf(&out[0], out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

}  // namespace vendrel
