// The stream and the broadcast to go live with at once. Today's service has no default
// broadcast or stream any more (its face keeps a reusable stream of the library's own and an
// upcoming broadcast bound to it); the original face asks for the account's default broadcast
// and stream. Either way the host's records get the stream's ingest settings, and the pair is
// readied with the host's choices and video metadata.
#include "core/call_frame.hpp"
#include "core/record_fields.hpp"
#include "vendrel.h"
#include "youtube/face.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

extern "C" {

VENDREL_API int VENDREL_CALL GetDefaultStreamEX(const YoutubeOauth2Client* /*client*/,
                                                const char* accessToken,
                                                YoutubeBroadcastInfo* info,
                                                YoutubeStreamInfo* streamInfo) {
    return YoutubeCall("GetDefaultStreamEX", [&](const Face& face) -> int {
        // The records are written through, so they (and the token) must be there.
        if (!accessToken || !info || !streamInfo) return ResultInvalidArgument;
        return face.findStream(accessToken, *info, *streamInfo);
    });
}

VENDREL_API int VENDREL_CALL CreateStreamNow(const YoutubeOauth2Client* client,
                                             const char* accessToken,
                                             YoutubeBroadcastInfo* info,
                                             YoutubeStreamInfo* streamInfo,
                                             const YoutubeVideoInfo* videoInfo,
                                             char* channelIdOut) {
    return YoutubeCall("CreateStreamNow", [&](const Face& face) -> int {
        // The channel ID is written through, so its buffer must be there too.
        if (!client || !accessToken || !info || !streamInfo || !videoInfo || !channelIdOut) {
            return ResultInvalidArgument;
        }
        if (const int refused = RefuseChainTexts(face, *info, *streamInfo, *videoInfo)) return refused;
        return face.goLiveNow(accessToken, *info, *streamInfo, *videoInfo, channelIdOut);
    });
}

}  // extern "C"
