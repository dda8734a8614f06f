// Broadcast writes as today's YouTube API takes them: RFC 8259 JSON from one writer, the
// host's latency and made-for-kids choices from the settings, and every update read, changed
// and written back whole.
//
// What an update keeps: https://developers.google.com/youtube/v3/live/docs/liveBroadcasts/update
// (snippet.scheduledStartTime required; contentDetails.monitorStream.enableMonitorStream
// required; omitted enableClosedCaptions and closedCaptionsType turn captions off;
// status.selfDeclaredMadeForKids cannot be changed by an update).
// Latency: contentDetails.latencyPreference (normal, low, ultraLow) of
// https://developers.google.com/youtube/v3/live/docs/liveBroadcasts#contentDetails.latencyPreference
#include <cctype>
#include <ctime>
#include <string>

#include "core/call_report.hpp"
#include "core/exchange.hpp"
#include "core/json_writer.hpp"
#include "core/record_fields.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "platform/utc_time.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/broadcast_update.hpp"
#include "youtube/current.hpp"
#include "youtube/list_items.hpp"

namespace vendrel::youtube::current {

namespace {

// A flag of the broadcast as listed, sent back as it was (nothing when it had none).
void KeepFlag(JsonObject& details, const ListItem& broadcast, const char* name) {
    const std::string_view value = broadcast.Get(name);
    if (value == "true" || value == "false") details.AddBool(name, value == "true");
}

// The monitor stream as the broadcast has it: on unless it says false, with its delay (the
// service requires the delay while the monitor stream is on).
JsonObject KeptMonitorStream(const ListItem& broadcast) {
    const bool on = broadcast.Get("enableMonitorStream") != "false";
    JsonObject monitor;
    if (on) {
        const std::string_view delay = broadcast.Get("broadcastStreamDelayMs");
        const bool digits = !delay.empty() && delay.size() < 10 &&
                            delay.find_first_not_of("0123456789") == std::string_view::npos;
        monitor.AddInteger("broadcastStreamDelayMs", digits ? std::stoll(std::string(delay)) : 0);
    }
    return monitor.AddBool("enableMonitorStream", on);
}

// The broadcast's snippet, contentDetails and status, found by its ID: ResultValueMissing when
// the service lists no such broadcast.
int ReadBroadcast(const char* accessToken, std::string_view id, ListItem& broadcast) {
    const Answer answer = ApiGet(accessToken,
                                 "/youtube/v3/liveBroadcasts?part=id%2Csnippet%2CcontentDetails%2Cstatus&id=" +
                                     UrlEscaped(id));
    ListPage page;
    if (const int failed = ReadListAnswer(answer, page)) return failed;
    if (page.items.empty()) return ResultValueMissing;
    broadcast = std::move(page.items.front());
    return ResultOk;
}

}  // namespace

std::string NowText() {
    std::tm utc{};
    platform::UtcTime(std::time(nullptr), utc);
    return ScheduleTimeText(utc);
}

std::string StartToSend(std::string_view ownStart, const std::string& now) {
    // Both texts begin "YYYY-MM-DDThh:mm:ss", which orders as the times do.
    constexpr std::size_t kToSeconds = 19;
    if (ownStart.size() >= kToSeconds && ownStart.substr(0, kToSeconds) > std::string_view(now).substr(0, kToSeconds)) {
        return std::string(ownStart);
    }
    return now;
}

std::string BroadcastJson(const BroadcastWrite& write) {
    JsonObject snippet;
    if (!write.scheduledEndTime.empty()) snippet.Add("scheduledEndTime", write.scheduledEndTime);
    if (!write.scheduledStartTime.empty()) {
        snippet.Add("scheduledStartTime", write.scheduledStartTime);
    }
    snippet.Add("title", write.title).Add("description", write.description);

    JsonObject status;
    status.Add("privacyStatus", write.privacyStatus);
    if (!write.kept) {
        const std::string kids = GetSetting(Setting::YoutubeMadeForKids);
        if (kids != "unset") status.AddBool("selfDeclaredMadeForKids", kids == "yes");
    }

    const std::string latency = GetSetting(Setting::YoutubeLatency);
    JsonObject details;
    details.AddBool("enableDvr", write.enableDvr != 0)
        .AddBool("enableEmbed", write.enableEmbed != 0)
        .AddBool("recordFromStart", write.recordFromStart != 0)
        .Add("latencyPreference", latency)
        .AddBool("enableLowLatency", latency == "low");  // the older flag, kept in step
    if (!write.kept) {
        details.AddBool("enableContentEncryption", false).AddBool("startWithSlate", false);
        if (write.autoStartStop) details.AddBool("enableAutoStart", true).AddBool("enableAutoStop", true);
        details.Add("monitorStream", JsonObject()
                                         .AddInteger("broadcastStreamDelayMs", 0)
                                         .AddBool("enableMonitorStream", write.monitorStream));
    } else {
        const ListItem& kept = *write.kept;
        KeepFlag(details, kept, "enableContentEncryption");
        KeepFlag(details, kept, "startWithSlate");
        if (write.autoStartStop) {
            details.AddBool("enableAutoStart", true).AddBool("enableAutoStop", true);
        } else {
            KeepFlag(details, kept, "enableAutoStart");
            KeepFlag(details, kept, "enableAutoStop");
        }
        // The two caption settings exclude each other: the type where the broadcast has one.
        if (kept.Has("closedCaptionsType")) {
            details.Add("closedCaptionsType", kept.Get("closedCaptionsType"));
        } else {
            KeepFlag(details, kept, "enableClosedCaptions");
        }
        if (kept.Has("projection")) details.Add("projection", kept.Get("projection"));
        details.Add("monitorStream", KeptMonitorStream(kept));
    }
    JsonObject body;
    if (!write.id.empty()) body.Add("id", write.id);
    return body.Add("snippet", snippet).Add("status", status).Add("contentDetails", details).Text();
}

bool BroadcastHasChoices(const ListItem& broadcast, const BroadcastWrite& write) {
    const bool autoStartStop =
        !write.autoStartStop || (broadcast.IsTrue("enableAutoStart") && broadcast.IsTrue("enableAutoStop"));
    return broadcast.Get("title") == write.title && broadcast.Get("description") == write.description &&
           broadcast.Get("privacyStatus") == write.privacyStatus &&
           broadcast.Get("enableDvr") == Flag(write.enableDvr) &&
           broadcast.Get("enableEmbed") == Flag(write.enableEmbed) &&
           broadcast.Get("recordFromStart") == Flag(write.recordFromStart) &&
           broadcast.Get("latencyPreference") == GetSetting(Setting::YoutubeLatency) && autoStartStop;
}

std::string BroadcastInsertBody(const YoutubeBroadcastEvent& event, int monitorStream) {
    BroadcastWrite write = BroadcastChoicesOf(event);
    write.scheduledStartTime = FieldText(event.scheduledStartTime);
    write.scheduledEndTime = FieldText(event.scheduledEndTime);
    write.monitorStream = monitorStream != 0;
    return BroadcastJson(write);
}

int SetBroadcastInfo(const char* accessToken, const YoutubeBroadcastInfo& info) {
    report::Step("broadcast read");
    ListItem broadcast;
    if (const int failed = ReadBroadcast(accessToken, FieldText(info.id), broadcast)) return failed;

    // The broadcast keeps its own schedule while its start is ahead; otherwise it starts now
    // for a year. A start the service refuses is the call's failure, with its reason.
    report::Step("broadcast update");
    const Schedule fromNow = OneYearFromNow();
    const std::string start = StartToSend(broadcast.Get("scheduledStartTime"), fromNow.start);
    const std::string_view ownEnd = broadcast.Get("scheduledEndTime");
    const bool ownSchedule = start != fromNow.start;
    BroadcastWrite write = BroadcastChoicesOf(info);
    write.id = FieldText(info.id);
    write.scheduledStartTime = start;
    write.scheduledEndTime = ownSchedule ? ownEnd : std::string_view(fromNow.end);
    write.kept = &broadcast;
    return ApiStatusNamingRefusal(PutBroadcast(accessToken, BroadcastJson(write)), true);
}

}  // namespace vendrel::youtube::current
