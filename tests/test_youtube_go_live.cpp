// Go-live and status against a fake YouTube: CreateStreamNow's lookups and writes, the
// channel ID buffer, the status transitions and numbers, and the delete order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "fake_server/keep_alive_server.hpp"
#include "support/youtube_live.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

// Drives the go-live, status and delete calls against a fake YouTube and checks both the requests
// sent and what lands in the caller's records. The fixture gives each lookup a working answer and
// fills the records; a test then replaces single answers with Answer, makes the call and reads the
// requests back through Road, Sent or the server. Answers and records last for a whole test, so a
// later step starts from what the earlier ones left. The connection test does without the fixture:
// its server counts connections, and it sets and resets the settings itself.
class GoLive : public YoutubeChain {
protected:
    void SetUp() override {
        YoutubeChain::SetUp();
        Answer("GET /youtube/v3/liveBroadcasts",
               ScriptedAnswer::Ok("{\"items\":[{\"id\":\"db1\",\"snippet\":{\"channelId\":"
                                  "\"UCchan\",\"title\":\"t\"}}]}"));
        Answer("GET /youtube/v3/liveStreams", ScriptedAnswer::Ok(kStream));
        Answer("GET /youtube/v3/videos", ScriptedAnswer::Ok(kVideo));
        info = SampleBroadcast();
        std::strcpy(stream.format, "1440p");
        std::strcpy(video.title, "V");
        // No terminator is left in the buffer, so comparing it as a string later works only
        // because the call wrote one.
        std::memset(channel, 'z', sizeof channel);
    }
    int Now() { return CreateStreamNow(&kClient, "tok", &info, &stream, &video, channel); }

    YoutubeBroadcastInfo info;
    YoutubeStreamInfo stream{};
    YoutubeVideoInfo video{};
    char channel[64];
};

TEST_F(GoLive, CreateStreamNowReadiesTheDefaults) {
    ASSERT_EQ(Now(), 0);
    // Both lookups come before the writes because they supply the IDs: db1 goes into the settings
    // write and the metadata steps, and s1 into the format write.
    EXPECT_EQ(Road(), (std::vector<std::string>{
                          "GET /youtube/v3/liveBroadcasts?part=snippet&default=true",
                          "GET /youtube/v3/liveStreams?part=cdn&default=true",
                          "PUT /youtube/v3/liveBroadcasts?part=id%2Csnippet%2Cstatus%2CcontentDetails",
                          "PUT /youtube/v3/liveStreams?part=id%2Ccdn",
                          "GET /youtube/v3/videos?part=id%2Csnippet&id=db1",
                          "PUT /youtube/v3/videos?part=id%2Csnippet",
                      }));
    for (const auto& request : server.Requests()) {
        EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), request.method == "GET" ? kReadHead : kWriteHead);
    }
    // This plain settings body has no scheduled times, unlike the update call's body. The ID comes
    // from the lookup and the title from the caller's record, although the lookup answered with
    // the title t.
    EXPECT_EQ(Sent("PUT /youtube/v3/liveBroadcasts").body,
              "{'id': 'db1','snippet': {'title': 'Let\\u0027s go\\n','description': "
              "'two\\r\\nlines'},'status': {'privacyStatus': 'public'}, 'contentDetails': { "
              "'enableLowLatency': true, 'enableContentEncryption': false, 'enableDvr': false, "
              "'enableEmbed': true, 'recordFromStart': true, 'startWithSlate': false, "
              "'monitorStream': { 'broadcastStreamDelayMs': 0, 'enableMonitorStream': true }}}");
    // The stream ID comes from the lookup and the format from the caller's record.
    EXPECT_EQ(Sent("PUT /youtube/v3/liveStreams").body,
              "{'id': 's1', 'cdn': {'format': '1440p','ingestionType': 'rtmp'}}");
    EXPECT_STREQ(info.id, "db1");
    EXPECT_STREQ(info.boundStreamId, "s1");
    EXPECT_STREQ(info.title, "Let's go\n");
    EXPECT_STREQ(channel, "UCchan");
    EXPECT_STREQ(stream.streamName, "key-1");
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://a.rtmp.youtube.com/live2");
    EXPECT_STREQ(stream.backupIngestionAddress, "");
}

