// The original recipes of the YouTube calls, byte for byte as they were first written: the
// single-quoted bodies, the account's default broadcast and stream, and the schedule that
// falls back to a fixed far date. Nothing here changes; today's API lives in current*.cpp.
#include "youtube/original.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/broadcast_update.hpp"
#include "youtube/live_streams.hpp"
#include "youtube/video_info.hpp"

namespace vendrel::youtube::original {

namespace {

// The most a channel ID may take of the host's buffer, terminator included.
constexpr std::size_t kChannelIdRoom = 1024;

// When the service refuses the start of a schedule it gets one far ahead instead.
const Schedule kFallbackSchedule{"2034-01-30T00:00:00.000Z", "2034-01-30T01:00:00.000Z"};

// The title's room in the metadata body, as in the host's record, and the description's, as
// much as a broadcast's description holds (the video is the broadcast's).
constexpr int kTitleCapacity = sizeof(YoutubeVideoInfo::title);
constexpr int kDescriptionCapacity = sizeof(YoutubeBroadcastInfo::description);

std::string ScheduledBody(const YoutubeBroadcastInfo& info, const Schedule& schedule) {
    return Format(
        "{'id': '%s','snippet': {'scheduledEndTime': '%s','scheduledStartTime': '%s',"
        "'title': '%s','description': '%s'},'status': {'privacyStatus': '%s'}, "
        "'contentDetails': { 'enableLowLatency': true,'enableContentEncryption': false, "
        "'enableDvr': %s, 'enableEmbed': %s, 'recordFromStart': %s, 'startWithSlate': false, "
        "'monitorStream': { 'broadcastStreamDelayMs': 0, 'enableMonitorStream': true }}}",
        Quoted(FieldText(info.id)).c_str(), schedule.end.c_str(), schedule.start.c_str(),
        QuotedLineText(FieldText(info.title), sizeof info.title).c_str(),
        QuotedLineText(FieldText(info.description), sizeof info.description).c_str(),
        Quoted(FieldText(info.privacyStatus)).c_str(), Flag(info.enableDvr),
        Flag(info.enableEmbed), Flag(info.recordFromStart));
}

// The broadcast's settings without a schedule, as the go-live chain writes them.
std::string UnscheduledBody(const YoutubeBroadcastInfo& info) {
    return Format(
        "{'id': '%s','snippet': {'title': '%s','description': '%s'},'status': "
        "{'privacyStatus': '%s'}, 'contentDetails': { 'enableLowLatency': true, "
        "'enableContentEncryption': false, 'enableDvr': %s, 'enableEmbed': %s, "
        "'recordFromStart': %s, 'startWithSlate': false, 'monitorStream': { "
        "'broadcastStreamDelayMs': 0, 'enableMonitorStream': true }}}",
        Quoted(FieldText(info.id)).c_str(), Quoted(FieldText(info.title)).c_str(),
        Quoted(FieldText(info.description)).c_str(), Quoted(FieldText(info.privacyStatus)).c_str(),
        Flag(info.enableDvr), Flag(info.enableEmbed), Flag(info.recordFromStart));
}

// The account's default broadcast: its ID into `id`, its channel ID into `channelId`.
int DefaultBroadcastLookup(const char* accessToken, std::string& id, char* channelId) {
    const Answer answer = ApiGet(accessToken, "/youtube/v3/liveBroadcasts?part=snippet&default=true");
    // 400 answers name a refused schedule.
    if (const int failed = ApiStatusNamingRefusal(answer, false)) return failed;
    // An ID that would not fit a record's ID field counts as missing.
    if (JsonStringAfterKey(answer.body(), "id", id) != JsonResult::Found ||
        !Fits(id, sizeof(YoutubeBroadcastInfo::id))) {
        return ResultValueMissing;
    }
    // The host's buffer has no size of its own: a channel ID never takes more than a
    // working text's 1024 bytes of it, and a longer one counts as missing.
    std::string channel;
    if (JsonStringAfterKey(answer.body(), "channelId", channel) != JsonResult::Found ||
        !CopyWhole(channelId, kChannelIdRoom, channel)) {
        return ResultValueMissing;
    }
    return ResultOk;
}

// The account's default stream: its ID into info.boundStreamId, its ingest address and
// stream name into `stream`; nothing is written unless all three came back.
int DefaultStreamLookup(const char* accessToken, YoutubeBroadcastInfo& info,
                        YoutubeStreamInfo& stream) {
    const Answer answer = ApiGet(accessToken, "/youtube/v3/liveStreams?part=cdn&default=true");
    // 400 answers name a refused schedule.
    if (const int failed = ApiStatusNamingRefusal(answer, false)) return failed;
    std::string id, address, name;
    const bool found = JsonStringAfterKey(answer.body(), "id", id) == JsonResult::Found &&
                       JsonStringAfterKey(answer.body(), "ingestionAddress", address) == JsonResult::Found &&
                       JsonStringAfterKey(answer.body(), "streamName", name) == JsonResult::Found;
    report::Secret(name);  // the stream's key
    // All or nothing: a value that would not fit its field counts as missing.
    if (!found || !Fits(id, sizeof info.boundStreamId) ||
        !Fits(address, sizeof stream.ingestionAddress) || !Fits(name, sizeof stream.streamName)) {
        return ResultValueMissing;
    }
    CopyWhole(info.boundStreamId, id);
    CopyWhole(stream.ingestionAddress, address);
    CopyWhole(stream.streamName, name);
    return ResultOk;
}

// Sets the stream's format, leaving its title and description.
int StreamFormatUpdate(const char* accessToken, const char* streamId, const char* format) {
    const std::string body = Format("{'id': '%s', 'cdn': {'format': '%s','ingestionType': 'rtmp'}}",
                                    Quoted(streamId).c_str(), Quoted(format).c_str());
    return ApiStatusResult(Exchange(WithWriteHead(
        Request::Custom(Method::Put, ApiUrl("/youtube/v3/liveStreams?part=id%2Ccdn"), body),
        accessToken)));
}

// The tags as the single-quoted body lists them: 'a','b','c' (empty without tags), each
// escaped for that body.
std::string TagListText(std::string_view all) {
    std::string list;
    for (const std::string_view tag : TagsOf(all)) {
        list += list.empty() ? "'" : "','";
        list += Quoted(tag);
    }
    return list.empty() ? list : list + "'";
}

}  // namespace

// The event's title and description are escaped on their way into the body only.
std::string BroadcastInsertBody(const YoutubeBroadcastEvent& event, int monitorStream) {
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

int SetBroadcastInfo(const char* accessToken, const YoutubeBroadcastInfo& info) {
    // Scheduled from now for one year; at most one resend, with the fallback schedule, whose
    // answer decides.
    Answer answer = PutBroadcast(accessToken, ScheduledBody(info, OneYearFromNow()));
    if (AsksForAnotherStart(answer)) {
        answer = PutBroadcast(accessToken, ScheduledBody(info, kFallbackSchedule));
    }
    return ApiStatusNamingRefusal(answer, true);
}

// The account's default broadcast and stream, readied with the host's settings, the
// format and the video metadata.
int GoLiveNow(const char* accessToken, YoutubeBroadcastInfo& info, YoutubeStreamInfo& stream,
              const YoutubeVideoInfo& video, char* channelIdOut) {
    report::Step("default broadcast");
    std::string broadcastId;
    if (const int failed = DefaultBroadcastLookup(accessToken, broadcastId, channelIdOut)) {
        return failed;
    }
    report::Step("default stream");
    YoutubeBroadcastInfo found{};
    if (const int failed = DefaultStreamLookup(accessToken, found, stream)) return failed;
    CopyWhole(info.boundStreamId, FieldText(found.boundStreamId));
    CopyWhole(info.id, broadcastId);

    // The settings and the format are written as well as the service lets them be;
    // the metadata write decides the result (a failure of our own ends the chain).
    report::Step("broadcast update");
    const int updated = PutBroadcastSettings(accessToken, UnscheduledBody(info));
    if (FailedOnOurSide(updated)) return updated;
    report::Step("stream format");
    const int formatted = StreamFormatUpdate(accessToken, info.boundStreamId,
                                             std::string(FieldText(stream.format)).c_str());
    if (FailedOnOurSide(formatted)) return formatted;
    report::Step("video metadata");
    return WriteVideoInfo(accessToken, info.id, video);
}

int FindStream(const char* accessToken, YoutubeBroadcastInfo& info, YoutubeStreamInfo& stream) {
    report::Step("default stream");
    return DefaultStreamLookup(accessToken, info, stream);
}

int StreamInsert(const char* accessToken, YoutubeStreamInfo& stream, StreamIdField& id) {
    const std::string_view format = FieldText(stream.format);
    const std::string body = Format(
        "{'cdn': {'format': '%s','ingestionType': 'rtmp'},'snippet': {'title': '%s',"
        "'description': '%s'}}",
        Quoted(format).c_str(), Quoted(StreamTitle(format)).c_str(), kStreamDescription);
    return PostStream(accessToken, "/youtube/v3/liveStreams?part=cdn%2Csnippet", body, kRtmpIngest,
                      stream, id);
}

std::string StreamUpdateBody(const char* streamId, const char* format) {
    return Format(
        "{'id': '%s', 'cdn': {'format': '%s','ingestionType': 'rtmp'},'snippet': "
        "{'title': '%s','description': '%s'}}",
        Quoted(streamId).c_str(), Quoted(format).c_str(), Quoted(StreamTitle(format)).c_str(),
        kStreamDescription);
}

int WriteVideoInfo(const char* accessToken, const char* videoId, const YoutubeVideoInfo& video) {
    std::string description;
    if (const int stop = DescriptionToKeep(accessToken, videoId, description)) return stop;
    const std::string body = Format(
        "{ 'id': '%s', 'snippet': {  'categoryId': '%s',  'title': '%s',  'tags': [  %s  ], "
        "'description': '%s' }}",
        Quoted(videoId).c_str(), Quoted(FieldText(video.categoryId)).c_str(),
        QuotedLineText(FieldText(video.title), kTitleCapacity).c_str(),
        TagListText(FieldText(video.tags)).c_str(),
        QuotedLineText(description, kDescriptionCapacity).c_str());
    return PutVideo(accessToken, body);
}

int AfterBroadcastDelete(const char* accessToken, const char* /*broadcastId*/, const char* streamId) {
    // With the broadcast gone, its stream goes too; how the service takes that is not
    // reported, a failure of our own is.
    const Answer streamDeleted = Exchange(WithWriteHead(
        Request::Custom(Method::Delete, ApiUrl("/youtube/v3/liveStreams?id=" + UrlEscaped(streamId)), {}),
        accessToken));
    return FailedOnOurSide(streamDeleted.code()) ? streamDeleted.code() : ResultOk;
}

int RefuseTexts(std::initializer_list<SentText> /*texts*/) { return ResultOk; }

int Refined(int result) { return result; }

int CheckListPage(std::string_view /*body*/) { return ResultOk; }

IngestKeys RtmpIngestKeys() { return kRtmpIngest; }

int StreamHealth(const char* /*accessToken*/, const char* /*streamId*/, YoutubeStreamHealth& /*health*/) {
    report::Refusal("the stream's health is read from today's YouTube API; ServiceApi is original");
    return ResultInvalidArgument;
}

}  // namespace vendrel::youtube::original
