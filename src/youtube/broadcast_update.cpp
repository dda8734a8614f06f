// Writing a broadcast's title, description, privacy and content settings back to YouTube.
#include <string>

#include "core/call_frame.hpp"
#include "core/record_fields.hpp"
#include "core/exchange.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/broadcast_update.hpp"
#include "youtube/face.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

namespace vendrel::youtube {

Answer PutBroadcast(const char* accessToken, const std::string& body) {
    return Exchange(WithWriteHead(
        Request::Custom(Method::Put,
                        ApiUrl("/youtube/v3/liveBroadcasts?part=id%2Csnippet%2Cstatus%2CcontentDetails"),
                        body),
        accessToken));
}

bool AsksForAnotherStart(const Answer& answer) {
    return answer.Completed() && answer.status() == 400 &&
           FirstReason(answer.body()) == "invalidScheduledStartTime";
}

int PutBroadcastSettings(const char* accessToken, const std::string& body) {
    Answer answer = PutBroadcast(accessToken, body);
    if (AsksForAnotherStart(answer)) answer = PutBroadcast(accessToken, body);
    return ApiStatusResult(answer);
}

}  // namespace vendrel::youtube

extern "C" {

VENDREL_API int VENDREL_CALL SetYoutubeBroadcastInfo(const YoutubeOauth2Client* client,
                                                     const char* accessToken,
                                                     const YoutubeBroadcastInfo* info) {
    return YoutubeCall("SetYoutubeBroadcastInfo", [&](const Face& face) -> int {
        if (!client || !accessToken || !info) return ResultInvalidArgument;
        if (const int refused = face.refuseTexts(
                {{"info.id", FieldText(info->id)}, {"info.title", FieldText(info->title)},
                 {"info.description", FieldText(info->description)},
                 {"info.privacyStatus", FieldText(info->privacyStatus)}})) {
            return refused;
        }
        return face.setBroadcastInfo(accessToken, *info);
    });
}

}  // extern "C"
