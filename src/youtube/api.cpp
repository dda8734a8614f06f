#include "youtube/live_api.hpp"

#include <algorithm>
#include <cstring>

#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"

namespace vendrel::youtube {

std::string ApiUrl(std::string_view pathAndQuery) {
    return HttpsUrl(Setting::GoogleApisHost, pathAndQuery);
}

Request WithWriteHead(Request request, const char* accessToken) {
    request = WithBearer(std::move(request), accessToken);
    request.Header("Content-Type:  application/json");
    return request;
}

int ApiStatusResult(const Answer& answer) {
    if (!answer) return answer.code();
    switch (answer.status()) {
        case 200: return ResultOk;
        case 401: return ResultUnauthorized;
        case 403: return ResultForbidden;
        default: return ResultFailed;
    }
}

std::string FirstReason(std::string_view body) {
    std::string reason;
    JsonStringAfterKey(body, "reason", reason);
    return reason;
}

int BadRequestMapping(std::string_view body, bool embedMessageRecognised) {
    std::string message;
    if (JsonStringAfterKey(body, "message", message) == kJsonFound) {
        if (message == "Scheduled start time should be in the future") return ResultStartTimeRejected;
        if (embedMessageRecognised && message == "Embed setting was invalid") {
            return ResultEmbedSettingRejected;
        }
        if (message == "Scheduled end time should be after the scheduled start time") {
            return ResultEndTimeRejected;
        }
    }
    if (FirstReason(body) == "invalid") return ResultValueRejected;
    return ResultFailed;
}

std::string Quoted(std::string_view value) { return JsonEscaped(value, '\''); }

std::string QuotedLineText(std::string_view text, int capacity) {
    std::size_t escaped = 0;
    std::size_t kept = 0;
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
    for (std::size_t at = from; at < from + 10 && at + kTrue.size() <= body.size(); ++at) {
        if (body.compare(at, kTrue.size(), kTrue) == 0) return true;
    }
    return false;
}

std::string ScheduleTimeText(const std::tm& utc) {
    return Format("%4d-%02d-%02dT%02d:%02d:%02d.000Z", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

namespace {
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
}  // namespace

Schedule OneYearFrom(std::time_t now) {
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    std::tm end = utc;
    end.tm_year += 1;
    if (end.tm_mon == 1 && end.tm_mday == 29 && !IsLeapYear(end.tm_year + 1900)) end.tm_mday = 28;
    return {ScheduleTimeText(utc), ScheduleTimeText(end)};
}

Schedule OneYearFromNow() { return OneYearFrom(std::time(nullptr)); }

}  // namespace vendrel::youtube
