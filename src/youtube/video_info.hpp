#pragma once
// The video metadata write, shared by the export and the go-live and creation chains.
#include "vendrel.h"

namespace vendrel::youtube {

// Writes title, category and tags of the video, keeping its current description (an empty
// one when the service does not give it). When the read fails on our side (no memory, no
// handle) nothing is written and its code is returned. The record is not changed.
int WriteVideoInfo(const char* accessToken, const char* videoId, const YoutubeVideoInfo& video);

}  // namespace vendrel::youtube
