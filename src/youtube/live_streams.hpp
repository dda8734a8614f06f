#pragma once
// The live-stream steps that CreateStreamNow and the broadcast creation chain run.
#include "vendrel.h"

namespace vendrel::youtube {

// Sets the stream's format, leaving its title and description.
int StreamFormatUpdate(const char* accessToken, const char* streamId, const char* format);

// A stream ID field of the host's records.
using StreamIdField = char[sizeof(YoutubeBroadcastEvent::boundStreamId)];

// A new stream with stream.format: its ID into `id`, its addresses into `stream`.
int StreamInsert(const char* accessToken, YoutubeStreamInfo& stream, StreamIdField& id);

// Binds the stream to the broadcast.
int Bind(const char* accessToken, const char* broadcastId, const char* streamId);

}  // namespace vendrel::youtube
