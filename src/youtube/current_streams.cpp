// Live streams as today's YouTube API takes them: JSON bodies, the cdn settings by resolution
// and frame rate, and a reusable stream for the library's many broadcasts.
#include <string>
#include <string_view>

#include "core/json_writer.hpp"
#include "core/record_fields.hpp"
#include "core/settings.hpp"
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

}  // namespace vendrel::youtube::current
