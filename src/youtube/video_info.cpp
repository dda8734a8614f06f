// A broadcast's video metadata (title, tags, category, and the description that a write
// keeps), and a region's assignable video categories.
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/face.hpp"
#include "youtube/video_info.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

namespace {

Answer ReadVideo(const char* accessToken, const char* videoId) {
    return ApiGet(accessToken, "/youtube/v3/videos?part=id%2Csnippet&id=" + UrlEscaped(videoId));
}

// The joined tags up to the last whole tag that leaves room for the terminator in
// `capacity` bytes: a tag that does not fit, and every tag after it, is left out, so that
// no fragment of a tag reaches the record (and, written back, the video).
std::string_view WholeTagsThatFit(std::string_view joined, std::size_t capacity) {
    if (joined.size() < capacity) return joined;
    const std::size_t lastBreak = joined.rfind('\n', capacity - 1);
    return joined.substr(0, lastBreak == std::string_view::npos ? 0 : lastBreak);
}

// The region's assignable categories into the first `capacity` entries; how many there
// are, also past the capacity. A category is written only once it is known to be kept, so
// no entry past the kept ones (nor past the capacity) is touched.
int ReadCategories(const char* accessToken, const char* regionCode, const char* hl,
                   YoutubeCategory* categories, int capacity, int* count) {
    const Answer answer =
        ApiGet(accessToken, "/youtube/v3/videoCategories?part=id%2Csnippet&hl=" +
                                UrlEscaped(hl) + "&regionCode=" + UrlEscaped(regionCode));
    if (const int failed = ApiStatusResult(answer)) return failed;

    // "id" and "title" fill the category being read; an "assignable" of true keeps it and
    // starts a fresh one, any other value lets the next category overwrite it.
    enum class Next { Nothing, Id, Title } next = Next::Nothing;
    YoutubeCategory reading{};
    int kept = 0;
    const JsonResult walked =
        JsonWalkStrings(answer.body(), [&](std::string_view text, std::size_t quote) {
            if (next == Next::Id) CopyCut(reading.id, text);
            if (next == Next::Title) CopyCut(reading.title, text);
            if (next != Next::Nothing) {
                next = Next::Nothing;
                return;
            }
            if (text == "id") next = Next::Id;
            else if (text == "title") next = Next::Title;
            else if (text == "assignable" && FlagTrueNear(answer.body(), quote)) {
                if (kept < capacity) categories[kept] = reading;
                ++kept;
                reading = YoutubeCategory{};
            }
        });
    if (walked == JsonResult::NoTokenizer) return ResultFailed;
    if (kept == 0) return ResultValueMissing;
    *count = kept;
    return kept > capacity ? ResultBufferTooSmall : ResultOk;
}

}  // namespace

namespace vendrel::youtube {

// The tags of the record, one per line (none when it is empty; a line feed at the end gives
// an empty last tag).
std::vector<std::string_view> TagsOf(std::string_view all) {
    std::vector<std::string_view> tags;
    for (std::size_t start = 0; !all.empty();) {
        const std::size_t end = all.find('\n', start);
        tags.push_back(all.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return tags;
}

int DescriptionToKeep(const char* accessToken, const char* videoId, std::string& description) {
    // A video whose description the service does not give gets an empty one. When the read
    // failed on our side, or never reached the service's answer (the connection failed),
    // nothing is written: an empty description would replace the video's own.
    const Answer answer = ReadVideo(accessToken, videoId);
    const int read = ApiStatusResult(answer);
    if (FailedOnOurSide(read) || read == ResultTransportFailed) return read;
    description.clear();
    if (read == ResultOk) JsonStringAfterKey(answer.body(), "description", description);
    return ResultOk;
}

int PutVideo(const char* accessToken, const std::string& body) {
    return ApiStatusResult(Exchange(WithWriteHead(
        Request::Custom(Method::Put, ApiUrl("/youtube/v3/videos?part=id%2Csnippet"), body),
        accessToken)));
}

}  // namespace vendrel::youtube

extern "C" {

VENDREL_API int VENDREL_CALL GetYoutubeBroadcastVideoInfo(const YoutubeOauth2Client* client,
                                                          const char* accessToken,
                                                          const char* videoId,
                                                          YoutubeVideoInfo* videoInfo) {
    return YoutubeCall("GetYoutubeBroadcastVideoInfo", [&](const Face& /*face*/) -> int {
        if (!client || !accessToken || !videoId || !videoInfo) return ResultInvalidArgument;
        const Answer answer = ReadVideo(accessToken, videoId);
        if (const int failed = ApiStatusResult(answer)) return failed;
        std::string value;
        if (JsonStringListAfterKey(answer.body(), "tags", value) == JsonResult::Found) {
            CopyCut(videoInfo->tags, WholeTagsThatFit(value, sizeof videoInfo->tags));
        }
        if (JsonStringAfterKey(answer.body(), "title", value) == JsonResult::Found) {
            CopyCut(videoInfo->title, value);
        }
        if (JsonStringAfterKey(answer.body(), "categoryId", value) == JsonResult::Found) {
            CopyCut(videoInfo->categoryId, value);
        }
        const bool named = !FieldText(videoInfo->title).empty() ||
                           !FieldText(videoInfo->categoryId).empty();
        return named ? ResultOk : ResultValueMissing;
    });
}

VENDREL_API int VENDREL_CALL SetYoutubeBroadcastVideoInfo(const YoutubeOauth2Client* client,
                                                          const char* accessToken,
                                                          const char* videoId,
                                                          const YoutubeVideoInfo* videoInfo) {
    return YoutubeCall("SetYoutubeBroadcastVideoInfo", [&](const Face& face) -> int {
        if (!client || !accessToken || !videoId || !videoInfo) return ResultInvalidArgument;
        if (const int refused = face.refuseTexts(
                {{"videoId", videoId}, {"videoInfo.title", FieldText(videoInfo->title)},
                 {"videoInfo.tags", FieldText(videoInfo->tags)},
                 {"videoInfo.categoryId", FieldText(videoInfo->categoryId)}})) {
            return refused;
        }
        return face.writeVideoInfo(accessToken, videoId, *videoInfo);
    });
}

VENDREL_API int VENDREL_CALL GetYoutubeCategoryList(const YoutubeOauth2Client* client,
                                                    const char* accessToken,
                                                    const char* regionCode, const char* hl,
                                                    YoutubeCategory* categories, int* count) {
    return YoutubeCall("GetYoutubeCategoryList", [&](const Face& /*face*/) -> int {
        // The entries are written as the answer is walked, so they must exist; the caller has
        // room for every category of the answer.
        if (!client || !accessToken || !regionCode || !hl || !categories || !count) {
            return ResultInvalidArgument;
        }
        return ReadCategories(accessToken, regionCode, hl, categories,
                              std::numeric_limits<int>::max(), count);
    });
}

VENDREL_API int VENDREL_CALL GetYoutubeCategoryListEx(const YoutubeOauth2Client* client,
                                                      const char* accessToken,
                                                      const char* regionCode, const char* hl,
                                                      YoutubeCategory* categories, int capacity,
                                                      int* count) {
    return YoutubeCall("GetYoutubeCategoryListEx", [&](const Face& /*face*/) -> int {
        if (!client || !accessToken || !regionCode || !hl || !count || capacity < 0 ||
            (capacity > 0 && !categories)) {
            return ResultInvalidArgument;
        }
        return ReadCategories(accessToken, regionCode, hl, categories, capacity, count);
    });
}

}  // extern "C"
