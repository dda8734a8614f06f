// Twitch's device code grant: the device code, the token poll, the refresh, the token
// validation and the revocation, at the TwitchIdHost setting. The library keeps no token: the
// host brings its client ID on every call and keeps what comes back.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "twitch/api.hpp"
#include "twitch/face.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

// What the Twitch calls of this library need: the stream key, and the title and game.
constexpr const char kDefaultScopes[] = "channel:read:stream_key channel:manage:broadcast";
constexpr const char kDeviceGrant[] = "urn:ietf:params:oauth:grant-type:device_code";

using twitch::Form;
using twitch::PostToId;

const char* ScopesOrDefault(const char* scopes) { return *scopes ? scopes : kDefaultScopes; }

std::optional<std::string> StringAfterKey(const Answer& answer, const char* key) {
    std::string text;
    if (JsonStringAfterKey(answer.body(), key, text) != JsonResult::Found) return std::nullopt;
    return text;
}

// A number of the answer; 0 when it names none.
int NumberAfterKey(const Answer& answer, const char* key) {
    std::string text;
    if (JsonIntegerAfterKey(answer.body(), key, text) != JsonResult::Found) return 0;
    return LeadingInteger(text.c_str());
}

// The word in which Twitch's identity service says why it refused: its error answers carry
// it as "message" ({"status":400,"message":"authorization_pending"}); an answer in the
// standard OAuth form carries it as "error".
std::string RefusalWord(const Answer& answer) {
    if (auto message = StringAfterKey(answer, "message")) return *message;
    return StringAfterKey(answer, "error").value_or("");
}

// The result of a token poll that did not give the tokens: 1 while the user has not
// approved, 2 when polled too often (also Twitch's rate limit, 429, which asks the same),
// -4 for a device code the service refuses at 400 (expired, denied, unknown), -1 else.
int PollVerdict(const Answer& answer) {
    const long status = answer.status();
    if (status == 429) return ResultSlowDown;
    if (status != 400 && status != 401 && status != 403) return ResultFailed;
    const std::string word = RefusalWord(answer);
    if (word == "authorization_pending") return ResultPending;
    if (word == "slow_down") return ResultSlowDown;
    return status == 400 ? ResultValueMissing : ResultFailed;
}

// Both tokens of an answer, or neither: -4 when one is missing, -6 with both needed sizes
// when one does not fit.
int WriteTokens(const Answer& answer, char* accessToken, unsigned int* accessTokenSize,
                char* refreshToken, unsigned int* refreshTokenSize, int* expiresIn) {
    const auto access = StringAfterKey(answer, "access_token");
    const auto refresh = StringAfterKey(answer, "refresh_token");
    if (access) report::Secret(*access);
    if (refresh) report::Secret(*refresh);
    if (!access || !refresh) return ResultValueMissing;
    if (const int written = WriteTwoValues(*access, accessToken, accessTokenSize, *refresh,
                                           refreshToken, refreshTokenSize)) {
        return written;
    }
    *expiresIn = NumberAfterKey(answer, "expires_in");
    return ResultOk;
}

