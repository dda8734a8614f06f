#include "youtube/api.hpp"

#include "core/call_report.hpp"
#include "core/json_writer.hpp"
#include "core/text.hpp"
#include "parse/json_error.hpp"
#include "parse/json_extract.hpp"
#include "platform/utc_time.hpp"

namespace vendrel::youtube {

std::string ApiUrl(std::string_view pathAndQuery) {
    return HttpsUrl(Setting::GoogleApisHost, pathAndQuery);
}

namespace {

// Adds "Authorization: Bearer <token>" to the request (Exchange refuses a token holding a
// line break with -2 before anything is sent).
Request WithBearer(Request request, const char* accessToken) {
    request.Header(std::string("Authorization: Bearer ") + accessToken);
    return request;
}

}  // namespace

Request WithWriteHead(Request request, const char* accessToken) {
    request = WithBearer(std::move(request), accessToken);
    request.Header("Content-Type:  application/json");
    return request;
}

Answer ApiGet(const char* accessToken, std::string_view pathAndQuery) {
    return Exchange(WithBearer(Request::Get(ApiUrl(pathAndQuery)), accessToken));
}

int ApiStatusResult(const Answer& answer, int otherwise) {
    const int result = MapStatus(
        answer, {{200, ResultOk}, {401, ResultUnauthorized}, {403, ResultForbidden}}, otherwise);
    return NoteRefusal(answer, result);
}

ErrorAnswer ReadErrorAnswer(std::string_view body) {
    static const char* const kKeys[] = {"error", "error_description", "reason", "message"};
    std::string texts[4];
    JsonStringMembers(body, kKeys, texts, 4);
    return {std::move(texts[0]), std::move(texts[1]), std::move(texts[2]), std::move(texts[3])};
}

namespace {

int NoteRead(const ErrorAnswer& error, int result) {
    // An OAuth error names itself in a string "error"; an API error's "error" is an object.
    if (!error.error.empty()) {
        report::ServiceError(error.error, error.description);
    } else {
        report::ServiceError(error.reason, error.message);
    }
    return result;
}

}  // namespace

int NoteRefusal(const Answer& answer, int result) {
    if (result == ResultOk || !answer.Completed()) return result;
    return NoteRead(ReadErrorAnswer(answer.body()), result);
}

std::string FirstReason(std::string_view body) {
    std::string reason;
    JsonStringAfterKey(body, "reason", reason);
    return reason;
}

bool IsRateRefusal(const Answer& answer) {
    if (!answer.Completed()) return false;
    if (answer.status() == 429) return true;
    if (answer.status() != 403) return false;
    const std::string reason = FirstReason(answer.body());
    return reason == "quotaExceeded" || reason == "dailyLimitExceeded" ||
           reason == "rateLimitExceeded" || reason == "userRateLimitExceeded";
}

namespace {

int BadRequestResult(const ErrorAnswer& error, bool embedMessageRecognised) {
    const std::string& message = error.message;
    if (message == "Scheduled start time should be in the future") return ResultStartTimeRejected;
    if (embedMessageRecognised && message == "Embed setting was invalid") {
        return ResultEmbedSettingRejected;
    }
    if (message == "Scheduled end time should be after the scheduled start time") {
        return ResultEndTimeRejected;
    }
    if (error.reason == "invalid") return ResultValueRejected;
    return ResultFailed;
}

}  // namespace

int ApiStatusNamingRefusal(const Answer& answer, bool embedMessageRecognised) {
    if (answer.Completed() && answer.status() == 400) {
        const ErrorAnswer error = ReadErrorAnswer(answer.body());
        return NoteRead(error, BadRequestResult(error, embedMessageRecognised));
    }
    return ApiStatusResult(answer);
}

std::string Quoted(std::string_view value) { return JsonEscaped(value, '\''); }

std::string QuotedLineText(std::string_view text, int capacity) {
    std::size_t escaped = 0;
    std::size_t kept = 0;
    // One byte is set aside for the terminator. With capacity 5 and "ab", a line break, "cd", room
    // is 4: the break brings the count to 4, "c" no longer fits, and three characters are kept. A
    // capacity of 0 or less keeps nothing.
    const std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) - 1 : 0;
    for (; kept < text.size(); ++kept) {
        const char c = text[kept];
        const std::size_t width = (c == '\n' || c == '\r' || c == '\t') ? 2 : 1;
        if (escaped + width > room) break;
        escaped += width;
    }
    return Quoted(text.substr(0, kept));
}

bool FlagTrueNear(std::string_view body, std::size_t from) {
    constexpr std::string_view kTrue = "true";
    // A `from` of npos wraps to a limit of 9, so the loop never runs and the flag reads as false.
    for (std::size_t at = from; at < from + 10 && at + kTrue.size() <= body.size(); ++at) {
        if (body.compare(at, kTrue.size(), kTrue) == 0) return true;
    }
    return false;
}

std::string ScheduleTimeText(const std::tm& utc) {
    // tm counts years from 1900 and months from 0, hence the additions.
    return Format("%4d-%02d-%02dT%02d:%02d:%02d.000Z", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

namespace {
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
}  // namespace

Schedule OneYearFrom(std::time_t now) {
    // A time the system cannot express in UTC leaves the record zero.
    std::tm utc{};
    platform::UtcTime(now, utc);
    std::tm end = utc;
    end.tm_year += 1;
    // Month 1 is February: 29 February 2024 ends on 28 February 2025.
    if (end.tm_mon == 1 && end.tm_mday == 29 && !IsLeapYear(end.tm_year + 1900)) end.tm_mday = 28;
    return {ScheduleTimeText(utc), ScheduleTimeText(end)};
}

Schedule OneYearFromNow() { return OneYearFrom(std::time(nullptr)); }

}  // namespace vendrel::youtube
