#pragma once
// The ways a text value leaves the library through a caller's buffer and size pointer.
// A value of n bytes fits when the capacity is at least n + 1; only a value that fits is
// copied, always with its terminating zero. Each function returns the result code.
#include <cstring>
#include <string_view>

#include "core/record_fields.hpp"
#include "vendrel.h"

namespace vendrel {

namespace detail {
inline void CopyWithZero(std::string_view value, char* out) {
    std::memcpy(out, value.data(), value.size());
    out[value.size()] = '\0';
}
}  // namespace detail

// Length on success: copy and write n; on shortfall -6 with buffer and size untouched.
template <class Size>
int WriteLengthOnSuccess(std::string_view value, char* out, Size* size) {
    if (!Fits(value, *size)) return ResultBufferTooSmall;
    detail::CopyWithZero(value, out);
    *size = static_cast<Size>(value.size());
    return ResultOk;
}

// Needed size on shortfall: copy with the size untouched; on shortfall write n + 1, -6.
template <class Size>
int WriteNeededOnShortfall(std::string_view value, char* out, Size* size) {
    if (!Fits(value, *size)) {
        *size = static_cast<Size>(value.size() + 1);
        return ResultBufferTooSmall;
    }
    detail::CopyWithZero(value, out);
    return ResultOk;
}

// Two values: both fit, copy both; else write each needed n + 1 and copy neither, -6.
template <class SizeA, class SizeB>
int WriteTwoValues(std::string_view a, char* outA, SizeA* sizeA, std::string_view b, char* outB,
                   SizeB* sizeB) {
    if (!Fits(a, *sizeA) || !Fits(b, *sizeB)) {
        *sizeA = static_cast<SizeA>(a.size() + 1);
        *sizeB = static_cast<SizeB>(b.size() + 1);
        return ResultBufferTooSmall;
    }
    detail::CopyWithZero(a, outA);
    detail::CopyWithZero(b, outB);
    return ResultOk;
}

// Length always: write n first, then copy when the capacity given on entry allows it.
template <class Size>
int WriteLengthAlways(std::string_view value, char* out, Size* size) {
    const Size capacity = *size;
    *size = static_cast<Size>(value.size());
    if (!Fits(value, capacity)) return ResultBufferTooSmall;
    detail::CopyWithZero(value, out);
    return ResultOk;
}

// Fixed capacity: the caller's capacity must reach `required`; the size is never written.
template <class Size>
int WriteFixedCapacity(std::string_view value, char* out, const Size* size, long long required) {
    if (static_cast<long long>(*size) < required) return ResultBufferTooSmall;
    detail::CopyWithZero(value, out);
    return ResultOk;
}

// Verdict: "true" (size 4) or "false" (size 5) with its terminating zero.
inline int WriteVerdict(bool verdict, char* out, int* size) {
    const std::string_view text = verdict ? "true" : "false";
    detail::CopyWithZero(text, out);
    *size = static_cast<int>(text.size());
    return ResultOk;
}

// A value that was looked for and not found, or found and too long for the caller:
// -6 when the capacity cannot hold the value (a missing value counts as empty), else -4.
template <class Size>
int MissingOrTooSmall(std::string_view valueOrEmpty, Size capacity) {
    return Fits(valueOrEmpty, capacity) ? ResultValueMissing : ResultBufferTooSmall;
}

}  // namespace vendrel
