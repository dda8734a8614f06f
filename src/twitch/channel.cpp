// A Twitch channel's stream key, title (status) and game with a user access token: through
// today's API (Helix, by the broadcaster's numeric ID), or through the v3 API as the calls
// were first written; and the stream key from the legacy stream-key page.
#include <string>
#include <utility>

#include "core/buffer_forms.hpp"
#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/json_writer.hpp"
#include "core/record_fields.hpp"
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

// Reads the string after the key into `text`; whether the answer named the key.
bool Found(const Answer& answer, const char* key, std::string& text) {
    return JsonStringAfterKey(answer.body(), key, text) == JsonResult::Found;
}

// Today's API --------------------------------------------------------------------------

// The Helix GET of one path and query with the token; its status read as the lookups do.
struct HelixAnswer {
    Answer answer;
    int result;
};
HelixAnswer HelixGet(const std::string& pathAndQuery, const char* accessToken) {
    Answer answer = Exchange(twitch::WithHelixHead(Request::Get(twitch::HelixUrl(pathAndQuery)), accessToken));
    const int result = twitch::HelixStatusResult(answer);
    return {std::move(answer), result};
}

// The user a users lookup names first: the token's own user without a query, the user of a
// login with "?login=". `id` is empty when the answer lists nobody.
struct HelixUser {
    int result = ResultOk;
    std::string id;
    std::string displayName;
    bool displayNameFound = false;
};
HelixUser LookUpUser(const char* accessToken, const std::string& query = {}) {
    report::Step("user");
    HelixAnswer users = HelixGet("/users" + query, accessToken);
    HelixUser user;
    user.result = users.result;
    if (user.result != ResultOk) return user;
    Found(users.answer, "id", user.id);
    user.displayNameFound = Found(users.answer, "display_name", user.displayName);
    return user;
}

int CurrentStreamKey(const char* accessToken, char* streamKey, unsigned int* streamKeySize) {
    if (const int refused = twitch::RequireClientId()) return refused;
    const HelixUser user = LookUpUser(accessToken);
    if (user.result != ResultOk) return user.result;
    if (user.id.empty()) return MissingOrTooSmall("", *streamKeySize);
    report::Step("stream key");
    const HelixAnswer keys = HelixGet("/streams/key?broadcaster_id=" + UrlEscaped(user.id), accessToken);
    if (keys.result != ResultOk) return keys.result;
    std::string key;
    if (!Found(keys.answer, "stream_key", key)) return MissingOrTooSmall("", *streamKeySize);
    report::Secret(key);
    return WriteLengthOnSuccess(key, streamKey, streamKeySize);
}

int CurrentChannelInfo(const char* accessToken, char* displayName, unsigned int* displayNameSize,
                       char* status, unsigned int* statusSize, char* game, unsigned int* gameSize) {
    if (const int refused = twitch::RequireClientId()) return refused;
    const HelixUser user = LookUpUser(accessToken);
    if (user.result != ResultOk) return user.result;
    if (user.id.empty()) return ResultValueMissing;
    report::Step("channel");
    const HelixAnswer channel = HelixGet("/channels?broadcaster_id=" + UrlEscaped(user.id), accessToken);
    if (channel.result != ResultOk) return channel.result;
    std::string titleText, gameText;
    const bool titleFound = Found(channel.answer, "title", titleText);
    const bool gameFound = Found(channel.answer, "game_name", gameText);
    const OutValue<unsigned int> values[] = {
        {user.displayName, user.displayNameFound, displayName, displayNameSize},
        {gameText, gameFound, game, gameSize},
        {titleText, titleFound, status, statusSize},
    };
    if (!AllFit(values)) return ResultBufferTooSmall;
    if (!AnyFound(values)) return ResultValueMissing;
    return CopyAll(values, true);
}

// Names, as the failing step, the user or game that a lookup found nothing for. (The
// report masks the values of a request's query, so the name is kept here.)
void NoteUnknown(const char* what, const char* name) {
    report::Step(Format("%s \"%s\" unknown to Twitch", what, name).c_str());
}

