#pragma once
// The calls as today's YouTube API takes them, the entries of the current face, and the
// broadcast write that its inserts and updates share.
#include <string>
#include <string_view>

#include "core/record_fields.hpp"
#include "vendrel.h"
#include "youtube/list_items.hpp"
#include "youtube/face.hpp"
#include "youtube/live_streams.hpp"

namespace vendrel::youtube::current {

std::string BroadcastInsertBody(const YoutubeBroadcastEvent& event, int monitorStream);
int SetBroadcastInfo(const char* accessToken, const YoutubeBroadcastInfo& info);
int GoLiveNow(const char* accessToken, YoutubeBroadcastInfo& info, YoutubeStreamInfo& stream,
              const YoutubeVideoInfo& video, char* channelIdOut);
int FindStream(const char* accessToken, YoutubeBroadcastInfo& info, YoutubeStreamInfo& stream);
int StreamInsert(const char* accessToken, YoutubeStreamInfo& stream, StreamIdField& id);
std::string StreamUpdateBody(const char* streamId, const char* format);
int WriteVideoInfo(const char* accessToken, const char* videoId, const YoutubeVideoInfo& video);
int AfterBroadcastDelete(const char* accessToken, const char* broadcastId, const char* streamId);
int Refined(int result);
int CheckListPage(std::string_view body);
int StreamHealth(const char* accessToken, const char* streamId, YoutubeStreamHealth& health);

// The ingest addresses the host's stream record takes, by the IngestProtocol setting.
int RefuseTexts(std::initializer_list<SentText> texts);
IngestKeys IngestKeysOfSetting();

// A broadcast write as today's service takes it, an RFC 8259 JSON body: the broadcast's
// ID (for an update), snippet (title, description and the schedule members that are set),
// status (privacy, and on an insert the made-for-kids choice of the YoutubeMadeForKids
// setting when it is set), and contentDetails: the host's three flags, the latency of the
// YoutubeLatency setting, and the rest as the broadcast has it (an update) or at the
// service's defaults (an insert).
struct BroadcastWrite {
    std::string_view id;  // empty for an insert
    std::string_view title;
    std::string_view description;
    std::string_view privacyStatus;
    std::string_view scheduledStartTime;  // not sent when empty
    std::string_view scheduledEndTime;    // not sent when empty
    int enableDvr = 0;
    int enableEmbed = 0;
    int recordFromStart = 0;
    bool monitorStream = true;  // an insert's monitor stream; an update keeps the broadcast's
    // enableAutoStart and enableAutoStop on: the broadcast goes live when the stream
    // starts and ends when it stops.
    bool autoStartStop = false;
    // An update: the broadcast as the service gave it. What the write does not set (closed
    // captions, the monitor stream, projection, auto start and stop, slate, encryption) goes
    // back as it was, since the service resets some settings that an update leaves out.
    const ListItem* kept = nullptr;
};
std::string BroadcastJson(const BroadcastWrite& write);

// True when the broadcast as listed already has every value the update would set (the
// schedule aside), so that no write is needed.
bool BroadcastHasChoices(const ListItem& broadcast, const BroadcastWrite& write);

// The host's choices in a broadcast record (YoutubeBroadcastInfo or YoutubeBroadcastEvent):
// title, description, privacy and the three flags. The write refers to the record's texts.
template <typename Record>
BroadcastWrite BroadcastChoicesOf(const Record& record) {
    BroadcastWrite write;
    write.title = FieldText(record.title);
    write.description = FieldText(record.description);
    write.privacyStatus = FieldText(record.privacyStatus);
    write.enableDvr = record.enableDvr;
    write.enableEmbed = record.enableEmbed;
    write.recordFromStart = record.recordFromStart;
    return write;
}

// The start an update sends: the broadcast's own while it is still ahead of `now`, else
// `now` (the service refuses a start in the past and requires one on every update).
std::string StartToSend(std::string_view ownStart, const std::string& now);

// The time now as the service takes it.
std::string NowText();

}  // namespace vendrel::youtube::current
