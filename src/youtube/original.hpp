#pragma once
// The original recipes of the YouTube calls, the entries of the original face.
#include <string>

#include "vendrel.h"
#include "youtube/face.hpp"
#include "youtube/live_streams.hpp"

namespace vendrel::youtube::original {

std::string BroadcastInsertBody(const YoutubeBroadcastEvent& event, int monitorStream);
int SetBroadcastInfo(const char* accessToken, const YoutubeBroadcastInfo& info);
int GoLiveNow(const char* accessToken, YoutubeBroadcastInfo& info, YoutubeStreamInfo& stream,
              const YoutubeVideoInfo& video, char* channelIdOut);
int FindStream(const char* accessToken, YoutubeBroadcastInfo& info, YoutubeStreamInfo& stream);
int StreamInsert(const char* accessToken, YoutubeStreamInfo& stream, StreamIdField& id);
std::string StreamUpdateBody(const char* streamId, const char* format);
int WriteVideoInfo(const char* accessToken, const char* videoId, const YoutubeVideoInfo& video);
int AfterBroadcastDelete(const char* accessToken, const char* broadcastId, const char* streamId);
int RefuseTexts(std::initializer_list<SentText> texts);
IngestKeys RtmpIngestKeys();
int Refined(int result);
int CheckListPage(std::string_view body);
int StreamHealth(const char* accessToken, const char* streamId, YoutubeStreamHealth& health);

}  // namespace vendrel::youtube::original
