#pragma once
// The live-stream steps that CreateStreamNow and the broadcast creation chain run.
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

// Sets the stream's format, leaving its title and description.
int StreamFormatUpdate(const char* accessToken, const char* streamId, const char* format);

// A stream ID field of the host's records.
using StreamIdField = char[sizeof(YoutubeBroadcastEvent::boundStreamId)];

// A new stream with stream.format: its ID into `id`, its addresses into `stream`.
int StreamInsert(const char* accessToken, YoutubeStreamInfo& stream, StreamIdField& id);

// Binds the stream to the broadcast.
int Bind(const char* accessToken, const char* broadcastId, const char* streamId);

}  // namespace vendrel::youtube
