// A Twitch channel's stream key, title (status) and game through the v3 API with an access
// token from Twitch's implicit grant, and the stream key from the legacy stream-key page.
#include <string>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "twitch/api.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

// The path names no channel: Twitch answers with the one the access token belongs to. The token
// must not be null, since WithApiHead would then leave the Authorization line out and the request
// would still go.
Answer GetOwnChannel(const char* accessToken) {
    return Exchange(twitch::WithApiHead(
        Request::Get(HttpsUrl(Setting::TwitchApiHost, "/kraken/channel")), accessToken));
}

// Reads the string after the key into `text`; whether the answer named the key.
bool Found(const Answer& answer, const char* key, std::string& text) {
    return JsonStringAfterKey(answer.body(), key, text) == JsonResult::Found;
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetTwitchStreamKeybyImplicitGrant(const char* accessToken,
                                                               char* streamKey,
                                                               unsigned int* streamKeySize) {
    return ReportedCall("GetTwitchStreamKeybyImplicitGrant", [&]() -> int {
        if (!accessToken || !streamKey || !streamKeySize) return ResultInvalidArgument;
        return GuardedCall([&]() -> int {
            const Answer answer = GetOwnChannel(accessToken);
            // Zero only for a completed answer with status 200, so a refusal leaves before the
            // body is searched for the key and `streamKey` stays untouched.
            if (const int failed = twitch::ApiStatusResult(answer)) return failed;
            // The channel answer names "stream_key" once before the key itself.
            std::string key;
            if (JsonStringAfterSecondKey(answer.body(), "stream_key", key) == JsonResult::Found) {
                // Registered with the report before the copy, so this happens even when the
                // caller's buffer then proves too small.
                report::Secret(key);
                return WriteLengthOnSuccess(key, streamKey, streamKeySize);
            }
            // No second "stream_key" string was read. The result is chosen from an empty text and
            // the caller's size; the buffer itself is not passed on.
            return MissingOrTooSmall("", *streamKeySize);
        });
    });
}

VENDREL_API int VENDREL_CALL GetTwitchChannelInfo(const char* accessToken, char* displayName,
                                                  unsigned int* displayNameSize, char* status,
                                                  unsigned int* statusSize, char* game,
                                                  unsigned int* gameSize) {
    return ReportedCall("GetTwitchChannelInfo", [&]() -> int {
        // All six output pointers are required, even from a caller that wants only one text, and a
        // null one is refused before any request goes out.
        if (!accessToken || !displayName || !displayNameSize || !status || !statusSize || !game ||
            !gameSize) {
            return ResultInvalidArgument;
        }
        return GuardedCall([&]() -> int {
            const Answer answer = GetOwnChannel(accessToken);
            if (const int failed = twitch::ApiStatusResult(answer)) return failed;

            std::string displayNameText, gameText, statusText;  // each empty when not found
            // Three separate lookups rather than one chained condition, so a name the answer lacks
            // does not stop the other two from being read.
            const bool displayNameFound = Found(answer, "display_name", displayNameText);
            const bool gameFound = Found(answer, "game", gameText);
            const bool statusFound = Found(answer, "status", statusText);
            const OutValue<unsigned int> values[] = {
                {displayNameText, displayNameFound, displayName, displayNameSize},
                {gameText, gameFound, game, gameSize},
                {statusText, statusFound, status, statusSize},
            };
            // All three are tested before any is copied: the caller gets all or nothing.
            if (!AllFit(values)) return ResultBufferTooSmall;
            // Reached only when everything fits, so a short buffer is reported ahead of a missing
            // value. One text is enough to go on: an answer that names only "game" still reaches
            // the copy.
            if (!AnyFound(values)) return ResultValueMissing;
            return CopyAll(values, true);
        });
    });
}

// Status and game always travel together in the body, so a caller changing just one has to pass
// the current text of the other as well.
VENDREL_API int VENDREL_CALL SetTwitchChannelInfo(const char* accessToken, const char* channel,
                                                  const char* status, const char* game) {
    return ReportedCall("SetTwitchChannelInfo", [&]() -> int {
        if (!accessToken || !channel || !status || !game) return ResultInvalidArgument;
        return GuardedCall([&]() -> int {
            const std::string url =
                HttpsUrl(Setting::TwitchApiHost, "/kraken/channels/" + UrlEscaped(channel));
            // Escaping keeps a title such as Say "hi" from ending its JSON string at the inner
            // quote. The escaped temporaries live until the whole statement ends, so the c_str()
            // pointers stay valid while Format reads them.
            const std::string body =
                Format("{ \"channel\": {  \"status\": \"%s\",  \"game\": \"%s\" } }",
                       JsonEscaped(status).c_str(), JsonEscaped(game).c_str());
            const Answer answer =
                Exchange(twitch::WithApiHead(Request::Custom(Method::Put, url, body), accessToken, true));
            // The answer is not read: the status alone tells.
            return twitch::ApiStatusResult(answer);
        });
    });
}

VENDREL_API int VENDREL_CALL GetJustinTVStreamKey(const char* login, const char* password,
                                                  char* streamKey, unsigned int* streamKeySize) {
    return ReportedCall("GetJustinTVStreamKey", [&]() -> int {
        if (!login || !password || !streamKey || !streamKeySize) return ResultInvalidArgument;
        // Placed after the null check, because the password is read here, and ahead of the
        // exchange that uses it.
        report::Secret(password);
        return GuardedCall([&]() -> int {
            const Answer answer = Exchange(Request::PlainGet(
                HttpUrl(Setting::TwitchWebHost, "/live/stream_key?login=" + UrlEscaped(login) +
                                                    "&password=" + UrlEscaped(password))));
            // This page has its own status table: 404 means there is no key, and 401 is not
            // singled out but becomes ResultFailed. ApiStatusResult is bypassed, so the refusal
            // has to be noted here.
            if (const int failed =
                    MapStatus(answer, {{200, ResultOk}, {404, ResultValueMissing}}, ResultFailed)) {
                return twitch::NoteRefusal(answer, failed);
            }
            // The page's whole body is the key.
            report::Secret(answer.body());
            return WriteNeededOnShortfall(answer.body(), streamKey, streamKeySize);
        });
    });
}

}  // extern "C"