TEST_F(GoLive, CreateStreamNowStopsAtTheLookupsAndReportsTheMetadataWrite) {
    Answer("GET /youtube/v3/liveStreams", ScriptedAnswer::Ok("{\"id\":\"s1\",\"streamName\":\"k\"}"));
    EXPECT_EQ(Now(), -4);
    // Two requests mean that nothing was written after the stream lookup came back without an
    // ingestion address. The channel ID is already filled in by then, but both IDs in the record
    // are still the old ones.
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_STREQ(channel, "UCchan");
    EXPECT_STREQ(info.id, "b'1");
    EXPECT_STREQ(info.boundStreamId, "");

    Answer("GET /youtube/v3/liveStreams", ScriptedAnswer::Ok(kStream));
    Answer("GET /youtube/v3/liveBroadcasts",
           ScriptedAnswer::Status(400, "{\"message\":\"Scheduled start time should be in the future\"}"));
    EXPECT_EQ(Now(), -13);
    Answer("GET /youtube/v3/liveBroadcasts", ScriptedAnswer::Ok("{\"id\":\"db1\"}"));
    EXPECT_EQ(Now(), -4);

    // Refused settings and format writes are not reported; the metadata write is.
    Answer("GET /youtube/v3/liveBroadcasts",
           ScriptedAnswer::Ok("{\"id\":\"db1\",\"channelId\":\"UCchan\"}"));
    Answer("PUT /youtube/v3/liveBroadcasts", ScriptedAnswer::Status(403));
    Answer("PUT /youtube/v3/liveStreams", ScriptedAnswer::Status(500));
    EXPECT_EQ(Now(), 0);
    Answer("PUT /youtube/v3/videos", ScriptedAnswer::Status(401));
    EXPECT_EQ(Now(), -5);

    // A plain settings write asked for another start is sent once more, unchanged.
    server.ClearRequests();
    Answer("PUT /youtube/v3/liveBroadcasts",
           ScriptedAnswer::Status(400, "{\"reason\":\"invalidScheduledStartTime\"}"));
    Now();
    const auto requests = server.Requests();
    // Six steps plus one resend: after the two lookups, requests 2 and 3 are both the settings
    // write. The handler gives the resend the same 400, and the chain still goes on to the format
    // write and the metadata steps.
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[2].target, requests[3].target);
    EXPECT_EQ(requests[2].body, requests[3].body);

    EXPECT_EQ(CreateStreamNow(&kClient, "tok", &info, &stream, &video, nullptr), -2);
    EXPECT_EQ(CreateStreamNow(&kClient, "tok", &info, &stream, nullptr, channel), -2);
    EXPECT_EQ(CreateStreamNow(nullptr, "tok", &info, &stream, &video, channel), -2);
}

// The channel ID goes into a buffer of the host's without a size: it never takes more than
// 1024 bytes of it, and a longer one leaves the buffer alone.
TEST_F(GoLive, AChannelIdTakesAtMostAWorkingTextOfTheHostsBuffer) {
    std::vector<char> wide(4096, 'z');
    // A length of 1023 takes 1024 bytes with its terminator and fits; 1024 would need 1025 and is
    // refused. The buffer is far larger than the limit, so a write beyond it shows as a changed z
    // instead of going out of bounds.
    for (const std::size_t length : {std::size_t{1023}, std::size_t{1024}, std::size_t{3000}}) {
        SCOPED_TRACE(length);
        std::fill(wide.begin(), wide.end(), 'z');
        Answer("GET /youtube/v3/liveBroadcasts",
               ScriptedAnswer::Ok("{\"id\":\"db1\",\"channelId\":\"" +
                                  std::string(length, 'c') + "\"}"));
        const int result = CreateStreamNow(&kClient, "tok", &info, &stream, &video, wide.data());
        if (length < 1024) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(std::string(wide.data()), std::string(length, 'c'));
        } else {
            EXPECT_EQ(result, -4);
            // Counting every z proves that a refused ID left no partial text behind.
            EXPECT_EQ(std::count(wide.begin(), wide.end(), 'z'), 4096);
        }
    }
}

