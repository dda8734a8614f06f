#pragma once
// Values leaving the library through the fixed text fields of the host's records, and the
// several-values-at-once forms: a group of values that reaches the caller all together or
// not at all. Reading the answers stays with the services; these only place what was read.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "vendrel.h"

namespace vendrel {

// A value of n bytes fits a buffer or field of `capacity` bytes when n + 1 bytes are there.
template <class Size>
constexpr bool Fits(std::string_view value, Size capacity) {
    return static_cast<long long>(capacity) >= static_cast<long long>(value.size()) + 1;
}

// The text of a fixed field: up to its terminator, or the whole field when it has none.
inline std::string_view FieldText(const char* field, std::size_t fieldSize) {
    const void* zero = std::memchr(field, '\0', fieldSize);
    return {field, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field)
                        : fieldSize};
}

// Clears the field and copies the value in, cut so that the terminator fits.
inline void CopyCut(char* field, std::size_t fieldSize, std::string_view value) {
    std::memset(field, 0, fieldSize);
    // An empty view may hold no pointer at all, which memcpy must not be given.
    if (!value.empty()) std::memcpy(field, value.data(), std::min(value.size(), fieldSize - 1));
}

// CopyCut for a text: cut at the last whole UTF-8 character that fits with the terminator,
// so a long title never ends in half a character.
inline void CopyCutAtCharacter(char* field, std::size_t fieldSize, std::string_view value) {
    std::size_t kept = std::min(value.size(), fieldSize - 1);
    if (kept < value.size()) {
        // The first byte left out continues a character: that character goes too.
        while (kept > 0 && (static_cast<unsigned char>(value[kept]) & 0xC0) == 0x80) --kept;
    }
    CopyCut(field, fieldSize, value.substr(0, kept));
}

// Copies the value with its terminator when it fits the field; false, the field untouched,
// when it does not.
inline bool CopyWhole(char* field, std::size_t fieldSize, std::string_view value) {
    if (!Fits(value, fieldSize)) return false;
    std::memcpy(field, value.data(), value.size());
    field[value.size()] = '\0';
    return true;
}

template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}
template <std::size_t N>
void CopyCut(char (&field)[N], std::string_view value) {
    CopyCut(field, N, value);
}
template <std::size_t N>
void CopyCutAtCharacter(char (&field)[N], std::string_view value) {
    CopyCutAtCharacter(field, N, value);
}
template <std::size_t N>
bool CopyWhole(char (&field)[N], std::string_view value) {
    return CopyWhole(field, N, value);
}

// One value of a group bound for a caller's buffer and size: `text` is empty when the
// answer did not name the value, which `found` tells apart.
template <class Size>
struct OutValue {
    std::string_view text;
    bool found;
    char* out;
    Size* size;
};

// Whether every value of the group fits its buffer, a missing value counting as empty.
template <class Size, std::size_t N>
bool AllFit(const OutValue<Size> (&values)[N]) {
    return std::all_of(values, values + N,
                       [](const OutValue<Size>& v) { return Fits(v.text, *v.size); });
}
template <class Size, std::size_t N>
bool AllFound(const OutValue<Size> (&values)[N]) {
    return std::all_of(values, values + N, [](const OutValue<Size>& v) { return v.found; });
}
template <class Size, std::size_t N>
bool AnyFound(const OutValue<Size> (&values)[N]) {
    return std::any_of(values, values + N, [](const OutValue<Size>& v) { return v.found; });
}

// Copies every value of a group that AllFit has passed, each with its terminator; with
// `writeLengths` each size receives its value's length, else the sizes stay as they were.
template <class Size, std::size_t N>
int CopyAll(const OutValue<Size> (&values)[N], bool writeLengths) {
    for (const OutValue<Size>& v : values) {
        std::memcpy(v.out, v.text.data(), v.text.size());
        v.out[v.text.size()] = '\0';
        if (writeLengths) *v.size = static_cast<Size>(v.text.size());
    }
    return ResultOk;
}

// Writes every value's needed size (its length + 1) and copies none: -6.
template <class Size, std::size_t N>
int WriteAllNeeded(const OutValue<Size> (&values)[N]) {
    for (const OutValue<Size>& v : values) *v.size = static_cast<Size>(v.text.size() + 1);
    return ResultBufferTooSmall;
}

}  // namespace vendrel
