// Writing a broadcast's title, description, privacy and content settings back to YouTube:
// scheduled from now for one year (the export), or without a schedule (the go-live chain).
#include <string>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "vendrel.h"
#include "youtube/broadcast_update.hpp"
#include "youtube/api.hpp"

using namespace vendrel;
using namespace vendrel::youtube;

namespace {

constexpr const char* kUpdatePath =
    "/youtube/v3/liveBroadcasts?part=id%2Csnippet%2Cstatus%2CcontentDetails";

// When the service refuses the start of a schedule it gets one far ahead instead.
const Schedule kFallbackSchedule{"2034-01-30T00:00:00.000Z", "2034-01-30T01:00:00.000Z"};

std::string ScheduledBody(const YoutubeBroadcastInfo& info, const Schedule& schedule) {
    if (SpeaksCurrentApi()) {
        BroadcastWrite write = HostSettingsOf(info);
        write.id = FieldText(info.id);
        write.scheduledStartTime = schedule.start;
        write.scheduledEndTime = schedule.end;
        return BroadcastJson(write);
    }
    return Format(
        "{'id': '%s','snippet': {'scheduledEndTime': '%s','scheduledStartTime': '%s',"
        "'title': '%s','description': '%s'},'status': {'privacyStatus': '%s'}, "
        "'contentDetails': { 'enableLowLatency': true,'enableContentEncryption': false, "
        "'enableDvr': %s, 'enableEmbed': %s, 'recordFromStart': %s, 'startWithSlate': false, "
        "'monitorStream': { 'broadcastStreamDelayMs': 0, 'enableMonitorStream': true }}}",
        Quoted(FieldText(info.id)).c_str(), schedule.end.c_str(), schedule.start.c_str(),
        QuotedLineText(FieldText(info.title), sizeof info.title).c_str(),
        QuotedLineText(FieldText(info.description), sizeof info.description).c_str(),
        Quoted(FieldText(info.privacyStatus)).c_str(), Flag(info.enableDvr),
        Flag(info.enableEmbed), Flag(info.recordFromStart));
}

std::string PlainBody(const YoutubeBroadcastInfo& info) {
    return Format(
        "{'id': '%s','snippet': {'title': '%s','description': '%s'},'status': "
        "{'privacyStatus': '%s'}, 'contentDetails': { 'enableLowLatency': true, "
        "'enableContentEncryption': false, 'enableDvr': %s, 'enableEmbed': %s, "
        "'recordFromStart': %s, 'startWithSlate': false, 'monitorStream': { "
        "'broadcastStreamDelayMs': 0, 'enableMonitorStream': true }}}",
        Quoted(FieldText(info.id)).c_str(), Quoted(FieldText(info.title)).c_str(),
        Quoted(FieldText(info.description)).c_str(), Quoted(FieldText(info.privacyStatus)).c_str(),
        Flag(info.enableDvr), Flag(info.enableEmbed), Flag(info.recordFromStart));
}

Answer PutBroadcast(const char* accessToken, const std::string& body) {
    return Exchange(
        WithWriteHead(Request::Custom(Method::Put, ApiUrl(kUpdatePath), body), accessToken));
}

bool AsksForAnotherStart(const Answer& answer) {
    return answer.Completed() && answer.status() == 400 &&
           FirstReason(answer.body()) == "invalidScheduledStartTime";
}

}  // namespace

namespace vendrel::youtube {

int PlainBroadcastUpdate(const char* accessToken, const YoutubeBroadcastInfo& info) {
    return PutBroadcastSettings(accessToken, PlainBody(info));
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
    return ReportedCall("SetYoutubeBroadcastInfo", [&]() -> int {
        if (!client || !accessToken || !info) return ResultInvalidArgument;
        Answer answer = PutBroadcast(accessToken, ScheduledBody(*info, OneYearFromNow()));
        // At most one resend, with the fallback schedule; its answer decides.
        if (AsksForAnotherStart(answer)) {
            answer = PutBroadcast(accessToken, ScheduledBody(*info, kFallbackSchedule));
        }
        return ApiStatusNamingRefusal(answer, true);
    });
}

}  // extern "C"
