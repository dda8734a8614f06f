#pragma once
// Small text routines shared by the services: in-place rewrites used before parsing or
// sending, and the escapers that put outside values safely into URLs and bodies.
#include <initializer_list>
#include <string>
#include <string_view>

namespace vendrel {

// Replaces every byte 0x80..0xFF among the first `length` bytes by a blank.
// -4 for a null buffer or a length of 0; a negative length changes nothing; else 0.
int BlankHighBytes(char* buffer, int length);

// Rewrites LF, CR and TAB as the two-character escapes \n, \r, \t, in place, keeping the
// longest whole prefix that leaves room for the terminator within `capacity` bytes and
// zero-filling the rest. -1 for a null text or a capacity below 1; else 0.
int EscapeLineBreaks(char* text, int capacity);

// Percent-encoding of everything outside RFC 3986's unreserved set (A-Z a-z 0-9 - . _ ~),
// for values placed into a URL path or query or a form body.
std::string UrlEscaped(std::string_view value);

// Whether a value can stand as one segment of a URL path: not exactly "." or ".." (libcurl
// squashes dot segments, so "/mediakey/..?authToken=..." would name another resource), and
// without "/", a backslash, "?" or "#" (which servers may read as a path's or a URL's punctuation
// however they are escaped).
bool IsPathSegment(std::string_view value);

// A caller's argument that goes into a URL path segment, by its name in the header.
struct PathArgument {
    const char* name;
    const char* value;  // null: not given (the export checks its pointers first)
};
// ResultOk when every value is a path segment; else ResultInvalidArgument, with the call
// report naming the first argument that is not (never its value). Called before any request.
int CheckPathArguments(std::initializer_list<PathArgument> arguments);

// The value a percent-encoded query or form value stands for: %XX as its byte, '+' as a
// blank; a '%' not followed by two hex digits stays as it is.
std::string UrlUnescaped(std::string_view value);

// %XX as its byte and every other character as it is, as libcurl decodes the user and the
// password of a URL ('+' stays a '+').
std::string PercentDecoded(std::string_view value);

// JSON string escaping for a body quoted with `quote` (' or "): backslash, the quote,
// LF, CR, TAB as two-character escapes, other control bytes as \u00XX; in a single-quoted
// body a single quote becomes \u0027.
std::string JsonEscaped(std::string_view value, char quote = '"');

// Base64 with padding (RFC 4648's alphabet), as HTTP Basic credentials carry a user and
// password.
std::string Base64(std::string_view bytes);

// The text with every backslash left out (addresses that arrive with their slashes escaped).
std::string WithoutBackslashes(std::string_view text);

// True when the text holds a carriage return or a line feed (refused in header values).
bool HasLineBreak(std::string_view value);

// A leading decimal integer, as atoi reads it: leading white space, an optional sign, then
// digits up to the first non-digit; 0 without digits. A number beyond int saturates at
// INT_MAX or INT_MIN instead of overflowing.
int LeadingInteger(const char* text);

// printf-style formatting into a growable string.
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace vendrel
