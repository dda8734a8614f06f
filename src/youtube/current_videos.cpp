// The video metadata write as today's YouTube API takes it.
#include <string>
#include <string_view>

#include "core/json_writer.hpp"
#include "core/record_fields.hpp"
#include "vendrel.h"
#include "youtube/current.hpp"
#include "youtube/video_info.hpp"

namespace vendrel::youtube::current {

namespace {

// The metadata write as today's service takes it: JSON, the tags one string each.
std::string CurrentVideoBody(std::string_view videoId, const YoutubeVideoInfo& video,
                             std::string_view description) {
    JsonArray tags;
    for (const std::string_view tag : TagsOf(FieldText(video.tags))) tags.Add(tag);
    return JsonObject()
        .Add("id", videoId)
        .Add("snippet", JsonObject()
                            .Add("categoryId", FieldText(video.categoryId))
                            .Add("title", FieldText(video.title))
                            .Add("tags", tags)
                            .Add("description", description))
        .Text();
}

}  // namespace

int WriteVideoInfo(const char* accessToken, const char* videoId, const YoutubeVideoInfo& video) {
    std::string description;
    if (const int stop = DescriptionToKeep(accessToken, videoId, description)) return stop;
    return PutVideo(accessToken, CurrentVideoBody(videoId, video, description));
}

}  // namespace vendrel::youtube::current
