#pragma once
// The calls as today's YouTube API takes them, the entries of the current face, and the
// broadcast write that its inserts and updates share.
#include <string>
#include <string_view>

#include "core/record_fields.hpp"
#include "vendrel.h"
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

// A broadcast write as today's service takes it, an RFC 8259 JSON body: the broadcast's
// ID (for an update), snippet (title, description and the schedule members that are set),
// status.privacyStatus, and contentDetails with the fixed content settings besides the
// host's three flags.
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
    bool monitorStream = true;
    // enableAutoStart and enableAutoStop on: the broadcast goes live when the stream
    // starts and ends when it stops.
    bool autoStartStop = false;
};
std::string BroadcastJson(const BroadcastWrite& write);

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

}  // namespace vendrel::youtube::current
