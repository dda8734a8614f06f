// A Twitch channel's stream key, title (status) and game with a user access token, the
// stream key from the legacy stream-key page, the category search and a channel's stream:
// the exports, over the call's face
// (twitch/face.hpp), which holds the requests.
#include "core/call_frame.hpp"
#include "twitch/api.hpp"
#include "twitch/face.hpp"
#include "vendrel.h"

using namespace vendrel;

extern "C" {

VENDREL_API int VENDREL_CALL GetTwitchStreamKeybyImplicitGrant(const char* accessToken,
                                                               char* streamKey,
                                                               unsigned int* streamKeySize) {
    return ReportedCall("GetTwitchStreamKeybyImplicitGrant", [&]() -> int {
        if (!accessToken || !streamKey || !streamKeySize) return ResultInvalidArgument;
        if (const int refused = twitch::RefuseControlCharacters("accessToken", accessToken)) return refused;
        return twitch::CallFace().streamKey(accessToken, streamKey, streamKeySize);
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
        if (const int refused = twitch::RefuseControlCharacters("accessToken", accessToken)) return refused;
        return twitch::CallFace().channelInfo(accessToken, displayName, displayNameSize, status, statusSize,
                                              game, gameSize);
    });
}

VENDREL_API int VENDREL_CALL SetTwitchChannelInfo(const char* accessToken, const char* channel,
                                                  const char* status, const char* game) {
    return ReportedCall("SetTwitchChannelInfo", [&]() -> int {
        if (!accessToken || !channel || !status || !game) return ResultInvalidArgument;
        if (const int refused = twitch::RefuseControlCharacters("accessToken", accessToken)) return refused;
        return twitch::CallFace().setChannelInfo(accessToken, channel, status, game);
    });
}

VENDREL_API int VENDREL_CALL GetJustinTVStreamKey(const char* login, const char* password,
                                                  char* streamKey, unsigned int* streamKeySize) {
    return ReportedCall("GetJustinTVStreamKey", [&]() -> int {
        if (!login || !password || !streamKey || !streamKeySize) return ResultInvalidArgument;
        return twitch::CallFace().legacyStreamKey(login, password, streamKey, streamKeySize);
    });
}

VENDREL_API int VENDREL_CALL SearchTwitchCategories(const char* accessToken, const char* query,
                                                    TwitchCategory* results, int* count) {
    return ReportedCall("SearchTwitchCategories", [&]() -> int {
        if (!accessToken || !query || !results || !count || !*query || *count < 1) return ResultInvalidArgument;
        if (const int refused = twitch::RefuseControlCharacters("accessToken", accessToken)) return refused;
        return twitch::CallFace().searchCategories(accessToken, query, results, count);
    });
}

VENDREL_API int VENDREL_CALL GetTwitchStreamStatus(const char* accessToken, const char* channel,
                                                   TwitchStreamStatus* status) {
    return ReportedCall("GetTwitchStreamStatus", [&]() -> int {
        if (!accessToken || !channel || !status || !*channel) return ResultInvalidArgument;
        if (const int refused = twitch::RefuseControlCharacters("accessToken", accessToken)) return refused;
        return twitch::CallFace().streamStatus(accessToken, channel, status);
    });
}

}  // extern "C"
