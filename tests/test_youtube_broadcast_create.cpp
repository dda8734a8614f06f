// Broadcast creation against a fake YouTube: the chain of insert, bind and description,
// where it stops, and what it keeps of the caller's records.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "support/youtube_live.hpp"
#include "youtube/api.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

// The id s9 comes back in the bind request and in boundStreamId, and the name and addresses must
// end up in the caller's stream record, so the tests recognise each by its value.
const char* kNewStream =
    "{\"id\":\"s9\",\"cdn\":{\"format\":\"720p\",\"ingestionInfo\":{\"streamName\":\"key-9\","
    "\"ingestionAddress\":\"rtmp://a/live2\",\"backupIngestionAddress\":\"rtmp://b/live2\"}}}";

class Creation : public YoutubeChain {
protected:
    void SetUp() override {
        YoutubeChain::SetUp();
        Reset();
    }
    // The service's usual answers and the caller's records, as before a first creation.
    void Reset() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            answers.clear();
        }
        server.ClearRequests();
        Answer("POST /youtube/v3/liveBroadcasts", ScriptedAnswer::Ok("{\"id\":\"b9\"}"));
        Answer("POST /youtube/v3/liveStreams", ScriptedAnswer::Ok(kNewStream));
        Answer("GET /youtube/v3/videos", ScriptedAnswer::Ok(kVideo));
        info = SampleBroadcast();
        // The two old ids show how far a failing chain came: they stay until the new ones are
        // stored.
        std::strcpy(info.id, "old-b");
        std::strcpy(info.boundStreamId, "old-s");
        // Eleven characters, of which the insert request carries the first nine, "unlisted!".
        std::strcpy(info.privacyStatus, "unlisted!!!");
        std::strcpy(stream.format, "720p");
        std::strcpy(stream.backupIngestionAddress, "caller's");
        std::strcpy(video.title, "V");
        std::strcpy(video.categoryId, "20");
    }
    int Create(int monitorStream = 0) {
        return CreateYoutubeBroadcastEvent(&kClient, "tok", &info, &stream, &video, monitorStream);
    }

    YoutubeBroadcastInfo info;
    // Starts zeroed, so the fields Reset does not set, streamName among them, are empty before the
    // first call of a test.
    YoutubeStreamInfo stream{};
    YoutubeVideoInfo video{};
};

// The data forces the order: b9 from the first answer and s9 from the second are both needed to
// bind, and b9 again to read the video before the PUT.
const std::vector<std::string> kCreationRoad = {
    "POST /youtube/v3/liveBroadcasts?part=snippet%2Cstatus%2CcontentDetails",
    "POST /youtube/v3/liveStreams?part=cdn%2Csnippet",
    "POST /youtube/v3/liveBroadcasts/bind?id=b9&part=id&streamId=s9",
    "GET /youtube/v3/videos?part=id%2Csnippet&id=b9",
    "PUT /youtube/v3/videos?part=id%2Csnippet",
};

