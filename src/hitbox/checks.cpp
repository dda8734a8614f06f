// Two yes/no questions to Hitbox: is this token still valid, is this user a broadcaster.
// The answers are not parsed: fixed fragments of their text decide the verdict.
#include <optional>
#include <string_view>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "hitbox/api.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

constexpr std::string_view kTokenValid = "\"success\":true,\"error\":false,";
constexpr std::string_view kTokenInvalid = "\"success\":false,\"error\":true,";
constexpr std::string_view kNotBroadcaster = "\"user_is_broadcaster\":false";
constexpr std::string_view kBroadcaster = "\"user_is_broadcaster\":true";

struct Fragment {
    std::string_view text;
    bool verdict;
};

// Asks the question and tests the fragments in the order given; the first present one wins.
int AskHitbox(const std::string& url, const Fragment (&fragments)[2], char* verdict,
              int* verdictSize) {
    const Answer answer = Exchange(Request::Get(url));
    if (const int failed = MapStatus(answer, {{200, ResultOk}, {401, ResultUnauthorized}}, ResultFailed)) {
        return hitbox::NoteRefusal(answer, failed);
    }
    for (const Fragment& fragment : fragments) {
        if (answer.Contains(fragment.text)) return WriteVerdict(fragment.verdict, verdict, verdictSize);
    }
    return ResultFailed;
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetHITBOXCheckAccessToken(const char* token, char* verdict,
                                                       int* verdictSize) {
    return ReportedCall("GetHITBOXCheckAccessToken", [&]() -> int {
        if (!token || !verdict || !verdictSize) return ResultInvalidArgument;
        report::Secret(token);
        static const Fragment kOrder[2] = {{kTokenValid, true}, {kTokenInvalid, false}};
        return AskHitbox(
            HttpsUrl(Setting::HitboxApiHost, "/auth/valid/desktop?token=" + UrlEscaped(token)),
            kOrder, verdict, verdictSize);
    });
}

VENDREL_API int VENDREL_CALL GetHITBOXCheckUserAccess(const char* userName, char* verdict,
                                                      int* verdictSize) {
    return ReportedCall("GetHITBOXCheckUserAccess", [&]() -> int {
        if (!userName || !verdict || !verdictSize) return ResultInvalidArgument;
        if (const int refused = CheckPathArguments({{"userName", userName}})) return refused;
        static const Fragment kOrder[2] = {{kNotBroadcaster, false}, {kBroadcaster, true}};
        return AskHitbox(HttpsUrl(Setting::HitboxApiHost, "/user/" + UrlEscaped(userName)),
                         kOrder, verdict, verdictSize);
    });
}

}  // extern "C"
