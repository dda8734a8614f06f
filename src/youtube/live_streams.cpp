// YouTube live streams: reading a stream's ingest settings, setting its format, creating
// one, finding the account's defaults, and binding a stream to a broadcast.
#include <string>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/live_api.hpp"
#include "youtube/live_streams.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

namespace {

constexpr const char* kStreamDescription = "Quorvane RTMP Generic Stream";

// The most a channel ID may take of the host's buffer, terminator included.
constexpr std::size_t kChannelIdRoom = 1024;

std::string StreamTitle(std::string_view format) {
    return "Quorvane RTMP Stream " + std::string(format);
}

// A read of the default broadcast or stream: 400 answers name a refused schedule.
int DefaultLookupStatus(const Answer& answer) {
    if (answer && answer.status() == 400) return BadRequestMapping(answer.body(), false);
    return ApiStatusResult(answer);
}

Answer Read(const char* accessToken, const std::string& pathAndQuery) {
    return Exchange(WithBearer(Request::Get(ApiUrl(pathAndQuery)), accessToken));
}

}  // namespace

namespace vendrel::youtube {

int DefaultBroadcastLookup(const char* accessToken, std::string& id, char* channelId) {
    const Answer answer = Read(accessToken, "/youtube/v3/liveBroadcasts?part=snippet&default=true");
    if (const int failed = DefaultLookupStatus(answer)) return failed;
    std::string channel;
    // An ID that would not fit a record's ID field counts as missing.
    if (JsonStringAfterKey(answer.body(), "id", id) != kJsonFound ||
        id.size() >= sizeof(YoutubeBroadcastInfo::id)) {
        return ResultValueMissing;
    }
    // The host's buffer has no size of its own: a channel ID never takes more than a
    // working text's 1024 bytes of it, and a longer one counts as missing.
    if (JsonStringAfterKey(answer.body(), "channelId", channel) != kJsonFound ||
        channel.size() >= kChannelIdRoom) {
        return ResultValueMissing;
    }
    channel.copy(channelId, channel.size());
    channelId[channel.size()] = '\0';
    return ResultOk;
}

int DefaultStreamLookup(const char* accessToken, YoutubeBroadcastInfo& info,
                        YoutubeStreamInfo& stream) {
    const Answer answer = Read(accessToken, "/youtube/v3/liveStreams?part=cdn&default=true");
    if (const int failed = DefaultLookupStatus(answer)) return failed;
    std::string id, address, name;
    const bool found = JsonStringAfterKey(answer.body(), "id", id) == kJsonFound &&
                       JsonStringAfterKey(answer.body(), "ingestionAddress", address) == kJsonFound &&
                       JsonStringAfterKey(answer.body(), "streamName", name) == kJsonFound;
    // All or nothing: a value that would not fit its field counts as missing.
    if (!found || id.size() >= sizeof info.boundStreamId ||
        address.size() >= sizeof stream.ingestionAddress ||
        name.size() >= sizeof stream.streamName) {
        return ResultValueMissing;
    }
    CopyWhole(info.boundStreamId, id);
    CopyWhole(stream.ingestionAddress, address);
    CopyWhole(stream.streamName, name);
    return ResultOk;
}

int StreamFormatUpdate(const char* accessToken, const char* streamId, const char* format) {
    if (!accessToken || !streamId || !format) return ResultInvalidArgument;
    const std::string body =
        Format("{'id': '%s', 'cdn': {'format': '%s','ingestionType': 'rtmp'}}",
               Quoted(streamId).c_str(), Quoted(format).c_str());
    return ApiStatusResult(Exchange(WithWriteHead(
        Request::Custom(Method::Put, ApiUrl("/youtube/v3/liveStreams?part=id%2Ccdn"), body),
        accessToken)));
}

int StreamInsert(const char* accessToken, YoutubeStreamInfo& stream, char (&id)[256]) {
    const std::string_view format = FieldText(stream.format);
    const std::string body = Format(
        "{'cdn': {'format': '%s','ingestionType': 'rtmp'},'snippet': {'title': '%s',"
        "'description': '%s'}}",
        Quoted(format).c_str(), Quoted(StreamTitle(format)).c_str(), kStreamDescription);
    // The insert runs without a total timeout of its own (the stall guard still applies).
    const Answer answer = Exchange(WithWriteHead(
        Request::Post(ApiUrl("/youtube/v3/liveStreams?part=cdn%2Csnippet"), body).Timeout(0),
        accessToken));
    if (const int failed = ApiStatusResult(answer)) return failed;

    // Each field is cleared and then filled only with a value that fits it whole.
    std::string value;
    CopyCut(id, "");
    if (JsonStringAfterKey(answer.body(), "id", value) == kJsonFound) CopyWhole(id, value);
    CopyCut(stream.ingestionAddress, "");
    if (JsonStringAfterKey(answer.body(), "ingestionAddress", value) == kJsonFound) {
        CopyWhole(stream.ingestionAddress, value);
        CopyCut(stream.streamName, "");
        if (JsonStringAfterKey(answer.body(), "streamName", value) == kJsonFound) {
            CopyWhole(stream.streamName, value);
            CopyCut(stream.backupIngestionAddress, "");
            if (JsonStringAfterKey(answer.body(), "backupIngestionAddress", value) == kJsonFound) {
                CopyWhole(stream.backupIngestionAddress, value);
            }
        }
    }
    const bool complete = !FieldText(id).empty() && !FieldText(stream.streamName).empty() &&
                          !FieldText(stream.ingestionAddress).empty();
    return complete ? ResultOk : ResultValueMissing;
}

int Bind(const char* accessToken, const char* broadcastId, const char* streamId) {
    const std::string url = ApiUrl("/youtube/v3/liveBroadcasts/bind?id=" + UrlEscaped(broadcastId) +
                                   "&part=id&streamId=" + UrlEscaped(streamId));
    // The answer is not read: the status alone tells.
    return ApiStatusResult(
        Exchange(WithWriteHead(Request::Post(url, "").Timeout(0), accessToken)));
}

}  // namespace vendrel::youtube

