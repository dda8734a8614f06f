#pragma once
// The two faces of the YouTube API calls: the original recipes (byte for byte as they were
// first written against the service) and today's API. Each export asks for its face once,
// at the start of the call (the settings are pinned for the call, so the choice holds to its
// end), and runs the steps where the two differ through the face's table; what the two
// share (the records, the buffer forms, the call frame and report, the status maps and the
// reading of answers) is written once, in the export files.
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/call_frame.hpp"
#include "core/record_fields.hpp"
#include "vendrel.h"
#include "youtube/live_streams.hpp"

namespace vendrel::youtube {

// A text of the host's that a call sends, and the name the call report gives it.
struct SentText {
    const char* field;
    std::string_view text;
};

struct Face {
    // Checks the host's texts before any request: today's JSON bodies take UTF-8 only, so a
    // text that is not gives ResultInvalidArgument, the report naming it; the original
    // bodies take the bytes as they are.
    int (*refuseTexts)(std::initializer_list<SentText> texts);
    // The body of the broadcast insert that CreateYoutubeBroadcastEvent(Ex) sends.
    std::string (*broadcastInsertBody)(const YoutubeBroadcastEvent& event, int monitorStream);
    // SetYoutubeBroadcastInfo after its argument checks.
    int (*setBroadcastInfo)(const char* accessToken, const YoutubeBroadcastInfo& info);
    // CreateStreamNow after its argument checks.
    int (*goLiveNow)(const char* accessToken, YoutubeBroadcastInfo& info, YoutubeStreamInfo& stream,
                     const YoutubeVideoInfo& video, char* channelIdOut);
    // GetDefaultStreamEX after its argument checks.
    int (*findStream)(const char* accessToken, YoutubeBroadcastInfo& info, YoutubeStreamInfo& stream);
    // A new stream with stream.format: its ID into `id`, its addresses into `stream`.
    int (*streamInsert)(const char* accessToken, YoutubeStreamInfo& stream, StreamIdField& id);
    // The body of SetYoutubeStreamInfo's stream update.
    std::string (*streamUpdateBody)(const char* streamId, const char* format);
    // The video metadata write (title, category, tags), also the last step of the chains.
    int (*writeVideoInfo)(const char* accessToken, const char* videoId, const YoutubeVideoInfo& video);
    // DeleteYoutubeBroadcastEvent once the broadcast is gone: what becomes of its stream.
    int (*afterBroadcastDelete)(const char* accessToken, const char* broadcastId, const char* streamId);
    // The ingest addresses that a listed stream gives the host's stream record.
    IngestKeys (*ingestKeys)();
    // An export's result as the face reads the last refusal: today, a quota or rate
    // refusal gives ResultRateLimited and a channel without live streaming
    // ResultStreamingNotEnabled; the original face keeps the result.
    int (*refined)(int result);
    // GetYoutubeStreamHealth after its argument checks (a call of today's API only).
    int (*streamHealth)(const char* accessToken, const char* streamId, YoutubeStreamHealth& health);
};

// The face's check of the texts a chain of the broadcast, stream and video records sends.
inline int RefuseChainTexts(const Face& face, const YoutubeBroadcastInfo& info,
                            const YoutubeStreamInfo& stream, const YoutubeVideoInfo& video) {
    return face.refuseTexts(
        {{"info.title", FieldText(info.title)}, {"info.description", FieldText(info.description)},
         {"info.privacyStatus", FieldText(info.privacyStatus)}, {"streamInfo.format", FieldText(stream.format)},
         {"videoInfo.title", FieldText(video.title)}, {"videoInfo.tags", FieldText(video.tags)},
         {"videoInfo.categoryId", FieldText(video.categoryId)}});
}

// The face of this call, by the ServiceApi setting.
const Face& FaceOfCall();

// The frame of a YouTube export: the call report, the face chosen once for the call and
// handed to the body, and the body's result as the face reads the last refusal.
template <class Body>
int YoutubeCall(const char* exportName, Body&& body) noexcept {
    return ReportedCall(exportName, [&]() -> int {
        const Face& face = FaceOfCall();
        return face.refined(body(face));
    });
}

}  // namespace vendrel::youtube
