// A Hitbox identity for the encoder: sign-in with login name and password for an
// authentication token, the exchange of a request token from Hitbox's authorization step
// for an access token (proving the application with its token and hash), and the user name
// a token belongs to. Each is one exchange whose JSON answer is read by key.
#include <string>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "hitbox/api.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"

using namespace vendrel;

extern "C" {

VENDREL_API int VENDREL_CALL GetHitBoxAccessTokenByAccount(const char* login,
                                                           const char* password,
                                                           char* authToken,
                                                           unsigned int* authTokenSize) {
    return ReportedCall("GetHitBoxAccessTokenByAccount", [&]() -> int {
        if (!login || !password || !authToken || !authTokenSize) return ResultInvalidArgument;
        // The password travels in a JSON body, which the exchange does not take apart.
        report::Secret(password);
        const std::string body =
            Format("{\"login\":\"%s\",\"pass\":\"%s\",\"app\":\"desktop\"}",
                   JsonEscaped(login).c_str(), JsonEscaped(password).c_str());
        // The service takes this JSON body under the form content type.
        const Answer answer =
            Exchange(Request::Capped(HttpsUrl(Setting::HitboxApiHost, "/auth/token"),
                                     kTokenAnswerCap, body)
                         .Header("Content-Type: application/x-www-form-urlencoded"));
        if (const int failed = MapStatus(answer, {{200, ResultOk}}, ResultValueMissing)) {
            return hitbox::NoteRefusal(answer, failed);
        }
        if (answer.PastCap()) return ResultFailed;
        std::string token;
        if (JsonStringAfterKey(answer.body(), "authToken", token) != JsonResult::Found) {
            return ResultValueMissing;
        }
        report::Secret(token);
        return WriteNeededOnShortfall(token, authToken, authTokenSize);
    });
}

VENDREL_API int VENDREL_CALL GetHitBoxAccessToken(const char* requestToken, char* accessToken,
                                                  unsigned int* accessTokenSize) {
    return ReportedCall("GetHitBoxAccessToken", [&]() -> int {
        if (!requestToken || !accessToken || !accessTokenSize) return ResultInvalidArgument;
        report::Secret(requestToken);
        const std::string body =
            "request_token=" + UrlEscaped(requestToken) +
            "&app_token=" + UrlEscaped(GetSetting(Setting::HitboxAppToken)) +
            "&hash=" + UrlEscaped(GetSetting(Setting::HitboxAppHash));
        const Answer answer =
            Exchange(Request::Post(HttpsUrl(Setting::HitboxApiHost, "/oauth/exchange"), body));
        if (const int failed = MapStatus(
                answer, {{200, ResultOk}, {400, ResultUnauthorized}, {401, ResultUnauthorized}},
                ResultFailed)) {
            return hitbox::NoteRefusal(answer, failed);
        }
        std::string token;
        if (JsonStringAfterKey(answer.body(), "access_token", token) != JsonResult::Found) {
            return MissingOrTooSmall("", *accessTokenSize);
        }
        report::Secret(token);
        return WriteLengthOnSuccess(token, accessToken, accessTokenSize);
    });
}

VENDREL_API int VENDREL_CALL GetHitBoxUserName(const char* authToken, char* userName,
                                               unsigned int* userNameSize) {
    return ReportedCall("GetHitBoxUserName", [&]() -> int {
        if (!authToken || !userName || !userNameSize) return ResultInvalidArgument;
        // The token travels in the path, which the exchange does not take apart.
        report::Secret(authToken);
        if (const int refused = CheckPathArguments({{"authToken", authToken}})) return refused;
        const Answer answer = Exchange(Request::Get(
            HttpsUrl(Setting::HitboxApiHost, "/userfromtoken/" + UrlEscaped(authToken))));
        if (const int failed = MapStatus(answer, {{200, ResultOk}, {401, ResultUnauthorized}}, ResultFailed)) {
            return hitbox::NoteRefusal(answer, failed);
        }
        std::string name;
        // A token that names no user is refused like an unknown one.
        if (JsonStringAfterKey(answer.body(), "user_name", name) != JsonResult::Found) {
            return ResultUnauthorized;
        }
        return WriteLengthOnSuccess(name, userName, userNameSize);
    });
}

}  // extern "C"