TEST_F(Creation, InsertsBindsAndDescribes) {
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(Create(0), 0);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(Road(), kCreationRoad);
    for (const auto& request : server.Requests()) {
        EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), request.method == "GET" ? kReadHead : kWriteHead);
    }

    const std::string insert = Sent("POST /youtube/v3/liveBroadcasts").body;
    bool matched = false;
    // The schedule in the body depends on the second in which the call read the clock. That lies
    // between before and after, so the body is compared with the one expected for each second in
    // that span, and one match is enough.
    for (std::time_t at = before; at <= after; ++at) {
        const youtube::Schedule schedule = youtube::OneYearFrom(at);
        matched = matched ||
                  insert ==
                      "{'snippet': {'scheduledEndTime': '" + schedule.end +
                          "','scheduledStartTime': '" + schedule.start +
                          "','title': 'Let\\u0027s go\\n','description': 'two\\r\\nlines'},"
                          "'status': {'privacyStatus': 'unlisted!'}, 'contentDetails': { "
                          "'enableLowLatency': true, 'enableContentEncryption': false, "
                          "'enableDvr': false, 'enableEmbed': true, 'recordFromStart': true, "
                          "'startWithSlate': false, 'monitorStream': { "
                          "'broadcastStreamDelayMs': 0, 'enableMonitorStream': false }}}";
    }
    EXPECT_TRUE(matched) << insert;
    EXPECT_EQ(Sent("POST /youtube/v3/liveStreams").body,
              "{'cdn': {'format': '720p','ingestionType': 'rtmp'},'snippet': {'title': "
              "'Quorvane RTMP Stream 720p','description': 'Quorvane RTMP Generic Stream'}}");
    EXPECT_EQ(Sent("POST /youtube/v3/liveBroadcasts/bind").body, "");

    EXPECT_STREQ(info.id, "b9");
    EXPECT_STREQ(info.boundStreamId, "s9");
    EXPECT_STREQ(info.title, "Let's go\n");  // the caller's record is not rewritten
    EXPECT_STREQ(stream.streamName, "key-9");
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://a/live2");
    EXPECT_STREQ(stream.backupIngestionAddress, "rtmp://b/live2");
    EXPECT_STREQ(video.title, "V");

    // The log is emptied so that Sent finds the second insert. The 7 shows that a nonzero value
    // other than 1 is written as true.
    server.ClearRequests();
    ASSERT_EQ(Create(7), 0);
    EXPECT_NE(Sent("POST /youtube/v3/liveBroadcasts").body.find("'enableMonitorStream': true }"),
              std::string::npos);
}

