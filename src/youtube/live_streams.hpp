#pragma once
// The live-stream steps that both faces' go-live and creation chains run.
#include <string>
#include <string_view>

#include "vendrel.h"

namespace vendrel::youtube {

// The library's own streams are named for their format: "Quorvane RTMP Stream 1080p".
inline constexpr const char* kStreamTitlePrefix = "Quorvane RTMP Stream ";
inline constexpr const char* kStreamDescription = "Quorvane RTMP Generic Stream";
std::string StreamTitle(std::string_view format);

// What today's service takes in place of a format word: cdn.resolution and cdn.frameRate.
struct CdnResolution {
    const char* resolution;
    const char* frameRate;
};
CdnResolution CdnResolutionOf(std::string_view format);

// A stream ID field of the host's records.
using StreamIdField = char[sizeof(YoutubeBroadcastEvent::boundStreamId)];

// The keys of a stream's cdn.ingestionInfo that the host's ingest addresses come from.
struct IngestKeys {
    const char* address;
    const char* backup;
};
inline constexpr IngestKeys kRtmpIngest{"ingestionAddress", "backupIngestionAddress"};
inline constexpr IngestKeys kRtmpsIngest{"rtmpsIngestionAddress", "rtmpsBackupIngestionAddress"};

// Inserts a stream with the body as given (without a total timeout of its own; the stall
// guard still applies): its ID into `id`, its addresses into `stream`, each field cleared and
// then filled only with a value that fits it whole. -4 when the answer lacks the ID, the
// address or the stream name.
int PostStream(const char* accessToken, const char* pathAndQuery, const std::string& body,
               const IngestKeys& keys, YoutubeStreamInfo& stream, StreamIdField& id);

// Binds the stream to the broadcast.
int Bind(const char* accessToken, const char* broadcastId, const char* streamId);

}  // namespace vendrel::youtube
