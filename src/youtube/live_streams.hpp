#pragma once
// The live-stream requests that the go-live and creation chains run.
#include <string>

#include "vendrel.h"

namespace vendrel::youtube {

// The account's default broadcast: its ID into `id`, its channel ID into `channelId`
// (the caller's buffer, with room for a channel ID; one of 1024 bytes or more with its
// terminator counts as missing). 400 answers by BadRequestMapping without the embed message.
int DefaultBroadcastLookup(const char* accessToken, std::string& id, char* channelId);

// The account's default stream: its ID into info.boundStreamId, its ingest address and
// stream name into `stream`; nothing is written unless all three came back.
int DefaultStreamLookup(const char* accessToken, YoutubeBroadcastInfo& info,
                        YoutubeStreamInfo& stream);

// Sets the stream's format, leaving its title and description.
int StreamFormatUpdate(const char* accessToken, const char* streamId, const char* format);

// A new stream with stream.format: its ID into `id`, its addresses into `stream`.
int StreamInsert(const char* accessToken, YoutubeStreamInfo& stream, char (&id)[256]);

// Binds the stream to the broadcast.
int Bind(const char* accessToken, const char* broadcastId, const char* streamId);

}  // namespace vendrel::youtube