TEST_F(GoLive, LiveStatusTransitions) {
    // A 403 with reason redundantTransition counts as success, since the broadcast is then already
    // in the state asked for. The same reason under a 400 gives -1, and a 403 with another reason
    // gives -8.
    struct Case {
        int liveStatus;
        ScriptedAnswer answer;
        int result;
        const char* target;  // null: nothing sent
    } cases[] = {
        {1, ScriptedAnswer::Ok("{}"), 0,
         "/youtube/v3/liveBroadcasts/transition?broadcastStatus=testing&id=b%2F1&part=status"},
        {2, ScriptedAnswer::Status(403, "{\"error\":{\"errors\":[{\"reason\":\"redundantTransition\"}]}}"),
         0, "/youtube/v3/liveBroadcasts/transition?broadcastStatus=live&id=b%2F1&part=status"},
        {2, ScriptedAnswer::Status(403, "{\"error\":{\"errors\":[{\"reason\":\"invalidTransition\"}]}}"),
         -8, "/youtube/v3/liveBroadcasts/transition?broadcastStatus=live&id=b%2F1&part=status"},
        {3, ScriptedAnswer::Status(401), -5,
         "/youtube/v3/liveBroadcasts/transition?broadcastStatus=complete&id=b%2F1&part=status"},
        {3, ScriptedAnswer::Status(400, "{\"reason\":\"redundantTransition\"}"), -1,
         "/youtube/v3/liveBroadcasts/transition?broadcastStatus=complete&id=b%2F1&part=status"},
        {0, ScriptedAnswer::Ok("{}"), -2, nullptr},
        {4, ScriptedAnswer::Ok("{}"), -2, nullptr},
    };
    for (const Case& c : cases) {
        // Requests are cleared per case because OnlyRequest and the zero count look at this case
        // alone.
        server.ClearRequests();
        Answer("POST /youtube/v3/liveBroadcasts/transition", c.answer);
        EXPECT_EQ(SetYoutubeLiveStatus(&kClient, "tok", "b/1", c.liveStatus), c.result)
            << c.liveStatus;
        // Status values 0 and 4 lie outside 1 to 3 and are refused before any request, so there is
        // nothing for OnlyRequest to return.
        if (!c.target) {
            EXPECT_EQ(server.RequestCount(), 0u);
            continue;
        }
        const auto request = server.OnlyRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.body, "");
        EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), kWriteHead);
    }
    EXPECT_EQ(SetYoutubeLiveStatus(&kClient, "tok", nullptr, 1), -2);
}

TEST_F(GoLive, EventStatusAsNumbers) {
    // Each call replaces both answers, so the next status read sees this pair of states.
    auto states = [&](const std::string& lifeCycle, const std::string& streamStatus) {
        Answer("GET /youtube/v3/liveBroadcasts",
               ScriptedAnswer::Ok("{\"items\":[{\"status\":{\"lifeCycleStatus\":\"" + lifeCycle +
                                  "\",\"privacyStatus\":\"public\"}}]}"));
        Answer("GET /youtube/v3/liveStreams",
               ScriptedAnswer::Ok("{\"items\":[{\"status\":{\"streamStatus\":\"" + streamStatus +
                                  "\"}}]}"));
    };
    int broadcastState = -7, streamState = -7;
    states("liveStarting", "active");
    ASSERT_EQ(GetYoutubeBroadcastEventStatus(&kClient, "tok", "b 1", "s&1", &broadcastState,
                                             &streamState),
              0);
    EXPECT_EQ(broadcastState, 5);
    EXPECT_EQ(streamState, 1);
    // The space in b 1 and the ampersand in s&1 are percent-encoded; a raw & would split the query
    // into another parameter.
    EXPECT_EQ(Road(), (std::vector<std::string>{
                          "GET /youtube/v3/liveBroadcasts?part=status&id=b%201&fields=items%2Fstatus",
                          "GET /youtube/v3/liveStreams?part=status&id=s%261&fields=items%2Fstatus",
                      }));

    // The names match with their case: Live gives 0 here, while live further down gives 4. An
    // unmatched name is not a failure; the call still returns 0 and writes the number 0 for it.
    struct Case {
        const char* lifeCycle;
        const char* streamStatus;
        int broadcast;
        int stream;
    } cases[] = {{"abandoned", "created", 1, 2}, {"testing", "inactive", 10, 4},
                 {"revoked", "error", 8, 3},     {"Live", "noData", 0, 0},
                 {"testStarting", "ready", 9, 5}};
    for (const Case& c : cases) {
        states(c.lifeCycle, c.streamStatus);
        ASSERT_EQ(GetYoutubeBroadcastEventStatus(&kClient, "tok", "b", "s", &broadcastState,
                                                 &streamState),
                  0);
        EXPECT_EQ(broadcastState, c.broadcast) << c.lifeCycle;
        EXPECT_EQ(streamState, c.stream) << c.streamStatus;
    }

    // A failing stream read comes after the broadcast's state was written.
    states("live", "active");
    Answer("GET /youtube/v3/liveStreams", ScriptedAnswer::Status(401));
    // -7 marks an output as unwritten; none of the states in this test maps to it.
    broadcastState = streamState = -7;
    EXPECT_EQ(GetYoutubeBroadcastEventStatus(&kClient, "tok", "b", "s", &broadcastState, &streamState), -5);
    EXPECT_EQ(broadcastState, 4);
    EXPECT_EQ(streamState, -7);

    broadcastState = -7;
    states("", "active");
    EXPECT_EQ(GetYoutubeBroadcastEventStatus(&kClient, "tok", "b", "s", &broadcastState, &streamState), -4);
    Answer("GET /youtube/v3/liveBroadcasts", ScriptedAnswer::Status(403));
    EXPECT_EQ(GetYoutubeBroadcastEventStatus(&kClient, "tok", "b", "s", &broadcastState, &streamState), -8);
    // Neither the answer without a usable state nor the 403 wrote the broadcast's number.
    EXPECT_EQ(broadcastState, -7);
    EXPECT_EQ(GetYoutubeBroadcastEventStatus(&kClient, "tok", "b", "s", &broadcastState, nullptr), -2);
}

