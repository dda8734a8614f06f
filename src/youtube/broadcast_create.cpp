// Creating a YouTube live event in one call: the broadcast, a live stream for it, the
// binding of the two, and the video's metadata. The chain stops at the first failing step;
// what was created before it stays on the service.
#include <string>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/face.hpp"
#include "youtube/live_streams.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

namespace {

// Inserts the broadcast the event describes and leaves the new ID in event.id (empty when
// the answer names none).
int BroadcastInsert(const Face& face, const char* accessToken, YoutubeBroadcastEvent& event,
                    int monitorStream) {
    const std::string body = face.broadcastInsertBody(event, monitorStream);
    const Answer answer = Exchange(WithWriteHead(
        Request::Post(ApiUrl("/youtube/v3/liveBroadcasts?part=snippet%2Cstatus%2CcontentDetails"),
                      body),
        accessToken));
    if (const int failed = ApiStatusNamingRefusal(answer, true)) return failed;
    // An ID that would not fit the record counts as absent.
    std::string id;
    JsonStringAfterKey(answer.body(), "id", id);
    CopyCut(event.id, "");
    CopyWhole(event.id, id);
    return ResultOk;
}

// Binds the new stream to the new broadcast and, once bound, writes the video metadata
// (whose refusal by the service is not reported). The bind's result, or the metadata
// write's when that failed on our side.
int BindAndDescribe(const Face& face, const char* accessToken, const YoutubeBroadcastEvent& event,
                    const YoutubeVideoInfo& video) {
    report::Step("bind");
    const int bound = Bind(accessToken, event.id, event.boundStreamId);
    if (bound == ResultOk) {
        report::Step("video metadata");
        const int described = face.writeVideoInfo(accessToken, event.id, video);
        if (FailedOnOurSide(described)) return described;
    }
    return bound;
}

// What a chain that failed after the broadcast insert leaves on the service: the new
// broadcast, and the new stream when one was made (its ID is then in the event). Returns
// `result`.
int NoteLeftBehind(const YoutubeBroadcastEvent& event, bool streamMade, int result) {
    if (result == ResultOk) return result;
    const std::string_view broadcast = FieldText(event.id);
    const std::string_view stream = FieldText(event.boundStreamId);
    std::string what = broadcast.empty() ? "a broadcast whose ID the answer did not name"
                                         : "broadcast " + std::string(broadcast);
    if (streamMade) {
        what += stream.empty() ? ", a stream whose ID the answer did not name"
                               : ", stream " + std::string(stream);
    }
    report::LeftBehind(what);
    return result;
}

// A failed stream insert made its stream when the answer came but lacked a value (-4);
// at any other failure no stream was made.
bool StreamMadeDespite(int streamInsertResult) { return streamInsertResult == ResultValueMissing; }

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL CreateYoutubeBroadcastEvent(const YoutubeOauth2Client* client,
                                                         const char* accessToken,
                                                         YoutubeBroadcastInfo* info,
                                                         YoutubeStreamInfo* streamInfo,
                                                         const YoutubeVideoInfo* videoInfo,
                                                         int monitorStream) {
    return YoutubeCall("CreateYoutubeBroadcastEvent", [&](const Face& face) -> int {
        if (!client || !accessToken || !info || !streamInfo || !videoInfo) {
            return ResultInvalidArgument;
        }
        if (const int refused = RefuseChainTexts(face, *info, *streamInfo, *videoInfo)) return refused;
        // Scheduled from now (UTC) for a year.
        YoutubeBroadcastEvent event{};
        const Schedule schedule = OneYearFromNow();
        CopyCut(event.scheduledStartTime, schedule.start);
        CopyCut(event.scheduledEndTime, schedule.end);
        CopyCut(event.description, FieldText(info->description));
        CopyCut(event.privacyStatus, FieldText(info->privacyStatus));
        CopyCut(event.title, FieldText(info->title));
        event.enableDvr = info->enableDvr;
        event.enableEmbed = info->enableEmbed;
        event.recordFromStart = info->recordFromStart;

        report::Step("broadcast insert");
        if (const int failed = BroadcastInsert(face, accessToken, event, monitorStream)) return failed;
        report::Step("stream insert");
        if (const int failed = face.streamInsert(accessToken, *streamInfo, event.boundStreamId)) {
            return NoteLeftBehind(event, StreamMadeDespite(failed), failed);
        }
        const int bound = BindAndDescribe(face, accessToken, event, *videoInfo);
        // From the bind on, whatever it gave, the host learns the new broadcast and stream.
        CopyWhole(info->boundStreamId, FieldText(event.boundStreamId));
        CopyWhole(info->id, FieldText(event.id));
        return NoteLeftBehind(event, true, bound);
    });
}

VENDREL_API int VENDREL_CALL CreateYoutubeBroadcastEventEx(const YoutubeOauth2Client* client,
                                                           const char* accessToken,
                                                           YoutubeBroadcastEvent* event,
                                                           YoutubeStreamInfo* streamInfo,
                                                           const YoutubeVideoInfo* videoInfo) {
    return YoutubeCall("CreateYoutubeBroadcastEventEx", [&](const Face& face) -> int {
        if (!client || !accessToken || !event || !streamInfo || !videoInfo) {
            return ResultInvalidArgument;
        }
        if (const int refused = face.refuseTexts(
                {{"event.title", FieldText(event->title)}, {"event.description", FieldText(event->description)},
                 {"event.privacyStatus", FieldText(event->privacyStatus)},
                 {"event.scheduledStartTime", FieldText(event->scheduledStartTime)},
                 {"event.scheduledEndTime", FieldText(event->scheduledEndTime)},
                 {"streamInfo.format", FieldText(streamInfo->format)}, {"videoInfo.title", FieldText(videoInfo->title)},
                 {"videoInfo.tags", FieldText(videoInfo->tags)}, {"videoInfo.categoryId", FieldText(videoInfo->categoryId)}})) {
            return refused;
        }
        report::Step("broadcast insert");
        if (const int failed = BroadcastInsert(face, accessToken, *event, 1)) return failed;
        report::Step("stream insert");
        if (const int failed = face.streamInsert(accessToken, *streamInfo, event->boundStreamId)) {
            return NoteLeftBehind(*event, StreamMadeDespite(failed), failed);
        }
        return NoteLeftBehind(*event, true, BindAndDescribe(face, accessToken, *event, *videoInfo));
    });
}

}  // extern "C"
