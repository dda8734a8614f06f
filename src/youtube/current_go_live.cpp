// The stream and the broadcast to go live with at once, as today's YouTube allows it. The
// service has no default broadcast or stream any more: the library keeps a reusable stream of
// its own per format (found by its title among the account's streams, or made) and an
// upcoming broadcast bound to it (found, or made to start now, going live and ending with
// the stream). The host's records get the stream's ingest settings, and the pair is readied
// with the host's choices and video metadata.
#include <optional>
#include <string>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "parse/json_extract.hpp"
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
constexpr const char* kAllBroadcasts =
    "/youtube/v3/liveBroadcasts?part=id%2CcontentDetails&broadcastStatus=all&maxResults=50";
constexpr const char* kBroadcastInsert =
    "/youtube/v3/liveBroadcasts?part=snippet%2Cstatus%2CcontentDetails";

// A stream to push to: its ID and the ingest settings the host's records take.
struct PushTarget {
    std::string id;
    std::string address;
    std::string name;
    std::string backup;  // may be empty
};

// The stream as the list gives it, when it can be pushed to and its values fit the host's
// records whole (the addresses those of the IngestProtocol setting).
std::optional<PushTarget> TargetOf(const ListItem& item, const IngestKeys& keys) {
    PushTarget target{std::string(item.Get("id")), std::string(item.Get(keys.address)),
                      std::string(item.Get("streamName")), std::string(item.Get(keys.backup))};
    if (target.id.empty() || target.address.empty() || target.name.empty() ||
        !Fits(target.id, sizeof YoutubeBroadcastInfo::boundStreamId) ||
        !Fits(target.address, sizeof YoutubeStreamInfo::ingestionAddress) ||
        !Fits(target.name, sizeof YoutubeStreamInfo::streamName)) {
        return std::nullopt;
    }
    if (!Fits(target.backup, sizeof YoutubeStreamInfo::backupIngestionAddress)) target.backup.clear();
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
    const IngestKeys keys = IngestKeysOfSetting();
    bool visited = false;
    return WalkList(accessToken, kAccountStreams, [&](const ListItem& item) {
        report::Secret(item.Get("streamName"));
        const std::optional<PushTarget> target = TargetOf(item, keys);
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
    CopyCut(stream.backupIngestionAddress, "");
    CopyWhole(stream.backupIngestionAddress, target.backup);
}

// The library's upcoming broadcast: one not yet live (created or ready) bound to the stream,
// as the list gives it (all of it, for the update to keep what it does not set).
int UpcomingBroadcast(const char* accessToken, const std::string& streamId,
                      std::optional<ListItem>& found) {
    bool visited = false;
    return WalkList(accessToken, kUpcomingBroadcasts, [&](const ListItem& item) {
        const std::string_view state = item.Get("lifeCycleStatus");
        if (item.Get("boundStreamId") != streamId || (state != "created" && state != "ready")) {
            return false;
        }
        if (item.Get("id").empty() || !Fits(item.Get("id"), sizeof YoutubeBroadcastInfo::id)) {
            return false;
        }
        found = item;
        return true;
    }, visited);
}

// The host's choices for the broadcast, as every broadcast write of the go-live call
// sends them: the broadcast goes live when the stream starts and ends when it stops. The
// video is the broadcast, so the title is the one the video is to have (the video record's,
// else the broadcast record's), and the video write is left only tags and category to set.
BroadcastWrite GoLiveChoices(const YoutubeBroadcastInfo& info, const YoutubeVideoInfo& video) {
    BroadcastWrite write = BroadcastChoicesOf(info);
    if (!FieldText(video.title).empty()) write.title = FieldText(video.title);
    write.autoStartStop = true;
    return write;
}

// The broadcast the call goes live with: its ID and channel.
struct Chosen {
    std::string id;
    std::string channelId;
};

// A broadcast that starts now with the host's choices; its ID and channel from the answer.
int InsertBroadcastNow(const char* accessToken, const BroadcastWrite& choices, Chosen& made) {
    const std::string now = NowText();
    BroadcastWrite write = choices;
    write.scheduledStartTime = now;
    const Answer answer = Exchange(
        WithWriteHead(Request::Post(ApiUrl(kBroadcastInsert), BroadcastJson(write)), accessToken));
    // 400 answers name a refused schedule.
    if (const int failed = ApiStatusNamingRefusal(answer, false)) return failed;
    JsonStringAfterKey(answer.body(), "id", made.id);
    JsonStringAfterKey(answer.body(), "channelId", made.channelId);
    return ResultOk;
}

// The upcoming broadcast readied with the host's choices: nothing is sent when it has them
// all; otherwise one update with a start the service takes, keeping what the library does
// not set. The update's result (a refusal by the service is the caller's to handle).
int ReadyUpcoming(const char* accessToken, const BroadcastWrite& choices, const ListItem& upcoming) {
    BroadcastWrite write = choices;
    if (BroadcastHasChoices(upcoming, write)) return ResultOk;
    report::Step("broadcast update");
    const std::string start = StartToSend(upcoming.Get("scheduledStartTime"), NowText());
    const std::string_view ownEnd = upcoming.Get("scheduledEndTime");
    write.id = upcoming.Get("id");
    write.scheduledStartTime = start;
    // An end that would not follow the start is left as the service has it only when there
    // is none.
    write.scheduledEndTime = ownEnd > std::string_view(start) ? ownEnd : std::string_view();
    write.kept = &upcoming;
    return ApiStatusNamingRefusal(PutBroadcast(accessToken, BroadcastJson(write)), false);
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

// A new broadcast that starts now, bound to the stream.
int NewBoundBroadcast(const char* accessToken, const BroadcastWrite& choices,
                      const std::string& streamId, Chosen& broadcast, std::string& made) {
    report::Step("broadcast insert");
    if (const int failed = InsertBroadcastNow(accessToken, choices, broadcast)) return failed;
    AddMade(made, "broadcast", broadcast.id);
    if (broadcast.id.empty() || !Fits(broadcast.id, sizeof YoutubeBroadcastInfo::id)) {
        return ResultValueMissing;
    }
    report::Step("bind");
    return Bind(accessToken, broadcast.id.c_str(), streamId.c_str());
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
        CopyCut(stream.backupIngestionAddress, "");
        CopyWhole(stream.backupIngestionAddress, ours->backup);
    } else {
        report::Step("stream insert");
        StreamIdField id{};
        const int inserted = StreamInsert(accessToken, stream, id);
        // An answer that came without every value still made the stream.
        if (inserted == ResultOk || inserted == ResultValueMissing) AddMade(made, "stream", FieldText(id));
        if (inserted != ResultOk) return NoteMade(made, inserted);
        streamId = FieldText(id);
    }

    // A stream just made has no broadcast bound to it yet, so there is none to look for.
    std::optional<ListItem> upcoming;
    if (ours) {
        report::Step("upcoming broadcast");
        if (const int failed = UpcomingBroadcast(accessToken, streamId, upcoming)) {
            return NoteMade(made, failed);
        }
    }
    const BroadcastWrite choices = GoLiveChoices(info, video);
    Chosen broadcast;
    bool bound = false;
    if (upcoming) {
        // A refusal of the update (a start, a setting the broadcast cannot take) is no
        // success: a new broadcast takes the host's choices instead, as after a finished one.
        const int updated = ReadyUpcoming(accessToken, choices, *upcoming);
        if (FailedOnOurSide(updated) || updated == ResultTransportFailed) return NoteMade(made, updated);
        if (updated == ResultOk) {
            broadcast = Chosen{std::string(upcoming->Get("id")), std::string(upcoming->Get("channelId"))};
            bound = true;
        }
    }
    if (!bound) {
        if (const int failed = NewBoundBroadcast(accessToken, choices, streamId, broadcast, made)) {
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

    // The video is the broadcast's: without a title of its own it keeps the broadcast's.
    YoutubeVideoInfo described = video;
    if (FieldText(video.title).empty()) CopyCut(described.title, FieldText(info.title));
    report::Step("video metadata");
    return NoteMade(made, current::WriteVideoInfo(accessToken, info.id, described));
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

int AfterBroadcastDelete(const char* accessToken, const char* broadcastId, const char* streamId) {
    // The stream stays when it is the library's own reusable stream (the next go-live pushes
    // to it again) or when another broadcast is still bound to it (an encoder keeps its key).
    report::Step("stream check");
    bool ours = false;
    bool exists = false;
    bool visited = false;
    const std::string streamPath =
        "/youtube/v3/liveStreams?part=id%2Csnippet%2CcontentDetails&id=" + UrlEscaped(streamId);
    if (const int failed = WalkList(accessToken, streamPath, [&](const ListItem& item) {
            if (item.Get("id") != streamId) return false;
            exists = true;
            const std::string_view prefix = kStreamTitlePrefix;
            ours = item.Get("title").substr(0, prefix.size()) == prefix && item.IsTrue("isReusable");
            return true;
        }, visited)) {
        return failed;
    }
    if (!exists || ours) return ResultOk;
    report::Step("other broadcasts");
    bool boundElsewhere = false;
    if (const int failed = WalkList(accessToken, kAllBroadcasts, [&](const ListItem& item) {
            boundElsewhere = item.Get("boundStreamId") == streamId && item.Get("id") != broadcastId;
            return boundElsewhere;
        }, visited)) {
        return failed;
    }
    if (boundElsewhere) return ResultOk;
    report::Step("stream delete");
    const Answer answer = Exchange(WithWriteHead(
        Request::Custom(Method::Delete, ApiUrl("/youtube/v3/liveStreams?id=" + UrlEscaped(streamId)), {}),
        accessToken));
    const int result = MapStatus(answer,
                                 {{200, ResultOk}, {204, ResultOk},
                                  {401, ResultUnauthorized}, {403, ResultForbidden}},
                                 ResultFailed);
    return NoteRefusal(answer, result);
}

}  // namespace vendrel::youtube::current
