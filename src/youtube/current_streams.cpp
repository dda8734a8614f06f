// Live streams as today's YouTube API takes them: JSON bodies, the cdn settings by resolution
// and frame rate, and a reusable stream for the library's many broadcasts.
#include <string>
#include <string_view>

#include "core/json_writer.hpp"
#include "core/record_fields.hpp"
#include "core/call_report.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
#include "youtube/api.hpp"
#include "youtube/list_items.hpp"
#include "vendrel.h"
#include "youtube/current.hpp"
#include "youtube/live_streams.hpp"

namespace vendrel::youtube::current {

namespace {

// The stream's cdn settings as today's service takes them: its resolution and frame rate
// with RTMP ingestion, and cdn.format beside them, which Google's description of the API
// still marks required (and deprecated):
// https://developers.google.com/youtube/v3/live/docs/liveStreams#cdn.format
JsonObject CdnSettings(std::string_view format) {
    const CdnResolution cdn = CdnResolutionOf(format);
    return JsonObject()
        .Add("ingestionType", "rtmp")
        .Add("format", cdn.resolution)
        .Add("resolution", cdn.resolution)
        .Add("frameRate", cdn.frameRate);
}

// A stream write with the library's own title and description for the format.
std::string CurrentStreamBody(std::string_view id, std::string_view format, bool withSnippet,
                              bool reusable) {
    JsonObject body;
    if (!id.empty()) body.Add("id", id);
    body.Add("cdn", CdnSettings(format));
    if (withSnippet) {
        body.Add("snippet",
                 JsonObject().Add("title", StreamTitle(format)).Add("description", kStreamDescription));
    }
    if (reusable) body.Add("contentDetails", JsonObject().AddBool("isReusable", true));
    return body.Text();
}

}  // namespace

int RefuseTexts(std::initializer_list<SentText> texts) {
    for (const SentText& sent : texts) RequireUtf8(sent.field, sent.text);
    return ResultOk;
}

int Refined(int result) {
    // Reasons of https://developers.google.com/youtube/v3/docs/errors and
    // https://developers.google.com/youtube/v3/live/docs/errors (liveStreamingNotEnabled).
    if (result != ResultForbidden && result != ResultFailed) return result;
    const VendrelCallReport last = report::Copy();
    if (last.httpStatus == 429) return ResultRateLimited;
    if (last.httpStatus != 403) return result;
    const std::string_view reason = last.serviceReason;
    if (reason == "liveStreamingNotEnabled") return ResultStreamingNotEnabled;
    if (reason == "quotaExceeded" || reason == "dailyLimitExceeded" || reason == "rateLimitExceeded" ||
        reason == "userRateLimitExceeded") {
        return ResultRateLimited;
    }
    return result;
}

IngestKeys IngestKeysOfSetting() {
    return GetSetting(Setting::IngestProtocol) == "rtmps" ? kRtmpsIngest : kRtmpIngest;
}

int StreamInsert(const char* accessToken, YoutubeStreamInfo& stream, StreamIdField& id) {
    // Today's service keeps a stream for many broadcasts, so the stream is made reusable.
    return PostStream(accessToken, "/youtube/v3/liveStreams?part=cdn%2Csnippet%2CcontentDetails",
                      CurrentStreamBody("", FieldText(stream.format), true, true),
                      IngestKeysOfSetting(), stream, id);
}

std::string StreamUpdateBody(const char* streamId, const char* format) {
    return CurrentStreamBody(streamId, format, true, false);
}

int StreamHealth(const char* accessToken, const char* streamId, YoutubeStreamHealth& health) {
    health = YoutubeStreamHealth{};
    const Answer answer = ApiGet(accessToken, "/youtube/v3/liveStreams?part=id%2Cstatus&id=" + UrlEscaped(streamId));
    ListPage page;
    if (const int failed = ReadListAnswer(answer, page)) return failed;
    // The stream's status object holds streamStatus and healthStatus.status (the only
    // member named "status" whose value is a string).
    if (page.items.empty() || page.items.front().Get("streamStatus").empty()) return ResultValueMissing;
    const ListItem& stream = page.items.front();
    CopyCut(health.streamStatus, stream.Get("streamStatus"));
    CopyCut(health.healthStatus, stream.Get("status"));

    // Every configuration issue's reason, in the answer's order, as many as fit whole.
    std::string issues;
    bool reasonNext = false;
    JsonWalkStrings(answer.body(), [&](std::string_view text, std::size_t) {
        if (reasonNext) {
            reasonNext = false;
            const std::size_t grown = issues.size() + (issues.empty() ? 0 : 1) + text.size();
            if (grown < sizeof health.issues) {
                if (!issues.empty()) issues += ';';
                issues += text;
            }
            return;
        }
        reasonNext = text == "reason";
    });
    CopyCut(health.issues, issues);
    return ResultOk;
}

}  // namespace vendrel::youtube::current
