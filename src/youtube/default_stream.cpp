// The account's default broadcast and stream: the stream's ingest settings read into the
// host's records, and the whole pair readied to go live in one call (broadcast settings,
// stream format and video metadata written).
#include <string>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/record_fields.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/broadcast_update.hpp"
#include "youtube/live_streams.hpp"
#include "youtube/video_info.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

namespace {

// The most a channel ID may take of the host's buffer, terminator included.
constexpr std::size_t kChannelIdRoom = 1024;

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

}  // namespace

extern "C" {

VENDREL_API int VENDREL_CALL GetDefaultStreamEX(const YoutubeOauth2Client* /*client*/,
                                                const char* accessToken,
                                                YoutubeBroadcastInfo* info,
                                                YoutubeStreamInfo* streamInfo) {
    return ReportedCall("GetDefaultStreamEX", [&]() -> int {
        // The records are written through, so they (and the token) must be there.
        if (!accessToken || !info || !streamInfo) return ResultInvalidArgument;
        return GuardedCall([&] {
            report::Step("default stream");
            return DefaultStreamLookup(accessToken, *info, *streamInfo);
        });
    });
}

VENDREL_API int VENDREL_CALL CreateStreamNow(const YoutubeOauth2Client* client,
                                             const char* accessToken,
                                             YoutubeBroadcastInfo* info,
                                             YoutubeStreamInfo* streamInfo,
                                             const YoutubeVideoInfo* videoInfo,
                                             char* channelIdOut) {
    return ReportedCall("CreateStreamNow", [&]() -> int {
        // The channel ID is written through, so its buffer must be there too.
        if (!client || !accessToken || !info || !streamInfo || !videoInfo || !channelIdOut) {
            return ResultInvalidArgument;
        }
        return GuardedCall([&]() -> int {
            report::Step("default broadcast");
            std::string broadcastId;
            if (const int failed = DefaultBroadcastLookup(accessToken, broadcastId, channelIdOut)) {
                return failed;
            }
            report::Step("default stream");
            YoutubeBroadcastInfo found{};
            if (const int failed = DefaultStreamLookup(accessToken, found, *streamInfo)) return failed;
            CopyWhole(info->boundStreamId, FieldText(found.boundStreamId));
            CopyWhole(info->id, broadcastId);

            // The settings and the format are written as well as the service lets them be;
            // the metadata write decides the result (a failure of our own ends the chain).
            report::Step("broadcast update");
            const int updated = PlainBroadcastUpdate(accessToken, *info);
            if (FailedOnOurSide(updated)) return updated;
            report::Step("stream format");
            const int formatted = StreamFormatUpdate(
                accessToken, info->boundStreamId, std::string(FieldText(streamInfo->format)).c_str());
            if (FailedOnOurSide(formatted)) return formatted;
            report::Step("video metadata");
            return WriteVideoInfo(accessToken, info->id, *videoInfo);
        });
    });
}

}  // extern "C"
