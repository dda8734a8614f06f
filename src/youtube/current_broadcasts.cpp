// Broadcast writes as today's YouTube API takes them: RFC 8259 JSON from one writer.
#include <string>

#include "core/exchange.hpp"
#include "core/json_writer.hpp"
#include "core/record_fields.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/broadcast_update.hpp"
#include "youtube/current.hpp"

namespace vendrel::youtube::current {

namespace {

// When the service refuses the start of a schedule it gets one far ahead instead.
const Schedule kFallbackSchedule{"2034-01-30T00:00:00.000Z", "2034-01-30T01:00:00.000Z"};

std::string ScheduledBody(const YoutubeBroadcastInfo& info, const Schedule& schedule) {
    BroadcastWrite write = BroadcastChoicesOf(info);
    write.id = FieldText(info.id);
    write.scheduledStartTime = schedule.start;
    write.scheduledEndTime = schedule.end;
    return BroadcastJson(write);
}

}  // namespace

std::string BroadcastJson(const BroadcastWrite& write) {
    JsonObject snippet;
    if (!write.scheduledEndTime.empty()) snippet.Add("scheduledEndTime", write.scheduledEndTime);
    if (!write.scheduledStartTime.empty()) {
        snippet.Add("scheduledStartTime", write.scheduledStartTime);
    }
    snippet.Add("title", write.title).Add("description", write.description);
    JsonObject details;
    details.AddBool("enableLowLatency", true)
        .AddBool("enableContentEncryption", false)
        .AddBool("enableDvr", write.enableDvr != 0)
        .AddBool("enableEmbed", write.enableEmbed != 0)
        .AddBool("recordFromStart", write.recordFromStart != 0)
        .AddBool("startWithSlate", false);
    if (write.autoStartStop) details.AddBool("enableAutoStart", true).AddBool("enableAutoStop", true);
    details.Add("monitorStream", JsonObject()
                                     .AddInteger("broadcastStreamDelayMs", 0)
                                     .AddBool("enableMonitorStream", write.monitorStream));
    JsonObject body;
    if (!write.id.empty()) body.Add("id", write.id);
    return body.Add("snippet", snippet)
        .Add("status", JsonObject().Add("privacyStatus", write.privacyStatus))
        .Add("contentDetails", details)
        .Text();
}

std::string BroadcastInsertBody(const YoutubeBroadcastEvent& event, int monitorStream) {
    BroadcastWrite write = BroadcastChoicesOf(event);
    write.scheduledStartTime = FieldText(event.scheduledStartTime);
    write.scheduledEndTime = FieldText(event.scheduledEndTime);
    write.monitorStream = monitorStream != 0;
    return BroadcastJson(write);
}

int SetBroadcastInfo(const char* accessToken, const YoutubeBroadcastInfo& info) {
    Answer answer = PutBroadcast(accessToken, ScheduledBody(info, OneYearFromNow()));
    if (AsksForAnotherStart(answer)) {
        answer = PutBroadcast(accessToken, ScheduledBody(info, kFallbackSchedule));
    }
    return ApiStatusNamingRefusal(answer, true);
}

}  // namespace vendrel::youtube::current