// The update names the game by Twitch's ID for it; an empty game clears it.
int CurrentSetChannelInfo(const char* accessToken, const char* channel, const char* status,
                          const char* game) {
    if (const int refused = twitch::RequireClientId()) return refused;
    const HelixUser user = LookUpUser(accessToken, "?login=" + UrlEscaped(channel));
    if (user.result != ResultOk) return user.result;
    if (user.id.empty()) {
        NoteUnknown("user", channel);
        return ResultFailed;
    }
    std::string gameId;
    if (*game) {
        report::Step("game");
        const HelixAnswer games = HelixGet("/games?name=" + UrlEscaped(game), accessToken);
        if (games.result != ResultOk) return games.result;
        if (!Found(games.answer, "id", gameId)) {
            // Nothing is changed: a title without its game would be half the update asked for.
            NoteUnknown("game", game);
            return ResultValueMissing;
        }
    }
    // Twitch refuses an empty title, so an empty status leaves the title as it is.
    JsonObject body;
    if (*status) body.Add("title", status);
    body.Add("game_id", gameId);
    report::Step("channel update");
    const Answer answer = Exchange(
        twitch::WithHelixHead(Request::Custom(Method::Patch,
                                              twitch::HelixUrl("/channels?broadcaster_id=" + UrlEscaped(user.id)),
                                              body.Text()),
                              accessToken)
            .Header("Content-Type: application/json"));
    return twitch::HelixStatusResult(answer, true);
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetTwitchStreamKeybyImplicitGrant(const char* accessToken,
                                                               char* streamKey,
                                                               unsigned int* streamKeySize) {
    return ReportedCall("GetTwitchStreamKeybyImplicitGrant", [&]() -> int {
        if (!accessToken || !streamKey || !streamKeySize) return ResultInvalidArgument;
        return GuardedCall([&]() -> int {
            if (SpeaksCurrentApi()) return CurrentStreamKey(accessToken, streamKey, streamKeySize);
            const Answer answer = GetOwnChannel(accessToken);
            if (const int failed = twitch::ApiStatusResult(answer)) return failed;
            // The channel answer names "stream_key" once before the key itself.
            std::string key;
            if (JsonStringAfterSecondKey(answer.body(), "stream_key", key) == JsonResult::Found) {
                report::Secret(key);
                return WriteLengthOnSuccess(key, streamKey, streamKeySize);
            }
            return MissingOrTooSmall("", *streamKeySize);
        });
    });
}

VENDREL_API int VENDREL_CALL GetTwitchChannelInfo(const char* accessToken, char* displayName,
                                                  unsigned int* displayNameSize, char* status,
                                                  unsigned int* statusSize, char* game,
                                                  unsigned int* gameSize) {
    return ReportedCall("GetTwitchChannelInfo", [&]() -> int {
        if (!accessToken || !displayName || !displayNameSize || !status || !statusSize || !game ||
            !gameSize) {
            return ResultInvalidArgument;
        }
        return GuardedCall([&]() -> int {
            if (SpeaksCurrentApi()) {
                return CurrentChannelInfo(accessToken, displayName, displayNameSize, status,
                                          statusSize, game, gameSize);
            }
            const Answer answer = GetOwnChannel(accessToken);
            if (const int failed = twitch::ApiStatusResult(answer)) return failed;

            std::string displayNameText, gameText, statusText;  // each empty when not found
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
            if (!AnyFound(values)) return ResultValueMissing;
            return CopyAll(values, true);
        });
    });
}

VENDREL_API int VENDREL_CALL SetTwitchChannelInfo(const char* accessToken, const char* channel,
                                                  const char* status, const char* game) {
    return ReportedCall("SetTwitchChannelInfo", [&]() -> int {
        if (!accessToken || !channel || !status || !game) return ResultInvalidArgument;
        return GuardedCall([&]() -> int {
            if (SpeaksCurrentApi()) return CurrentSetChannelInfo(accessToken, channel, status, game);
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
    });
}

VENDREL_API int VENDREL_CALL GetJustinTVStreamKey(const char* login, const char* password,
                                                  char* streamKey, unsigned int* streamKeySize) {
    return ReportedCall("GetJustinTVStreamKey", [&]() -> int {
        if (!login || !password || !streamKey || !streamKeySize) return ResultInvalidArgument;
        report::Secret(password);
        return GuardedCall([&]() -> int {
            const Answer answer = Exchange(Request::PlainGet(
                HttpUrl(Setting::TwitchWebHost, "/live/stream_key?login=" + UrlEscaped(login) +
                                                    "&password=" + UrlEscaped(password))));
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
