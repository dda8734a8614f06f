#pragma once
// The result codes each export's comment in vendrel.h lists (its @retval lines), for the
// checks that a call never gives a code its documentation does not name. An export whose
// comment points to the common results may also give ResultOutOfMemory and
// ResultInvalidArgument (and, through the stall guard, ResultTransportFailed).
// Kept in step with the header by hand: a new code in a comment belongs here too.
#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "vendrel.h"

namespace vendrel::test {

struct DocumentedResults {
    std::string_view exportName;
    std::vector<int> codes;
    bool common;  // the comment refers to the results every service call may give
};

inline const std::vector<DocumentedResults>& AllDocumentedResults() {
    static const std::vector<DocumentedResults> table = {
        {"SetVendrelProxy", {ResultOk, ResultInvalidArgument}, true},
        {"GetVendrelProxy", {ResultOk, ResultInvalidArgument, ResultBufferTooSmall}, false},
        {"SetVendrelSetting", {ResultOk, ResultInvalidArgument}, false},
        {"GetVendrelLastCallReport", {ResultOk, ResultInvalidArgument}, false},
        {"SetTwitchClientId", {ResultOk, ResultInvalidArgument}, false},
        {"GetTwitchIngestServerCount", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultClientUnavailable}, true},
        {"GetTwitchIngestServer", {ResultOk, ResultInvalidArgument, ResultBufferTooSmall}, false},
        {"GetTwitchStreamKeybyImplicitGrant", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable}, true},
        {"GetTwitchChannelInfo", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable}, true},
        {"SetTwitchChannelInfo", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultClientUnavailable, ResultOutOfMemory}, true},
        {"SendTwitchDeviceCodeRequest", {ResultOk, ResultInvalidArgument, ResultTransportFailed, ResultFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable}, false},
        {"GetTwitchDeviceAccessToken", {ResultSlowDown, ResultPending, ResultOk, ResultValueMissing, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultBufferTooSmall, ResultClientUnavailable}, false},
        {"RefreshTwitchAccessToken", {ResultOk, ResultInvalidArgument, ResultBufferTooSmall, ResultUnauthorized, ResultFailed, ResultTransportFailed, ResultValueMissing, ResultClientUnavailable}, false},
        {"CheckTwitchAccessToken", {ResultOk, ResultUnauthorized, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable}, false},
        {"GetJustinTVStreamKey", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable}, true},
        {"TwitchPing", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed}, false},
        {"DoTwitchPing", {ResultOk, ResultFailed}, false},
        {"ClosePingService", {ResultOk, ResultFailed}, false},
        {"GetHITBOXCheckAccessToken", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultClientUnavailable}, true},
        {"GetHITBOXCheckUserAccess", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultClientUnavailable}, true},
        {"GetHitBoxAccessTokenByAccount", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable}, true},
        {"GetHitBoxAccessToken", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable}, true},
        {"GetHitBoxUserName", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable}, true},
        {"GetHITBOXIngestServerCount", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultClientUnavailable}, true},
        {"GetHITBOXIngestServer", {ResultOk, ResultInvalidArgument, ResultBufferTooSmall}, false},
        {"GetHitBoxStreamKey", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable, ResultStreamKeyMissing}, true},
        {"GetUStreamAccessToken", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable}, true},
        {"GetUStreamChannelCount", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultClientUnavailable}, true},
        {"GetUStreamChannelInfo", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable}, true},
        {"GetUStreamChannelUrl", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultClientUnavailable}, true},
        {"GetUStreamChannelList", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultOutOfMemory}, true},
        {"GetUStreamChannelCountBy3rdParty", {ResultOk, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultClientUnavailable}, true},
        {"GetUStreamChannelNameBy3rdParty", {ResultOk, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable}, true},
        {"GetUStreamUrlStreamBy3rdParty", {ResultOk, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable, ResultOutOfMemory}, true},
        {"GetUStreamUrlStream", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall}, true},
        {"GetNicoNicoStreamURLandURL", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultLoginTicketMissing, ResultClientUnavailable}, true},
        {"SendYoutubeOauth2Request", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultClientUnavailable}, true},
        {"SendYoutubeUploadOauth2Request", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultClientUnavailable}, true},
        {"GetYoutubeAccessToken", {ResultSlowDown, ResultPending, ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable}, true},
        {"RefreshYoutubeAccessToken", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable}, true},
        {"CheckYoutubeAccessTokenValid", {ResultOk, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultForbidden, ResultClientUnavailable}, true},
        {"GetYoutubeUserInfo", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultForbidden, ResultClientUnavailable}, true},
        {"GetYoutubeUserName", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultForbidden, ResultClientUnavailable}, true},
        {"GetYoutubeBroadcastInfo", {ResultOk, ResultInvalidArgument, ResultTransportFailed}, true},
        {"FreeYoutubeBroadcastList", {ResultOk, ResultInvalidArgument}, false},
        {"SetYoutubeBroadcastInfo", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultOutOfMemory, ResultStartTimeRejected, ResultEndTimeRejected, ResultValueRejected, ResultEmbedSettingRejected}, true},
        {"GetYoutubeStreamInfo", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable}, true},
        {"SetYoutubeStreamInfo", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultForbidden, ResultClientUnavailable}, true},
        {"GetDefaultStreamEX", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultStartTimeRejected, ResultEndTimeRejected, ResultValueRejected}, true},
        {"CreateStreamNow", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultOutOfMemory, ResultStartTimeRejected, ResultEndTimeRejected, ResultValueRejected}, true},
        {"SetYoutubeLiveStatus", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultForbidden, ResultClientUnavailable}, true},
        {"GetYoutubeBroadcastEventStatus", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable}, true},
        {"DeleteYoutubeBroadcastEvent", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultForbidden, ResultClientUnavailable}, true},
        {"GetYoutubeBroadcastVideoInfo", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable}, true},
        {"SetYoutubeBroadcastVideoInfo", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultOutOfMemory}, true},
        {"GetYoutubeCategoryList", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable}, true},
        {"GetYoutubeCategoryListEx", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultForbidden, ResultClientUnavailable}, true},
        {"CreateYoutubeBroadcastEvent", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultOutOfMemory, ResultStartTimeRejected, ResultEndTimeRejected, ResultValueRejected, ResultEmbedSettingRejected}, true},
        {"CreateYoutubeBroadcastEventEx", {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultOutOfMemory, ResultStartTimeRejected, ResultEndTimeRejected, ResultValueRejected, ResultEmbedSettingRejected}, true},
        {"GetCdnSupportVideoFormat", {ResultOk, ResultInvalidArgument}, false},
        {"GetCdnRecommendationList", {ResultOk, ResultInvalidArgument}, false},
        {"GetCdnRecommendation", {ResultOk, ResultInvalidArgument, ResultTransportFailed}, true},
    };
    return table;
}

// Whether the header lists this result for this export (an export it does not know: no).
inline bool IsDocumentedResult(std::string_view exportName, int result) {
    for (const auto& entry : AllDocumentedResults()) {
        if (entry.exportName != exportName) continue;
        if (std::find(entry.codes.begin(), entry.codes.end(), result) != entry.codes.end()) return true;
        return entry.common && (result == ResultOutOfMemory || result == ResultInvalidArgument ||
                                result == ResultTransportFailed);
    }
    return false;
}

}  // namespace vendrel::test
