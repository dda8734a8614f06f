// Creating a YouTube live event in one call: the broadcast, a live stream for it, the
// binding of the two, and the video's metadata. The chain stops at the first failing step;
// what was created before it stays on the service.
#include <string>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/live_streams.hpp"
#include "youtube/video_info.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

namespace {

// The insert's body: JSON for today's service, the single-quoted form for the original
// face. The event's title and description are escaped on their way into the body only.
std::string InsertBody(const YoutubeBroadcastEvent& event, int monitorStream) {
    if (SpeaksCurrentApi()) {
        BroadcastWrite write = HostSettingsOf(event);
        write.scheduledStartTime = FieldText(event.scheduledStartTime);
        write.scheduledEndTime = FieldText(event.scheduledEndTime);
        write.monitorStream = monitorStream != 0;
        return BroadcastJson(write);
    }
    return Format(
        "{'snippet': {'scheduledEndTime': '%s','scheduledStartTime': '%s','title': '%s',"
        "'description': '%s'},'status': {'privacyStatus': '%s'}, 'contentDetails': { "
        "'enableLowLatency': true, 'enableContentEncryption': false, 'enableDvr': %s, "
        "'enableEmbed': %s, 'recordFromStart': %s, 'startWithSlate': false, 'monitorStream': { "
        "'broadcastStreamDelayMs': 0, 'enableMonitorStream': %s }}}",
        Quoted(FieldText(event.scheduledEndTime)).c_str(),
        Quoted(FieldText(event.scheduledStartTime)).c_str(),
        QuotedLineText(FieldText(event.title), sizeof event.title).c_str(),
        QuotedLineText(FieldText(event.description), sizeof event.description).c_str(),
        Quoted(FieldText(event.privacyStatus)).c_str(), Flag(event.enableDvr),
        Flag(event.enableEmbed), Flag(event.recordFromStart), Flag(monitorStream));
}

// Inserts the broadcast the event describes and leaves the new ID in event.id (empty when
// the answer names none).
int BroadcastInsert(const char* accessToken, YoutubeBroadcastEvent& event, int monitorStream) {
    const std::string body = InsertBody(event, monitorStream);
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
int BindAndDescribe(const char* accessToken, const YoutubeBroadcastEvent& event,
                    const YoutubeVideoInfo& video) {
    report::Step("bind");
    const int bound = Bind(accessToken, event.id, event.boundStreamId);
    if (bound == ResultOk) {
        report::Step("video metadata");
        const int described = WriteVideoInfo(accessToken, event.id, video);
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
    return ReportedCall("CreateYoutubeBroadcastEvent", [&]() -> int {
        if (!client || !accessToken || !info || !streamInfo || !videoInfo) {
            return ResultInvalidArgument;
        }
        return GuardedCall([&]() -> int {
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
            if (const int failed = BroadcastInsert(accessToken, event, monitorStream)) return failed;
            report::Step("stream insert");
            if (const int failed = StreamInsert(accessToken, *streamInfo, event.boundStreamId)) {
                return NoteLeftBehind(event, StreamMadeDespite(failed), failed);
            }
            const int bound = BindAndDescribe(accessToken, event, *videoInfo);
            // From the bind on, whatever it gave, the host learns the new broadcast and stream.
            CopyWhole(info->boundStreamId, FieldText(event.boundStreamId));
            CopyWhole(info->id, FieldText(event.id));
            return NoteLeftBehind(event, true, bound);
        });
    });
}

VENDREL_API int VENDREL_CALL CreateYoutubeBroadcastEventEx(const YoutubeOauth2Client* client,
                                                           const char* accessToken,
                                                           YoutubeBroadcastEvent* event,
                                                           YoutubeStreamInfo* streamInfo,
                                                           const YoutubeVideoInfo* videoInfo) {
    return ReportedCall("CreateYoutubeBroadcastEventEx", [&]() -> int {
        if (!client || !accessToken || !event || !streamInfo || !videoInfo) {
            return ResultInvalidArgument;
        }
        return GuardedCall([&]() -> int {
            report::Step("broadcast insert");
            if (const int failed = BroadcastInsert(accessToken, *event, 1)) return failed;
            report::Step("stream insert");
            if (const int failed = StreamInsert(accessToken, *streamInfo, event->boundStreamId)) {
                return NoteLeftBehind(*event, StreamMadeDespite(failed), failed);
            }
            return NoteLeftBehind(*event, true, BindAndDescribe(accessToken, *event, *videoInfo));
        });
    });
}

}  // extern "C"