int RequestDeviceCode(const char* clientId, const char* scopes, TwitchDeviceCode* code) {
    const Answer answer = PostToId(
        "/oauth2/device", Form().Add("client_id", clientId).Add("scopes", ScopesOrDefault(scopes)));
    if (const int failed = twitch::NoteRefusal(
            answer, MapStatus(answer, {{200, ResultOk}, {429, ResultRateLimited}}, ResultFailed))) {
        return failed;
    }
    const auto deviceCode = StringAfterKey(answer, "device_code");
    const auto userCode = StringAfterKey(answer, "user_code");
    const std::string uri = StringAfterKey(answer, "verification_uri").value_or("");
    if (deviceCode) report::Secret(*deviceCode);
    if (userCode) report::Secret(*userCode);
    if (!deviceCode || !userCode) return ResultValueMissing;
    // Filled aside and handed over whole, so a value that does not fit leaves the record as
    // it was.
    TwitchDeviceCode filled{};
    if (!CopyWhole(filled.deviceCode, *deviceCode) || !CopyWhole(filled.userCode, *userCode) ||
        !CopyWhole(filled.verificationUri, uri)) {
        return ResultBufferTooSmall;
    }
    filled.expiresIn = NumberAfterKey(answer, "expires_in");
    filled.interval = NumberAfterKey(answer, "interval");
    *code = filled;
    return ResultOk;
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL SendTwitchDeviceCodeRequest(const char* clientId, const char* scopes,
                                                         TwitchDeviceCode* code) {
    return ReportedCall("SendTwitchDeviceCodeRequest", [&]() -> int {
        if (!clientId || !scopes || !code || !*clientId) return ResultInvalidArgument;
        return RequestDeviceCode(clientId, scopes, code);
    });
}

VENDREL_API int VENDREL_CALL GetTwitchDeviceAccessToken(const char* clientId, const char* scopes,
                                                        const char* deviceCode, char* accessToken,
                                                        unsigned int* accessTokenSize,
                                                        char* refreshToken,
                                                        unsigned int* refreshTokenSize,
                                                        int* expiresIn) {
    return ReportedCall("GetTwitchDeviceAccessToken", [&]() -> int {
        if (!clientId || !scopes || !deviceCode || !accessToken || !accessTokenSize ||
            !refreshToken || !refreshTokenSize || !expiresIn) {
            return ResultInvalidArgument;
        }
        // The approving answer hands out the tokens once: the device code is spent with it, so
        // tokens the host has no room for would lose the sign-in. Ask only with room enough.
        if (*accessTokenSize < VENDREL_TWITCH_TOKEN_CAPACITY || *refreshTokenSize < VENDREL_TWITCH_TOKEN_CAPACITY) {
            return ResultBufferTooSmall;
        }
        if (const int refused = twitch::RefuseControlCharacters("deviceCode", deviceCode)) return refused;
        report::Secret(deviceCode);
        const Answer answer = PostToId("/oauth2/token", Form()
                                                            .Add("client_id", clientId)
                                                            .Add("scopes", ScopesOrDefault(scopes))
                                                            .Add("device_code", deviceCode)
                                                            .Add("grant_type", kDeviceGrant));
        if (!answer.Completed()) return answer.code();
        if (answer.status() != 200) return twitch::NoteRefusal(answer, PollVerdict(answer));
        return WriteTokens(answer, accessToken, accessTokenSize, refreshToken, refreshTokenSize,
                           expiresIn);
    });
}

VENDREL_API int VENDREL_CALL RefreshTwitchAccessToken(const char* clientId, const char* clientSecret,
                                                      const char* refreshToken, char* accessToken,
                                                      unsigned int* accessTokenSize,
                                                      char* newRefreshToken,
                                                      unsigned int* newRefreshTokenSize,
                                                      int* expiresIn) {
    return ReportedCall("RefreshTwitchAccessToken", [&]() -> int {
        if (!clientId || !refreshToken || !*refreshToken || !accessToken || !accessTokenSize ||
            !newRefreshToken || !newRefreshTokenSize || !expiresIn) {
            return ResultInvalidArgument;
        }
        // Twitch rotates refresh tokens: once it has answered, the old one may be spent, so a
        // new one the host has no room for would end the session. Ask only with room enough.
        if (*accessTokenSize < VENDREL_TWITCH_TOKEN_CAPACITY ||
            *newRefreshTokenSize < VENDREL_TWITCH_TOKEN_CAPACITY) {
            return ResultBufferTooSmall;
        }
        if (const int refused = twitch::RefuseControlCharacters("refreshToken", refreshToken)) return refused;
        report::Secret(refreshToken);
        Form form;
        form.Add("client_id", clientId);
        // A public client has no secret and sends none.
        if (clientSecret && *clientSecret) {
            report::Secret(clientSecret);
            form.Add("client_secret", clientSecret);
        }
        form.Add("grant_type", "refresh_token").Add("refresh_token", refreshToken);
        const Answer answer = PostToId("/oauth2/token", form);
        if (const int failed = twitch::NoteRefusal(
                answer, MapStatus(answer,
                                  {{200, ResultOk},
                                   {400, ResultUnauthorized},
                                   {401, ResultUnauthorized},
                                   {429, ResultRateLimited}},
                                  ResultFailed))) {
            return failed;
        }
        return WriteTokens(answer, accessToken, accessTokenSize, newRefreshToken,
                           newRefreshTokenSize, expiresIn);
    });
}

VENDREL_API int VENDREL_CALL CheckTwitchAccessToken(const char* accessToken, char* login,
                                                    unsigned int* loginSize, char* userId,
                                                    unsigned int* userIdSize, char* scopes,
                                                    unsigned int* scopesSize, int* expiresIn) {
    return ReportedCall("CheckTwitchAccessToken", [&]() -> int {
        if (!accessToken || !login || !loginSize || !userId || !userIdSize || !scopes ||
            !scopesSize || !expiresIn) {
            return ResultInvalidArgument;
        }
        if (const int refused = twitch::RefuseControlCharacters("accessToken", accessToken)) return refused;
        const Answer answer = Exchange(
            Request::Get(HttpsUrl(Setting::TwitchIdHost, "/oauth2/validate"))
                .Header(std::string("Authorization: OAuth ") + accessToken));
        if (const int failed = twitch::NoteRefusal(
                answer, MapStatus(answer, {{200, ResultOk}, {401, ResultUnauthorized}, {429, ResultRateLimited}},
                                  ResultFailed))) {
            return failed;
        }
        const auto id = StringAfterKey(answer, "user_id");
        if (!id) return ResultValueMissing;
        const std::string loginText = StringAfterKey(answer, "login").value_or("");
        // The scopes come as an array of strings; the list reader joins them by line feeds.
        std::string scopeList;
        JsonStringListAfterKey(answer.body(), "scopes", scopeList);
        std::replace(scopeList.begin(), scopeList.end(), '\n', ' ');
        const OutValue<unsigned int> values[] = {
            {loginText, true, login, loginSize},
            {*id, true, userId, userIdSize},
            {scopeList, true, scopes, scopesSize},
        };
        if (!AllFit(values)) return WriteAllNeeded(values);
        CopyAll(values, false);
        *expiresIn = NumberAfterKey(answer, "expires_in");
        return ResultOk;
    });
}

VENDREL_API int VENDREL_CALL RevokeTwitchToken(const char* clientId, const char* token) {
    return ReportedCall("RevokeTwitchToken", [&]() -> int {
        if (!clientId || !token || !*clientId || !*token) return ResultInvalidArgument;
        if (const int refused = twitch::RefuseControlCharacters("token", token)) return refused;
        return twitch::CallFace().revokeToken(clientId, token);
    });
}

}  // extern "C"