extern "C" {

VENDREL_API int VENDREL_CALL GetYoutubeStreamInfo(const YoutubeOauth2Client* client,
                                                  const char* accessToken,
                                                  const char* streamId,
                                                  YoutubeStreamInfo* streamInfo) {
    if (!client || !accessToken || !streamId || !streamInfo) return ResultInvalidArgument;
    return GuardedCall([&]() -> int {
        const Answer answer =
            Read(accessToken, "/youtube/v3/liveStreams?part=cdn&id=" + UrlEscaped(streamId));
        if (const int failed = ApiStatusResult(answer)) return failed;
        // A field whose key is absent keeps what the caller had in it.
        struct {
            const char* key;
            char* field;
            std::size_t size;
        } const fields[] = {
            {"format", streamInfo->format, sizeof streamInfo->format},
            {"streamName", streamInfo->streamName, sizeof streamInfo->streamName},
            {"ingestionAddress", streamInfo->ingestionAddress, sizeof streamInfo->ingestionAddress},
            {"backupIngestionAddress", streamInfo->backupIngestionAddress,
             sizeof streamInfo->backupIngestionAddress},
        };
        std::string value;
        for (const auto& f : fields) {
            if (JsonStringAfterKey(answer.body(), f.key, value) == kJsonFound) {
                CopyCut(f.field, f.size, value);
            }
        }
        const bool usable = !FieldText(streamInfo->streamName).empty() &&
                            !FieldText(streamInfo->ingestionAddress).empty();
        return usable ? ResultOk : ResultValueMissing;
    });
}

VENDREL_API int VENDREL_CALL SetYoutubeStreamInfo(const YoutubeOauth2Client* client,
                                                  const char* accessToken,
                                                  const char* streamId, const char* format) {
    if (!client || !accessToken || !streamId || !format) return ResultInvalidArgument;
    return GuardedCall([&]() -> int {
        const std::string body = Format(
            "{'id': '%s', 'cdn': {'format': '%s','ingestionType': 'rtmp'},'snippet': "
            "{'title': '%s','description': '%s'}}",
            Quoted(streamId).c_str(), Quoted(format).c_str(), Quoted(StreamTitle(format)).c_str(),
            kStreamDescription);
        return ApiStatusResult(Exchange(WithWriteHead(
            Request::Custom(Method::Put, ApiUrl("/youtube/v3/liveStreams?part=id%2Ccdn%2Csnippet"), body),
            accessToken)));
    });
}

VENDREL_API int VENDREL_CALL GetDefaultStreamEX(const YoutubeOauth2Client* /*client*/,
                                                const char* accessToken,
                                                YoutubeBroadcastInfo* info,
                                                YoutubeStreamInfo* streamInfo) {
    // The records are written through, so they (and the token) must be there.
    if (!accessToken || !info || !streamInfo) return ResultInvalidArgument;
    return GuardedCall([&] { return DefaultStreamLookup(accessToken, *info, *streamInfo); });
}

}  // extern "C"
