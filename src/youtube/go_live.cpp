// Taking a YouTube broadcast to air and back: moving a broadcast through testing, live and
// complete, reporting the broadcast's and stream's states as numbers, and deleting an event.
#include <string>
#include <string_view>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/face.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

namespace {

struct StateNumber {
    std::string_view text;
    int number;
};

constexpr StateNumber kBroadcastStates[] = {
    {"abandoned", 1}, {"complete", 2},      {"created", 3},   {"live", 4},
    {"liveStarting", 5}, {"ready", 6},      {"reclaimed", 7}, {"revoked", 8},
    {"testStarting", 9}, {"testing", 10},
};

constexpr StateNumber kStreamStates[] = {
    {"active", 1}, {"created", 2}, {"error", 3}, {"inactive", 4}, {"ready", 5},
};

// 0 for a state the table does not know.
template <std::size_t N>
int NumberOf(std::string_view text, const StateNumber (&table)[N]) {
    for (const StateNumber& state : table) {
        if (state.text == text) return state.number;
    }
    return 0;
}

// Reads one status text of a broadcast or stream; an empty one gives -4.
int ReadState(const char* accessToken, const std::string& pathAndQuery, const char* key,
              std::string& state) {
    const Answer answer = ApiGet(accessToken, pathAndQuery);
    if (const int failed = ApiStatusResult(answer)) return failed;
    state.clear();
    JsonStringAfterKey(answer.body(), key, state);
    return state.empty() ? ResultValueMissing : ResultOk;
}

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL SetYoutubeLiveStatus(const YoutubeOauth2Client* client,
                                                  const char* accessToken,
                                                  const char* broadcastId, int liveStatus) {
    return YoutubeCall("SetYoutubeLiveStatus", [&](const Face& /*face*/) -> int {
        static const char* const kWords[] = {nullptr, "testing", "live", "complete"};
        if (!client || !accessToken || !broadcastId || liveStatus < 1 || liveStatus > 3) {
            return ResultInvalidArgument;
        }
        const std::string url =
            ApiUrl(std::string("/youtube/v3/liveBroadcasts/transition?broadcastStatus=") +
                   kWords[liveStatus] + "&id=" + UrlEscaped(broadcastId) + "&part=status");
        const Answer answer = Exchange(WithWriteHead(Request::Post(url, ""), accessToken));
        // A broadcast already in the asked-for state counts as moved.
        if (answer.Completed() && answer.status() == 403 && FirstReason(answer.body()) == "redundantTransition") {
            return ResultOk;
        }
        return ApiStatusResult(answer);
    });
}

VENDREL_API int VENDREL_CALL GetYoutubeBroadcastEventStatus(const YoutubeOauth2Client* client,
                                                            const char* accessToken,
                                                            const char* broadcastId,
                                                            const char* streamId,
                                                            int* broadcastState,
                                                            int* streamState) {
    return YoutubeCall("GetYoutubeBroadcastEventStatus", [&](const Face& /*face*/) -> int {
        if (!client || !accessToken || !broadcastId || !streamId || !broadcastState || !streamState) {
            return ResultInvalidArgument;
        }
        report::Step("broadcast status");
        std::string state;
        if (const int failed = ReadState(accessToken,
                                         "/youtube/v3/liveBroadcasts?part=status&id=" +
                                             UrlEscaped(broadcastId) + "&fields=items%2Fstatus",
                                         "lifeCycleStatus", state)) {
            return failed;
        }
        *broadcastState = NumberOf(state, kBroadcastStates);
        report::Step("stream status");
        if (const int failed = ReadState(accessToken,
                                         "/youtube/v3/liveStreams?part=status&id=" +
                                             UrlEscaped(streamId) + "&fields=items%2Fstatus",
                                         "streamStatus", state)) {
            return failed;
        }
        *streamState = NumberOf(state, kStreamStates);
        return ResultOk;
    });
}

VENDREL_API int VENDREL_CALL DeleteYoutubeBroadcastEvent(const YoutubeOauth2Client* client,
                                                         const char* accessToken,
                                                         const char* broadcastId,
                                                         const char* streamId) {
    return YoutubeCall("DeleteYoutubeBroadcastEvent", [&](const Face& face) -> int {
        if (!client || !accessToken || !broadcastId || !streamId) return ResultInvalidArgument;
        report::Step("broadcast delete");
        const Answer answer = Exchange(WithWriteHead(
            Request::Custom(Method::Delete,
                            ApiUrl("/youtube/v3/liveBroadcasts?id=" + UrlEscaped(broadcastId)), {}),
            accessToken));
        // 200, 204 and 206 all say the broadcast is gone.
        if (const int failed = MapStatus(answer,
                                         {{200, ResultOk}, {204, ResultOk}, {206, ResultOk},
                                          {401, ResultUnauthorized}, {403, ResultForbidden}},
                                         ResultFailed)) {
            return NoteRefusal(answer, failed);
        }
        return face.afterBroadcastDelete(accessToken, broadcastId, streamId);
    });
}

VENDREL_API int VENDREL_CALL StartYoutubeStreaming(void) {
    return ReportedCall("StartYoutubeStreaming", [&]() -> int {
        return ResultOk;
    });
}

}  // extern "C"
