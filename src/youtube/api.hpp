#pragma once
// What every request to the YouTube Data API and Google's user info shares: the API's
// address, the request heads (the caller's access token as a bearer credential, and the
// JSON content type of a write), the status mappings, the way outside values enter the
// single-quoted JSON bodies, and the schedule texts.
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "core/exchange.hpp"
#include "core/record_fields.hpp"
#include "vendrel.h"

namespace vendrel::youtube {

// "https://" + GoogleApisHost + path.
std::string ApiUrl(std::string_view pathAndQuery);

// A write: the bearer line, then "Content-Type:  application/json" (two blanks, as the
// service has always been sent it).
Request WithWriteHead(Request request, const char* accessToken);

// A read of the API: a GET with the bearer line.
Answer ApiGet(const char* accessToken, std::string_view pathAndQuery);

// The usual mapping: a failed exchange gives its code, 200 gives 0, 401 -5, 403 -8,
// any other status `otherwise` (-1 unless told).
int ApiStatusResult(const Answer& answer, int otherwise = ResultFailed);

// The usual mapping, where a 400 answer names what the service refused: the first
// "message" decides when it is one the service uses for a refused schedule (or, when
// asked for, the refused embed setting), else a first "reason" of "invalid" gives -15,
// else -1.
int ApiStatusNamingRefusal(const Answer& answer, bool embedMessageRecognised);

// What an error answer names, read in one walk over it: an OAuth error's string "error"
// and its "error_description", an API error's first "reason" (error.errors[0].reason) and
// first "message".
struct ErrorAnswer {
    std::string error;
    std::string description;
    std::string reason;
    std::string message;
};
ErrorAnswer ReadErrorAnswer(std::string_view body);

// Notes in the call report why Google refused, when `result` is a failure and an answer
// came: an OAuth error and its description, else an API error's first reason and its
// message. Returns `result`.
int NoteRefusal(const Answer& answer, int result);

// The first "reason" of an answer, empty when there is none.
std::string FirstReason(std::string_view body);

// Whether Google refused the request for its rate or its quota, which a host retries later
// (ResultRateLimited): HTTP 429, or a 403 whose first reason is YouTube's daily quota spent
// ("quotaExceeded", "dailyLimitExceeded") or too many requests in a short time
// ("rateLimitExceeded", "userRateLimitExceeded"); developers.google.com/youtube/v3/docs/errors.
// The report's serviceReason tells which.
bool IsRateRefusal(const Answer& answer);

// An outside value as it goes between single quotes in a JSON body.
std::string Quoted(std::string_view value);

// A title or description as it goes into a body: its line breaks and tabs written as the
// two-character escapes, kept to the longest prefix whose escaped form leaves room for a
// terminator in `capacity` bytes (as EscapeLineBreaks keeps it), and JSON-escaped for the
// single-quoted body. The caller's record is not touched.
std::string QuotedLineText(std::string_view value, int capacity);

// Where a string of an answer goes: the key it follows and the record's field it fills.
struct KeyedField {
    const char* key;
    char* field;
    std::size_t size;
};
template <std::size_t N>
KeyedField Keyed(const char* key, char (&field)[N]) {
    return {key, field, N};
}

// A flag as a JSON word.
inline const char* Flag(int value) { return value ? "true" : "false"; }

// True when the four characters "true" start within the ten positions from `from` (the
// closing quote of a flag's key), without reading past the end of the body.
bool FlagTrueNear(std::string_view body, std::size_t from);

// A scheduled time as the service takes it: "YYYY-MM-DDThh:mm:ss.000Z", always UTC.
struct Schedule {
    std::string start;
    std::string end;
};
std::string ScheduleTimeText(const std::tm& utc);
// From `now` for one year: the end has the year increased by one, and 29 February
// becomes 28 February in a year that has none.
Schedule OneYearFrom(std::time_t now);
Schedule OneYearFromNow();

}  // namespace vendrel::youtube
