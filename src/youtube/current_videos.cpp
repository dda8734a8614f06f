// The video metadata write as today's YouTube API takes it: the video is read, its title,
// category (the video's own when the host names none) and tags set, and everything else of its snippet written back as it was (the
// service clears what an update leaves out), or nothing is written when the video already
// has the host's values.
//
// https://developers.google.com/youtube/v3/docs/videos/update (snippet.title and
// snippet.categoryId required; omitted snippet properties such as description, tags,
// defaultLanguage are deleted).
#include <string>
#include <string_view>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/json_writer.hpp"
#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/current.hpp"
#include "youtube/list_items.hpp"
#include "youtube/video_info.hpp"

namespace vendrel::youtube::current {

namespace {

// The members of a video's snippet that the library does not set and keeps.
constexpr const char* kKeptTexts[] = {"description", "defaultLanguage", "defaultAudioLanguage"};

struct VideoNow {
    ListItem snippet;  // the video's strings by name
    std::string tags;  // one per line
};

int ReadVideoNow(const char* accessToken, const char* videoId, VideoNow& now) {
    const Answer answer =
        ApiGet(accessToken, "/youtube/v3/videos?part=id%2Csnippet&id=" + UrlEscaped(videoId));
    ListPage page;
    if (const int failed = ReadListAnswer(answer, page)) return failed;
    if (page.items.empty()) return ResultValueMissing;
    now.snippet = std::move(page.items.front());
    JsonStringListAfterKey(answer.body(), "tags", now.tags);
    return ResultOk;
}

// The category to send: the host's, or the video's own when the host names none (the
// service requires one).
std::string_view CategoryOf(const YoutubeVideoInfo& video, const ListItem& now) {
    const std::string_view given = FieldText(video.categoryId);
    return given.empty() ? now.Get("categoryId") : given;
}

std::string VideoBody(std::string_view videoId, const YoutubeVideoInfo& video, const ListItem& kept) {
    JsonArray tags;
    for (const std::string_view tag : TagsOf(FieldText(video.tags))) tags.Add(tag);
    JsonObject snippet;
    snippet.Add("categoryId", CategoryOf(video, kept))
        .Add("title", FieldText(video.title))
        .Add("tags", tags);
    for (const char* name : kKeptTexts) {
        if (kept.Has(name)) snippet.Add(name, kept.Get(name));
    }
    // The description is sent even when empty, as before.
    if (!kept.Has("description")) snippet.Add("description", "");
    return JsonObject().Add("id", videoId).Add("snippet", snippet).Text();
}

}  // namespace

int WriteVideoInfo(const char* accessToken, const char* videoId, const YoutubeVideoInfo& video) {
    VideoNow now;
    if (const int failed = ReadVideoNow(accessToken, videoId, now)) return failed;
    const bool same = now.snippet.Get("title") == FieldText(video.title) &&
                      now.snippet.Get("categoryId") == CategoryOf(video, now.snippet) &&
                      now.tags == FieldText(video.tags);
    if (same) return ResultOk;
    return PutVideo(accessToken, VideoBody(videoId, video, now.snippet));
}

}  // namespace vendrel::youtube::current
