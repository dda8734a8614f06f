// YouTube live streams: reading a stream's ingest settings, setting its format, creating
// one, and binding a stream to a broadcast.
#include <string>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/face.hpp"
#include "youtube/live_streams.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

namespace vendrel::youtube {

std::string StreamTitle(std::string_view format) { return kStreamTitlePrefix + std::string(format); }

CdnResolution CdnResolutionOf(std::string_view format) {
    // The format words name a resolution, "_hfr" a high frame rate; the service knows
    // these resolutions, and "variable" for everything else.
    constexpr std::string_view kHighFrameRate = "_hfr";
    const bool high = format.size() > kHighFrameRate.size() &&
                      format.substr(format.size() - kHighFrameRate.size()) == kHighFrameRate;
    const std::string_view resolution =
        high ? format.substr(0, format.size() - kHighFrameRate.size()) : format;
    for (const char* known : {"240p", "360p", "480p", "720p", "1080p", "1440p", "2160p"}) {
        if (resolution == known) return {known, high ? "60fps" : "30fps"};
    }
    return {"variable", "variable"};
}

int PostStream(const char* accessToken, const char* pathAndQuery, const std::string& body,
               const IngestKeys& keys, YoutubeStreamInfo& stream, StreamIdField& id) {
    const Answer answer = Exchange(
        WithWriteHead(Request::Post(ApiUrl(pathAndQuery), body).Timeout(0), accessToken));
    if (const int failed = ApiStatusResult(answer)) return failed;

    std::string value;
    CopyCut(id, "");
    if (JsonStringAfterKey(answer.body(), "id", value) == JsonResult::Found) CopyWhole(id, value);
    CopyCut(stream.ingestionAddress, "");
    if (JsonStringAfterKey(answer.body(), keys.address, value) == JsonResult::Found) {
        CopyWhole(stream.ingestionAddress, value);
        CopyCut(stream.streamName, "");
        if (JsonStringAfterKey(answer.body(), "streamName", value) == JsonResult::Found) {
            report::Secret(value);  // the stream's key
            CopyWhole(stream.streamName, value);
            CopyCut(stream.backupIngestionAddress, "");
            if (JsonStringAfterKey(answer.body(), keys.backup, value) == JsonResult::Found) {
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
    return YoutubeCall("GetYoutubeStreamInfo", [&](const Face& face) -> int {
        if (!client || !accessToken || !streamId || !streamInfo) return ResultInvalidArgument;
        const Answer answer =
            ApiGet(accessToken, "/youtube/v3/liveStreams?part=cdn&id=" + UrlEscaped(streamId));
        if (const int failed = ApiStatusResult(answer)) return failed;
        // A field whose key is absent keeps what the caller had in it.
        const IngestKeys keys = face.ingestKeys();
        const KeyedField fields[] = {
            Keyed("format", streamInfo->format),
            Keyed("streamName", streamInfo->streamName),
            Keyed(keys.address, streamInfo->ingestionAddress),
            Keyed(keys.backup, streamInfo->backupIngestionAddress),
        };
        std::string value;
        for (const KeyedField& f : fields) {
            if (JsonStringAfterKey(answer.body(), f.key, value) == JsonResult::Found) {
                CopyCut(f.field, f.size, value);
            }
        }
        report::Secret(FieldText(streamInfo->streamName));  // the stream's key
        const bool usable = !FieldText(streamInfo->streamName).empty() &&
                            !FieldText(streamInfo->ingestionAddress).empty();
        return usable ? ResultOk : ResultValueMissing;
    });
}

VENDREL_API int VENDREL_CALL GetYoutubeStreamHealth(const YoutubeOauth2Client* client,
                                                    const char* accessToken,
                                                    const char* streamId,
                                                    YoutubeStreamHealth* health) {
    return YoutubeCall("GetYoutubeStreamHealth", [&](const Face& face) -> int {
        if (!client || !accessToken || !streamId || !health) return ResultInvalidArgument;
        return face.streamHealth(accessToken, streamId, *health);
    });
}

VENDREL_API int VENDREL_CALL SetYoutubeStreamInfo(const YoutubeOauth2Client* client,
                                                  const char* accessToken,
                                                  const char* streamId, const char* format) {
    return YoutubeCall("SetYoutubeStreamInfo", [&](const Face& face) -> int {
        if (!client || !accessToken || !streamId || !format) return ResultInvalidArgument;
        if (const int refused = face.refuseTexts({{"streamId", streamId}, {"format", format}})) return refused;
        const std::string body = face.streamUpdateBody(streamId, format);
        return ApiStatusResult(Exchange(WithWriteHead(
            Request::Custom(Method::Put, ApiUrl("/youtube/v3/liveStreams?part=id%2Ccdn%2Csnippet"), body),
            accessToken)));
    });
}

}  // extern "C"
