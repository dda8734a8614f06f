#pragma once
// The video metadata write, shared by the export and the go-live and creation chains.
#include "vendrel.h"

namespace vendrel::youtube {

// Writes title, category and tags of the video, keeping its current description (an empty
// one when it cannot be read). The record is not changed.
int WriteVideoInfo(const char* accessToken, const char* videoId, const YoutubeVideoInfo& video);

}  // namespace vendrel::youtube
