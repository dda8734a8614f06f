#pragma once
// What both faces' video metadata writes share: the tags of a record, the description the
// write keeps, and the write itself.
#include <string>
#include <string_view>
#include <vector>

#include "vendrel.h"

namespace vendrel::youtube {

// The tags of a record, one per line (none when it is empty; a line feed at the end gives
// an empty last tag).
std::vector<std::string_view> TagsOf(std::string_view all);

// Reads the video's current description, so that a metadata write keeps it (empty when the
// service does not give it). Nonzero when the write must not go ahead: the read failed on
// our side (no memory, no handle) or never reached the service's answer.
int DescriptionToKeep(const char* accessToken, const char* videoId, std::string& description);

// PUT videos (id, snippet) with the body as given; the usual status mapping.
int PutVideo(const char* accessToken, const std::string& body);

}  // namespace vendrel::youtube
