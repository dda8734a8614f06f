// Google's OAuth 2.0 for the YouTube account: the device-code request that starts the
// device flow, the exchange of a device code (or of an authorization code the user typed
// in) for an access and a refresh token, the refresh of an expired access token, a quick
// test whether a token is still good for YouTube, and the sign-out. The library keeps no
// token and no credential: the caller brings its client on every call and keeps what comes
// back. Where the faces differ, the call's SigninFace decides.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/signin_face.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

namespace {

// A number of the answer as a decimal integer (0 when it is not numeric); nothing when the
// key is missing.
std::optional<int> NumberAfterKey(std::string_view answer, const char* key) {
    std::string text;
    if (JsonIntegerAfterKey(answer, key, text) != JsonResult::Found) return std::nullopt;
    return LeadingInteger(text.c_str());
}

// A token of the answer into the caller's buffer, with its needed size on shortfall. A
// missing token counts as empty: -6 (needing 1) when the buffer has no room at all, else -4.
int WriteToken(std::string_view answer, const char* key, char* out, unsigned int* size) {
    std::string token;
    const bool found = JsonStringAfterKey(answer, key, token) == JsonResult::Found;
    if (found) report::Secret(token);
    if (!found && *size > 0) return ResultValueMissing;
    return WriteNeededOnShortfall(token, out, size);
}

// A sign-in answer: 200 goes on, anything else is a refusal the call's face reads.
int SignInStatusResult(const Answer& answer, SigninStep step) {
    if (!answer.Completed()) return answer.code();
    if (answer.status() == 200) return ResultOk;
    return NoteRefusal(answer, SigninFaceOfCall().refused(answer, step));
}

// Statuses at which the token endpoint names the state of a device-flow poll: Google
// answers a poll that is still waiting with 428 and one that comes too fast with 403, and
// some deployments use 400, 401 or 200 for the same error texts.
constexpr long kPollStatuses[] = {200, 400, 401, 403, 428};

// The result of a token answer that carries an "error": 1 while the user has not finished,
// 2 when polled too often, -4 for any other error at 200. Nothing when the answer has no
// error text, or an unknown one at a failure status (the status decides then).
std::optional<int> PollVerdict(const Answer& answer) {
    if (!answer.Completed()) return std::nullopt;
    const long status = answer.status();
    if (std::find(std::begin(kPollStatuses), std::end(kPollStatuses), status) ==
        std::end(kPollStatuses)) {
        return std::nullopt;
    }
    std::string error;
    if (JsonStringAfterKey(answer.body(), "error", error) != JsonResult::Found) return std::nullopt;
    if (error == "authorization_pending") return ResultPending;
    if (error == "slow_down") return ResultSlowDown;
    if (status == 200) return ResultValueMissing;
    return std::nullopt;
}

int RequestDeviceCode(const char* clientId, const std::string& scopes, YoutubeDeviceCode* device) {
    const Answer answer = Exchange(
        Request::Post(SigninFaceOfCall().deviceCodeUrl(),
                      Format("client_id=%s&scope=%s", UrlEscaped(clientId).c_str(),
                             scopes.c_str()))
            .Header("Content-Type:  application/x-www-form-urlencoded"));
    if (const int failed = SignInStatusResult(answer, SigninStep::DeviceCode)) return failed;
    // Each value with its terminator; a missing one or one too long for its field gives -4.
    // Read in order: a field copied before a failing one stays in the record.
    const KeyedField fields[] = {
        Keyed("device_code", device->deviceCode),
        Keyed("user_code", device->userCode),
        Keyed("verification_url", device->verificationUrl),
    };
    std::string value;
    for (const KeyedField& f : fields) {
        if (JsonStringAfterKey(answer.body(), f.key, value) != JsonResult::Found ||
            !CopyWhole(f.field, f.size, value)) {
            return ResultValueMissing;
        }
        // The two codes of the flow are the user's and the client's to see, not the report's.
        if (f.field != device->verificationUrl) report::Secret(value);
    }
    device->expiresIn = NumberAfterKey(answer.body(), "expires_in").value_or(0);
    device->interval = NumberAfterKey(answer.body(), "interval").value_or(0);
    return ResultOk;
}

// Every token request posts a form to the token endpoint; the form content type is the
// transfer's default for a POST body.
Answer PostToTokenEndpoint(const std::string& form) {
    return Exchange(Request::Post(SigninFaceOfCall().tokenUrl(), form));
}

bool IsDeviceGrant(const YoutubeOauth2Client& client) {
    return client.flowKind == 0 || client.flowKind == 4;
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL SendYoutubeOauth2Request(const char* clientId,
                                                      YoutubeDeviceCode* device) {
    return ReportedCall("SendYoutubeOauth2Request", [&]() -> int {
        if (!clientId || !device) return ResultInvalidArgument;
        // The scope identifiers live under the API host, separated by single blanks.
        return RequestDeviceCode(clientId,
                                 ApiUrl("/auth/youtube") + " " + ApiUrl("/auth/userinfo.email") +
                                     " " + ApiUrl("/auth/userinfo.profile"),
                                 device);
    });
}

VENDREL_API int VENDREL_CALL SendYoutubeUploadOauth2Request(const char* clientId,
                                                            YoutubeDeviceCode* device) {
    return ReportedCall("SendYoutubeUploadOauth2Request", [&]() -> int {
        if (!clientId || !device) return ResultInvalidArgument;
        return RequestDeviceCode(clientId, ApiUrl("/auth/youtube"), device);
    });
}

VENDREL_API int VENDREL_CALL GetYoutubeAccessToken(const YoutubeOauth2Client* client,
                                                   const char* code, char* accessToken,
                                                   unsigned int* accessTokenSize,
                                                   int* expiresIn, char* refreshToken,
                                                   unsigned int* refreshTokenSize) {
    return ReportedCall("GetYoutubeAccessToken", [&]() -> int {
        if (!client || !code || !accessToken || !accessTokenSize || !expiresIn || !refreshToken ||
            !refreshTokenSize) {
            return ResultInvalidArgument;
        }
        report::Secret(FieldText(client->clientSecret));
        report::Secret(code);
        const SigninFace& face = SigninFaceOfCall();
        if (!IsDeviceGrant(*client)) {
            if (const int refused = face.authorizationCodeGrant()) return refused;
        }
        if (const int room = face.pollRoom(accessTokenSize, refreshTokenSize)) return room;
        const std::string id = UrlEscaped(FieldText(client->clientId));
        const std::string secret = UrlEscaped(FieldText(client->clientSecret));
        const std::string escapedCode = UrlEscaped(code);
        const std::string form =
            IsDeviceGrant(*client)
                ? face.deviceGrantForm(id, secret, escapedCode)
                : Format("code=%s&client_id=%s&client_secret=%s"
                         "&redirect_uri=urn:ietf:wg:oauth:2.0:oob&grant_type=authorization_code",
                         escapedCode.c_str(), id.c_str(), secret.c_str());
        const Answer answer = PostToTokenEndpoint(form);
        if (const std::optional<int> polled = PollVerdict(answer)) {
            return NoteRefusal(answer, *polled);
        }
        if (const int failed = SignInStatusResult(answer, SigninStep::Poll)) return failed;
        const int access = WriteToken(answer.body(), "access_token", accessToken, accessTokenSize);
        if (access != ResultOk) return access;
        const int refresh =
            WriteToken(answer.body(), "refresh_token", refreshToken, refreshTokenSize);
        if (refresh != ResultOk) return refresh;
        *expiresIn = NumberAfterKey(answer.body(), "expires_in").value_or(0);
        return ResultOk;
    });
}

VENDREL_API int VENDREL_CALL RefreshYoutubeAccessToken(const YoutubeOauth2Client* client,
                                                       const char* refreshToken,
                                                       char* accessToken,
                                                       unsigned int* accessTokenSize,
                                                       int* expiresIn) {
    return ReportedCall("RefreshYoutubeAccessToken", [&]() -> int {
        if (!client || !refreshToken || !accessToken || !accessTokenSize || !expiresIn) {
            return ResultInvalidArgument;
        }
        report::Secret(FieldText(client->clientSecret));
        report::Secret(refreshToken);
        const Answer answer = PostToTokenEndpoint(
            Format("client_id=%s&client_secret=%s&refresh_token=%s&grant_type=refresh_token",
                   UrlEscaped(FieldText(client->clientId)).c_str(),
                   UrlEscaped(FieldText(client->clientSecret)).c_str(),
                   UrlEscaped(refreshToken).c_str()));
        if (const int failed = SignInStatusResult(answer, SigninStep::Refresh)) return failed;
        const int access = WriteToken(answer.body(), "access_token", accessToken, accessTokenSize);
        if (access != ResultOk) return access;
        // A refresh answer without a lifetime leaves the caller's one as it was.
        if (const auto seconds = NumberAfterKey(answer.body(), "expires_in")) *expiresIn = *seconds;
        return ResultOk;
    });
}

VENDREL_API int VENDREL_CALL CheckYoutubeAccessTokenValid(const YoutubeOauth2Client* client,
                                                          const char* accessToken, int* valid) {
    return ReportedCall("CheckYoutubeAccessTokenValid", [&]() -> int {
        if (!client || !accessToken || !valid) return ResultInvalidArgument;
        report::Secret(accessToken);
        return SigninFaceOfCall().checkToken(accessToken, valid);
    });
}

VENDREL_API int VENDREL_CALL RevokeYoutubeToken(const char* token) {
    return ReportedCall("RevokeYoutubeToken", [&]() -> int {
        if (!token || !*token) return ResultInvalidArgument;
        report::Secret(token);
        return SigninFaceOfCall().revoke(token);
    });
}

}  // extern "C"
