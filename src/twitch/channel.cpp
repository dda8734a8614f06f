// A Twitch channel's stream key, title (status) and game through the v3 API with an access
// token from Twitch's implicit grant, and the stream key from the legacy stream-key page.
#include <string>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "twitch/api.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

Answer GetOwnChannel(const char* accessToken) {
    return Exchange(twitch::WithApiHead(
        Request::Get(HttpsUrl(Setting::TwitchApiHost, "/kraken/channel")), accessToken));
}

bool Fits(const std::string& value, unsigned int capacity) { return value.size() < capacity; }

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetTwitchStreamKeybyImplicitGrant(const char* accessToken,
                                                               char* streamKey,
                                                               unsigned int* streamKeySize) {
    if (!accessToken || !streamKey || !streamKeySize) return ResultInvalidArgument;
    return GuardedCall([&]() -> int {
        const Answer answer = GetOwnChannel(accessToken);
        if (const int failed = twitch::ApiStatusResult(answer)) return failed;
        // The channel answer names "stream_key" once before the key itself.
        std::string key;
        if (JsonStringAfterSecondKey(answer.body(), "stream_key", key) == kJsonFound) {
            return WriteLengthOnSuccess(key, streamKey, streamKeySize);
        }
        return MissingOrTooSmall("", *streamKeySize);
    });
}

VENDREL_API int VENDREL_CALL GetTwitchChannelInfo(const char* accessToken, char* displayName,
                                                  unsigned int* displayNameSize, char* status,
                                                  unsigned int* statusSize, char* game,
                                                  unsigned int* gameSize) {
    if (!accessToken || !displayName || !displayNameSize || !status || !statusSize || !game ||
        !gameSize) {
        return ResultInvalidArgument;
    }
    return GuardedCall([&]() -> int {
        const Answer answer = GetOwnChannel(accessToken);
        if (const int failed = twitch::ApiStatusResult(answer)) return failed;

        struct Value {
            const char* key;
            char* out;
            unsigned int* size;
            std::string text;  // empty when not found
            bool found;
        } values[] = {
            {"display_name", displayName, displayNameSize, {}, false},
            {"game", game, gameSize, {}, false},
            {"status", status, statusSize, {}, false},
        };
        for (Value& v : values) {
            v.found = JsonStringAfterKey(answer.body(), v.key, v.text) == kJsonFound;
        }
        // All three are tested before any is copied: the caller gets all or nothing.
        for (const Value& v : values) {
            if (!Fits(v.text, *v.size)) return ResultBufferTooSmall;
        }
        bool anyFound = false;
        for (const Value& v : values) anyFound = anyFound || v.found;
        if (!anyFound) return ResultValueMissing;
        for (Value& v : values) WriteLengthOnSuccess(v.text, v.out, v.size);
        return ResultOk;
    });
}

VENDREL_API int VENDREL_CALL SetTwitchChannelInfo(const char* accessToken, const char* channel,
                                                  const char* status, const char* game) {
    if (!accessToken || !channel || !status || !game) return ResultInvalidArgument;
    return GuardedCall([&]() -> int {
        const std::string url =
            HttpsUrl(Setting::TwitchApiHost, "/kraken/channels/" + UrlEscaped(channel));
        const std::string body =
            Format("{ \"channel\": {  \"status\": \"%s\",  \"game\": \"%s\" } }",
                   JsonEscaped(status).c_str(), JsonEscaped(game).c_str());
        const Answer answer =
            Exchange(twitch::WithApiHead(Request::Custom(Method::Put, url, body), accessToken, true));
        // The answer is not read: the status alone tells.
        return twitch::ApiStatusResult(answer);
    });
}

VENDREL_API int VENDREL_CALL GetJustinTVStreamKey(const char* login, const char* password,
                                                  char* streamKey, unsigned int* streamKeySize) {
    if (!login || !password || !streamKey || !streamKeySize) return ResultInvalidArgument;
    return GuardedCall([&]() -> int {
        const Answer answer = Exchange(Request::PlainGet(
            HttpUrl(Setting::TwitchWebHost, "/live/stream_key?login=" + UrlEscaped(login) +
                                                "&password=" + UrlEscaped(password))));
        if (!answer) return answer.code();
        if (answer.status() == 404) return ResultValueMissing;
        if (answer.status() != 200) return ResultFailed;
        // The page's whole body is the key.
        return WriteNeededOnShortfall(answer.body(), streamKey, streamKeySize);
    });
}

}  // extern "C"
