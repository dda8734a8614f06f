#pragma once
// The records a go-live (CreateStreamNow) is given in the simulator tests: a broadcast with
// its title and privacy, a 720p stream, and its video under the same title in category 20
// (People & Blogs).
#include <cstdio>

#include "vendrel.h"

namespace vendrel::test {

struct GoLiveRecords {
    GoLiveRecords(const char* title, const char* privacy) {
        std::snprintf(info.title, sizeof info.title, "%s", title);
        std::snprintf(info.privacyStatus, sizeof info.privacyStatus, "%s", privacy);
        std::snprintf(stream.format, sizeof stream.format, "%s", "720p");
        std::snprintf(video.title, sizeof video.title, "%s", title);
        std::snprintf(video.categoryId, sizeof video.categoryId, "%s", "20");
    }
    YoutubeBroadcastInfo info{};
    YoutubeStreamInfo stream{};
    YoutubeVideoInfo video{};
};

}  // namespace vendrel::test
