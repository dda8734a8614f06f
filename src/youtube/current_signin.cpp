// Google sign-in as Google documents it today: the device flow's endpoints under
// GoogleOAuthHost, the device code named "device_code" with the registered grant type, no
// out-of-band authorization code (blocked for every client), the token check at the token
// information endpoint (no YouTube quota), and the revocation endpoint.
//   https://developers.google.com/identity/protocols/oauth2/limited-input-device
//   https://developers.google.com/identity/protocols/oauth2 (token size, tokeninfo)
#include <string>
#include <string_view>

#include "core/call_report.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/signin_face.hpp"

namespace vendrel::youtube {
namespace {

// The grant type of the documented device flow (RFC 8628).
constexpr const char* kDeviceGrantType = "urn:ietf:params:oauth:grant-type:device_code";

constexpr const char* kOutOfBandBlocked =
    "Google blocks the authorization code grant with the out-of-band redirect "
    "(urn:ietf:wg:oauth:2.0:oob) for every client since 31 January 2023; use the device "
    "grant (flowKind 0)";

constexpr const char* kFormContentType = "Content-Type: application/x-www-form-urlencoded";

std::string DeviceCodeUrl() { return HttpsUrl(Setting::GoogleOAuthHost, "/device/code"); }

std::string TokenUrl() { return HttpsUrl(Setting::GoogleOAuthHost, "/token"); }

std::string DeviceGrantForm(const std::string& id, const std::string& secret,
                            const std::string& escapedCode) {
    return Format("client_id=%s&client_secret=%s&device_code=%s&grant_type=%s", id.c_str(),
                  secret.c_str(), escapedCode.c_str(), kDeviceGrantType);
}

// Asking would only spend the user's code.
int AuthorizationCodeGrant() {
    report::Step("authorization code grant");
    report::Refusal(kOutOfBandBlocked);
    return ResultInvalidArgument;
}

// A poll that Google ends for good (the user said no, the code expired or was used up)
// asks the user to sign in again, as Twitch's does; a refresh token Google no longer
// takes is a refused credential.
int Refused(const Answer& answer, SigninStep step) {
    if (IsRateRefusal(answer)) return ResultRateLimited;
    std::string error;
    JsonStringAfterKey(answer.body(), "error", error);
    if (step == SigninStep::Poll &&
        (error == "access_denied" || error == "expired_token" || error == "invalid_grant")) {
        return ResultValueMissing;
    }
    if (step == SigninStep::Refresh && error == "invalid_grant") return ResultUnauthorized;
    return ResultFailed;
}

// The poll hands out the tokens once: a buffer that cannot hold the longest token Google
// issues would lose the sign-in.
int PollRoom(unsigned int* accessTokenSize, unsigned int* refreshTokenSize) {
    bool tooSmall = false;
    if (*accessTokenSize < VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY) {
        *accessTokenSize = VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY;
        tooSmall = true;
    }
    if (*refreshTokenSize < VENDREL_GOOGLE_REFRESH_TOKEN_CAPACITY) {
        *refreshTokenSize = VENDREL_GOOGLE_REFRESH_TOKEN_CAPACITY;
        tooSmall = true;
    }
    if (!tooSmall) return ResultOk;
    report::Step("token capacity");
    report::Refusal("the token buffers must hold the longest tokens Google issues (see "
                    "VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY and VENDREL_GOOGLE_REFRESH_TOKEN_CAPACITY)");
    return ResultBufferTooSmall;
}

// Whether a blank-separated scope list holds a scope that manages the account's YouTube
// channel.
bool GrantsYoutube(std::string_view scopes) {
    const std::string full = ApiUrl("/auth/youtube");
    const std::string forceSsl = ApiUrl("/auth/youtube.force-ssl");
    std::size_t at = 0;
    while (at <= scopes.size()) {
        const std::size_t end = std::min(scopes.find(' ', at), scopes.size());
        const std::string_view scope = scopes.substr(at, end - at);
        if (scope == full || scope == forceSsl) return true;
        at = end + 1;
    }
    return false;
}

// A token endpoint's refusal of the token itself: Google answers an unknown, expired or
// revoked token with 400 "invalid_token".
int TokenRefused(const Answer& answer) {
    int result = ResultFailed;
    if (IsRateRefusal(answer)) {
        result = ResultRateLimited;
    } else if (answer.status() == 400 || answer.status() == 401) {
        result = ResultUnauthorized;
    }
    return NoteRefusal(answer, result);
}

// The token goes in the form body, never in the URL, where proxies and server logs keep it.
int CheckToken(const char* accessToken, int* valid) {
    const Answer answer =
        Exchange(Request::Post(HttpsUrl(Setting::GoogleOAuthHost, "/tokeninfo"),
                               "access_token=" + UrlEscaped(accessToken))
                     .Header(kFormContentType));
    if (!answer.Completed()) return answer.code();
    *valid = 0;
    if (answer.status() == 200) {
        std::string scopes;
        if (JsonStringAfterKey(answer.body(), "scope", scopes) != JsonResult::Found) {
            return ResultValueMissing;
        }
        if (!GrantsYoutube(scopes)) {
            report::Refusal("the token was not granted a YouTube scope; sign in with "
                            "SendYoutubeOauth2Request or SendYoutubeUploadOauth2Request");
            return ResultForbidden;
        }
        *valid = 1;
        return ResultOk;
    }
    return TokenRefused(answer);
}

int Revoke(const char* token) {
    const Answer answer = Exchange(Request::Post(HttpsUrl(Setting::GoogleOAuthHost, "/revoke"),
                                                 "token=" + UrlEscaped(token))
                                       .Header(kFormContentType));
    if (!answer.Completed()) return answer.code();
    if (answer.status() == 200) return ResultOk;
    return TokenRefused(answer);
}

}  // namespace

const SigninFace kCurrentSignin = {DeviceCodeUrl, TokenUrl, DeviceGrantForm, AuthorizationCodeGrant,
                                   Refused,       PollRoom, CheckToken,      Revoke};

}  // namespace vendrel::youtube