TEST_F(Creation, TheChainStopsAtTheFirstFailingStep) {
    // The request count tells where the chain stopped: 1 for the insert, 2 for the stream, 3 for
    // the bind. Both ids are stored after the stream is created and before the bind, so a refused
    // stream leaves the old ones although b9 was already received, and a refused bind leaves the
    // new ones. A 401 gives -5, a 403 on the bind -8, and the 400 that names the embed setting
    // -17. A refused metadata update is no failure: all five requests are sent and the result is
    // 0.
    struct Case {
        const char* name;
        const char* step;
        ScriptedAnswer answer;
        int result;
        std::size_t requests;
        const char* id;  // in info afterwards
        const char* boundStreamId;
    } cases[] = {
        {"embed refused", "POST /youtube/v3/liveBroadcasts",
         ScriptedAnswer::Status(400, "{\"message\":\"Embed setting was invalid\"}"), -17, 1,
         "old-b", "old-s"},
        {"insert unauthorized", "POST /youtube/v3/liveBroadcasts", ScriptedAnswer::Status(401),
         -5, 1, "old-b", "old-s"},
        {"stream without name", "POST /youtube/v3/liveStreams",
         ScriptedAnswer::Ok("{\"id\":\"s9\",\"ingestionAddress\":\"rtmp://a/live2\"}"), -4, 2,
         "old-b", "old-s"},
        {"stream refused", "POST /youtube/v3/liveStreams", ScriptedAnswer::Status(500), -1, 2,
         "old-b", "old-s"},
        {"bind forbidden", "POST /youtube/v3/liveBroadcasts/bind", ScriptedAnswer::Status(403),
         -8, 3, "b9", "s9"},
        {"bind not found", "POST /youtube/v3/liveBroadcasts/bind", ScriptedAnswer::Status(404),
         -1, 3, "b9", "s9"},
        {"metadata refused", "PUT /youtube/v3/videos", ScriptedAnswer::Status(403), 0, 5, "b9",
         "s9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset has to come before Answer: it empties the scripted answers and would wipe the
        // failing one. It also puts back the old ids that the previous case may have replaced.
        Reset();
        Answer(c.step, c.answer);
        EXPECT_EQ(Create(), c.result);
        EXPECT_EQ(server.RequestCount(), c.requests);
        EXPECT_STREQ(info.id, c.id);
        EXPECT_STREQ(info.boundStreamId, c.boundStreamId);
    }
}

TEST_F(Creation, AStreamWithoutNameKeepsTheNewAddressAndTheCallersBackup) {
    Answer("POST /youtube/v3/liveStreams",
           ScriptedAnswer::Ok("{\"id\":\"s9\",\"ingestionAddress\":\"rtmp://new/live2\"}"));
    // The address is stored before the missing name ends the chain with -4, and a backup address
    // absent from the answer leaves the caller's value alone.
    EXPECT_EQ(Create(), -4);
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://new/live2");
    EXPECT_STREQ(stream.streamName, "");
    EXPECT_STREQ(stream.backupIngestionAddress, "caller's");
}

TEST_F(Creation, AnInsertWithoutIdBindsAnEmptyId) {
    Answer("POST /youtube/v3/liveBroadcasts", ScriptedAnswer::Ok("{\"kind\":\"x\"}"));
    Answer("POST /youtube/v3/liveBroadcasts/bind", ScriptedAnswer::Status(400));
    // The missing id does not end the chain: the bind goes out with an empty id, and -1 comes from
    // the 400 it gets. By then the empty id has replaced old-b.
    EXPECT_EQ(Create(), -1);
    EXPECT_EQ(Road().at(2), "POST /youtube/v3/liveBroadcasts/bind?id=&part=id&streamId=s9");
    EXPECT_STREQ(info.id, "");
    EXPECT_STREQ(info.boundStreamId, "s9");
}

TEST_F(Creation, FromACallersEventWithItsOwnSchedule) {
    YoutubeBroadcastEvent event{};
    std::strcpy(event.title, "Live\ttonight");
    std::strcpy(event.description, "d");
    std::strcpy(event.privacyStatus, "private");
    std::strcpy(event.scheduledStartTime, "2030-01-01T10:00:00.000Z");
    std::strcpy(event.scheduledEndTime, "2030-01-01T11:00:00.000Z");
    // The other flags stay zero, so enableEmbed, recordFromStart and startWithSlate go out as
    // false.
    event.enableDvr = 1;
    ASSERT_EQ(CreateYoutubeBroadcastEventEx(&kClient, "tok", &event, &stream, &video), 0);
    EXPECT_EQ(Road(), kCreationRoad);
    // The caller's times are sent as they are, so this body does not depend on the clock and can
    // be compared whole.
    EXPECT_EQ(Sent("POST /youtube/v3/liveBroadcasts").body,
              "{'snippet': {'scheduledEndTime': '2030-01-01T11:00:00.000Z','scheduledStartTime': "
              "'2030-01-01T10:00:00.000Z','title': 'Live\\ttonight','description': 'd'},"
              "'status': {'privacyStatus': 'private'}, 'contentDetails': { "
              "'enableLowLatency': true, 'enableContentEncryption': false, 'enableDvr': true, "
              "'enableEmbed': false, 'recordFromStart': false, 'startWithSlate': false, "
              "'monitorStream': { 'broadcastStreamDelayMs': 0, 'enableMonitorStream': true }}}");
    EXPECT_STREQ(event.id, "b9");
    EXPECT_STREQ(event.boundStreamId, "s9");
    EXPECT_STREQ(event.title, "Live\ttonight");

    // A null pointer gives -2, a result that none of the failing steps above returns.
    EXPECT_EQ(CreateYoutubeBroadcastEventEx(&kClient, "tok", nullptr, &stream, &video), -2);
    EXPECT_EQ(CreateYoutubeBroadcastEventEx(&kClient, "tok", &event, nullptr, &video), -2);
    EXPECT_EQ(CreateYoutubeBroadcastEventEx(&kClient, "tok", &event, &stream, nullptr), -2);
    EXPECT_EQ(CreateYoutubeBroadcastEvent(nullptr, "tok", &info, &stream, &video, 0), -2);
    EXPECT_EQ(CreateYoutubeBroadcastEvent(&kClient, nullptr, &info, &stream, &video, 0), -2);
    EXPECT_EQ(CreateYoutubeBroadcastEvent(&kClient, "tok", nullptr, &stream, &video, 0), -2);
}

}  // namespace