TEST_F(GoLive, DeleteRemovesTheStreamOnlyAfterTheBroadcast) {
    // The broadcast's answer alone decides: 200, 204 and 206 all lead on to the stream, whose own
    // 500 still leaves the result at 0. After a failed broadcast delete there is just the one
    // request, so the stream is kept.
    struct Case {
        int broadcastStatus;
        int streamStatus;
        int result;
        std::size_t requests;
    } cases[] = {{204, 500, 0, 2}, {200, 204, 0, 2}, {206, 204, 0, 2},
                 {404, 204, -1, 1}, {401, 204, -5, 1}, {403, 204, -8, 1}};
    for (const Case& c : cases) {
        server.ClearRequests();
        Answer("DELETE /youtube/v3/liveBroadcasts", ScriptedAnswer::Status(c.broadcastStatus));
        Answer("DELETE /youtube/v3/liveStreams", ScriptedAnswer::Status(c.streamStatus));
        EXPECT_EQ(DeleteYoutubeBroadcastEvent(&kClient, "tok", "b/1", "s 1"), c.result)
            << c.broadcastStatus;
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(requests[0].method, "DELETE");
        EXPECT_EQ(requests[0].target, "/youtube/v3/liveBroadcasts?id=b%2F1");
        EXPECT_EQ(OwnHeaderLines(requests[0], kOwnHeaders), kWriteHead);
        if (c.requests == 2) {
            EXPECT_EQ(requests[1].method, "DELETE");
            EXPECT_EQ(requests[1].target, "/youtube/v3/liveStreams?id=s%201");
            EXPECT_EQ(OwnHeaderLines(requests[1], kOwnHeaders), kWriteHead);
        }
    }
    EXPECT_EQ(DeleteYoutubeBroadcastEvent(&kClient, "tok", "b", nullptr), -2);
    EXPECT_EQ(StartYoutubeStreaming(), 0);
}

}  // namespace

namespace {

// The whole go-live chain, six requests, travels on one connection: the exchange keeps its
// transfer handle, and with it the connection and the TLS session, from call to call.
TEST(GoLiveConnections, CreateStreamNowUsesOneConnection) {
    KeepAliveServer youtube;
    // One answer that every step of the chain reads what it needs from.
    youtube.SetBody(
        "{\"items\":[{\"id\":\"db1\",\"snippet\":{\"channelId\":\"UCchan\",\"title\":\"t\","
        "\"categoryId\":\"20\",\"tags\":[\"x\"]},\"cdn\":{\"format\":\"1080p\",\"ingestionInfo\":"
        "{\"streamName\":\"key-1\",\"ingestionAddress\":\"rtmp:\\/\\/a\\/live2\"}}}]}");
    ASSERT_EQ(SetVendrelSetting("ServiceApi", "original"), 0);  // the default broadcast's chain
    ASSERT_EQ(SetVendrelSetting("CaBundle", KeepAliveCaFile().c_str()), 0);
    ASSERT_EQ(SetVendrelSetting("GoogleApisHost", youtube.hostPort().c_str()), 0);
    YoutubeBroadcastInfo info = SampleBroadcast();
    YoutubeStreamInfo stream{};
    std::strcpy(stream.format, "1080p");
    YoutubeVideoInfo video{};
    char channel[64] = {};
    EXPECT_EQ(CreateStreamNow(&kClient, "tok", &info, &stream, &video, channel), 0);
    EXPECT_EQ(youtube.Requests(), 6u);
    EXPECT_EQ(youtube.Connections(), 1u);
    ResetSettings();
}

}  // namespace
