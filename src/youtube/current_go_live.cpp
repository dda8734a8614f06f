// The stream and the broadcast to go live with at once, as today's YouTube allows it. The
// service has no default broadcast or stream any more: the library keeps a reusable stream of
// its own per format (found by its title among the account's streams, or made) and an
// upcoming broadcast bound to it (found, or made to start now, going live and ending with
// the stream). The host's records get the stream's ingest settings, and the pair is readied
// with the host's choices and video metadata.
#include <ctime>
#include <optional>
#include <string>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/record_fields.hpp"
#include "parse/json_extract.hpp"
#include "platform/utc_time.hpp"
#include "vendrel.h"
#include "youtube/api.hpp"
#include "youtube/broadcast_update.hpp"
#include "youtube/current.hpp"
#include "youtube/list_items.hpp"
#include "youtube/live_streams.hpp"

namespace vendrel::youtube::current {

namespace {

// The most a channel ID may take of the host's buffer, terminator included.
constexpr std::size_t kChannelIdRoom = 1024;

constexpr const char* kAccountStreams =
    "/youtube/v3/liveStreams?part=id%2Csnippet%2Ccdn%2CcontentDetails&mine=true&maxResults=50";
constexpr const char* kUpcomingBroadcasts =
    "/youtube/v3/liveBroadcasts?part=id%2Csnippet%2CcontentDetails%2Cstatus"
    "&broadcastStatus=upcoming&maxResults=50";
constexpr const char* kBroadcastInsert =
    "/youtube/v3/liveBroadcasts?part=snippet%2Cstatus%2CcontentDetails";

// A stream to push to: its ID and the ingest settings the host's records take.
struct PushTarget {
    std::string id;
    std::string address;
    std::string name;
};

// The stream as the list gives it, when it can be pushed to and its values fit the host's
// records whole.
std::optional<PushTarget> TargetOf(const ListItem& item) {
    PushTarget target{std::string(item.Get("id")), std::string(item.Get("ingestionAddress")),
                      std::string(item.Get("streamName"))};
    if (target.id.empty() || target.address.empty() || target.name.empty() ||
        !Fits(target.id, sizeof YoutubeBroadcastInfo::boundStreamId) ||
        !Fits(target.address, sizeof YoutubeStreamInfo::ingestionAddress) ||
        !Fits(target.name, sizeof YoutubeStreamInfo::streamName)) {
        return std::nullopt;
    }
    return target;
}

// The account's streams that can stand in for a default stream: the library's own for the
// format, any of the library's own, and the first reusable one.
struct StreamCandidates {
    std::optional<PushTarget> forFormat;
    std::optional<PushTarget> anyOfOurs;
    std::optional<PushTarget> firstReusable;
};

// Walks the account's streams until the library's stream for `format` turns up; without a
// format word, until any of the library's streams does, unless `wholeList` asks for the
// other candidates too. Every stream name read is a stream key and is kept out of the call
// report.
int AccountStreams(const char* accessToken, std::string_view format, bool wholeList,
                   StreamCandidates& found) {
    const std::string ours = StreamTitle(format);
    const std::string_view prefix = kStreamTitlePrefix;
    bool visited = false;
    return WalkList(accessToken, kAccountStreams, [&](const ListItem& item) {
        report::Secret(item.Get("streamName"));
        const std::optional<PushTarget> target = TargetOf(item);
        if (!target) return false;
        const std::string_view title = item.Get("title");
        if (!format.empty() && title == ours) {
            found.forFormat = target;
            return true;
        }
        if (!found.anyOfOurs && title.substr(0, prefix.size()) == prefix) found.anyOfOurs = target;
        if (!found.firstReusable && item.IsTrue("isReusable")) found.firstReusable = target;
        return !wholeList && format.empty() && found.anyOfOurs.has_value();
    }, visited);
}

// Writes a found stream into the host's records, as a default stream was written.
void WriteTarget(const PushTarget& target, YoutubeBroadcastInfo& info, YoutubeStreamInfo& stream) {
    CopyWhole(info.boundStreamId, target.id);
    CopyWhole(stream.ingestionAddress, target.address);
    CopyWhole(stream.streamName, target.name);
}

// An upcoming broadcast as the list gives it: what the update keeps of it and the channel.
struct Upcoming {
    std::string id;
    std::string channelId;
    std::string scheduledStartTime;
    std::string scheduledEndTime;
};

// The library's upcoming broadcast: one not yet live (created or ready) bound to the stream.
int UpcomingBroadcast(const char* accessToken, const std::string& streamId,
                      std::optional<Upcoming>& found) {
    bool visited = false;
    return WalkList(accessToken, kUpcomingBroadcasts, [&](const ListItem& item) {
        const std::string_view state = item.Get("lifeCycleStatus");
        if (item.Get("boundStreamId") != streamId || (state != "created" && state != "ready")) {
            return false;
        }
        if (item.Get("id").empty() || !Fits(item.Get("id"), sizeof YoutubeBroadcastInfo::id)) {
            return false;
        }
        found = Upcoming{std::string(item.Get("id")), std::string(item.Get("channelId")),
                         std::string(item.Get("scheduledStartTime")),
                         std::string(item.Get("scheduledEndTime"))};
        return true;
    }, visited);
}

// The host's choices for the broadcast, as every broadcast write of the go-live call
// sends them: the broadcast goes live when the stream starts and ends when it stops.
BroadcastWrite GoLiveChoices(const YoutubeBroadcastInfo& info) {
    BroadcastWrite write = BroadcastChoicesOf(info);
    write.autoStartStop = true;
    return write;
}

// A broadcast that starts now with the host's settings; its ID and channel from the answer.
int InsertBroadcastNow(const char* accessToken, const YoutubeBroadcastInfo& info, Upcoming& made) {
    std::tm utc{};
    platform::UtcTime(std::time(nullptr), utc);
    const std::string now = ScheduleTimeText(utc);
    BroadcastWrite write = GoLiveChoices(info);
    write.scheduledStartTime = now;
    const Answer answer = Exchange(
        WithWriteHead(Request::Post(ApiUrl(kBroadcastInsert), BroadcastJson(write)), accessToken));
    // 400 answers name a refused schedule.
    if (const int failed = ApiStatusNamingRefusal(answer, false)) return failed;
    JsonStringAfterKey(answer.body(), "id", made.id);
    JsonStringAfterKey(answer.body(), "channelId", made.channelId);
    return ResultOk;
}

// What a call made and left on the service when a later step failed. Returns `result`.
int NoteMade(const std::string& made, int result) {
    if (result != ResultOk && !made.empty()) report::LeftBehind(made);
    return result;
}

void AddMade(std::string& made, const char* what, std::string_view id) {
    if (!made.empty()) made += ", ";
    made += what;
    made += id.empty() ? std::string(" whose ID the answer did not name") : " " + std::string(id);
}

}  // namespace

int GoLiveNow(const char* accessToken, YoutubeBroadcastInfo& info, YoutubeStreamInfo& stream,
              const YoutubeVideoInfo& video, char* channelIdOut) {
    const std::string format(FieldText(stream.format));
    std::string made;

    report::Step("library stream");
    StreamCandidates candidates;
    if (const int failed = AccountStreams(accessToken, format, false, candidates)) return failed;
    // Without a format word any of the library's streams will do.
    const std::optional<PushTarget>& ours = format.empty() ? candidates.anyOfOurs : candidates.forFormat;
    std::string streamId;
    if (ours) {
        streamId = ours->id;
        CopyWhole(stream.ingestionAddress, ours->address);
        CopyWhole(stream.streamName, ours->name);
    } else {
        report::Step("stream insert");
        StreamIdField id{};
        const int inserted = current::StreamInsert(accessToken, stream, id);
        // An answer that came without every value still made the stream.
        if (inserted == ResultOk || inserted == ResultValueMissing) AddMade(made, "stream", FieldText(id));
        if (inserted != ResultOk) return NoteMade(made, inserted);
        streamId = FieldText(id);
    }

    report::Step("upcoming broadcast");
    std::optional<Upcoming> upcoming;
    if (const int failed = UpcomingBroadcast(accessToken, streamId, upcoming)) {
        return NoteMade(made, failed);
    }
    Upcoming broadcast;
    if (upcoming) {
        // The settings are written as well as the service lets them be (as the default
        // broadcast's were); a failure of our own ends the call.
        broadcast = *upcoming;
        report::Step("broadcast update");
        BroadcastWrite write = GoLiveChoices(info);
        write.id = broadcast.id;
        write.scheduledStartTime = broadcast.scheduledStartTime;
        write.scheduledEndTime = broadcast.scheduledEndTime;
        const int updated = PutBroadcastSettings(accessToken, BroadcastJson(write));
        if (FailedOnOurSide(updated)) return NoteMade(made, updated);
    } else {
        report::Step("broadcast insert");
        if (const int failed = InsertBroadcastNow(accessToken, info, broadcast)) {
            return NoteMade(made, failed);
        }
        AddMade(made, "broadcast", broadcast.id);
        if (broadcast.id.empty() || !Fits(broadcast.id, sizeof info.id)) {
            return NoteMade(made, ResultValueMissing);
        }
        report::Step("bind");
        if (const int failed = Bind(accessToken, broadcast.id.c_str(), streamId.c_str())) {
            return NoteMade(made, failed);
        }
    }

    // The channel comes from the broadcast's snippet, within a working text of the host's
    // buffer as before.
    if (broadcast.channelId.empty() || !CopyWhole(channelIdOut, kChannelIdRoom, broadcast.channelId)) {
        return NoteMade(made, ResultValueMissing);
    }
    CopyWhole(info.boundStreamId, streamId);
    CopyWhole(info.id, broadcast.id);

    report::Step("video metadata");
    return NoteMade(made, current::WriteVideoInfo(accessToken, info.id, video));
}

// The library's stream for the stream record's format, else any of the library's streams,
// else the account's first reusable stream; nothing is made.
int FindStream(const char* accessToken, YoutubeBroadcastInfo& info, YoutubeStreamInfo& stream) {
    report::Step("library stream");
    StreamCandidates candidates;
    if (const int failed = AccountStreams(accessToken, FieldText(stream.format), true, candidates)) {
        return failed;
    }
    for (const auto* target : {&candidates.forFormat, &candidates.anyOfOurs, &candidates.firstReusable}) {
        if (*target) {
            WriteTarget(**target, info, stream);
            return ResultOk;
        }
    }
    return ResultValueMissing;
}

}  // namespace vendrel::youtube::current
