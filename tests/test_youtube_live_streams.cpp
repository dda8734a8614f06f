// The live streams against the fake server: the stream read into the record, the format
// write, and the default stream, all or nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "support/youtube_live.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

// Reads one record through three stages: a full answer, a partial answer over the same record,
// then failures against an empty one. The middle stage relies on what the first left behind, so
// the order of the calls matters.
TEST_F(YoutubeLive, StreamInfoIsReadIntoTheRecord) {
    server.Enqueue(ScriptedAnswer::Ok(kStream));
    YoutubeStreamInfo stream{};
    ASSERT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s/1", &stream), 0);
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    // The slash in the id "s/1" has to arrive as %2F; unescaped it would go into the query as it
    // stands.
    EXPECT_EQ(request.target, "/youtube/v3/liveStreams?part=cdn&id=s%2F1");
    EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), kReadHead);
    EXPECT_STREQ(stream.format, "1080p");
    EXPECT_STREQ(stream.streamName, "key-1");
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://a.rtmp.youtube.com/live2");
    EXPECT_STREQ(stream.backupIngestionAddress, "rtmp://b.rtmp.youtube.com/live2?backup=1");

    // Absent keys leave the fields as they were, and the old name and address still count.
    server.Enqueue(ScriptedAnswer::Ok("{\"cdn\":{\"format\":\"a-very-long-format\"}}"));
    ASSERT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s1", &stream), 0);
    // The field keeps nine characters of the longer value, so the copy is cut to fit and still
    // terminated.
    EXPECT_STREQ(stream.format, "a-very-lo");
    EXPECT_STREQ(stream.streamName, "key-1");
    EXPECT_STREQ(stream.backupIngestionAddress, "rtmp://b.rtmp.youtube.com/live2?backup=1");

    // A fresh record has no earlier address to fall back on, so a name alone gives -4, where the
    // partial answer above gave 0.
    YoutubeStreamInfo blank{};
    server.Enqueue(ScriptedAnswer::Ok("{\"cdn\":{\"streamName\":\"k\"}}"));
    EXPECT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s1", &blank), -4);
    for (const StatusCase& c : kUsualStatuses) {
        // The error answers carry a complete stream on purpose: the address still being empty
        // after the loop shows that a failed status keeps the body out of the record.
        server.Enqueue(ScriptedAnswer::Status(c.status, kStream));
        EXPECT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s1", &blank), c.result) << c.status;
    }
    EXPECT_STREQ(blank.ingestionAddress, "");
    EXPECT_EQ(GetYoutubeStreamInfo(&kClient, "tok", nullptr, &blank), -2);
    EXPECT_EQ(GetYoutubeStreamInfo(&kClient, "tok", "s1", nullptr), -2);
    EXPECT_EQ(GetYoutubeStreamInfo(nullptr, "tok", "s1", &blank), -2);
}

// The format is used twice in the body, as the cdn format and as the end of the title, so "720p"
// must show up in both places.
TEST_F(YoutubeLive, StreamFormatWriteNamesTheStreamAfterItsFormat) {
    server.Enqueue(ScriptedAnswer::Ok("{}"));
    ASSERT_EQ(SetYoutubeStreamInfo(&kClient, "tok", "s'1", "720p"), 0);
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.target, "/youtube/v3/liveStreams?part=id%2Ccdn%2Csnippet");
    EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), kWriteHead);
    EXPECT_EQ(request.body,
              "{'id': 's\\u00271', 'cdn': {'format': '720p','ingestionType': 'rtmp'},'snippet': "
              "{'title': 'Quorvane RTMP Stream 720p','description': 'Quorvane RTMP Generic "
              "Stream'}}");
    for (const StatusCase& c : kUsualStatuses) {
        server.Enqueue(ScriptedAnswer::Status(c.status));
        EXPECT_EQ(SetYoutubeStreamInfo(&kClient, "tok", "s1", "720p"), c.result) << c.status;
    }
    EXPECT_EQ(SetYoutubeStreamInfo(&kClient, "tok", "s1", nullptr), -2);
    EXPECT_EQ(SetYoutubeStreamInfo(&kClient, "tok", nullptr, "720p"), -2);
}

// Unlike the lookup by id, this one accepts a null client and needs the id, name and address all
// in the same answer before it writes anything.
TEST_F(YoutubeLive, DefaultStreamIsAllOrNothing) {
    server.Enqueue(ScriptedAnswer::Ok(kStream));
    YoutubeBroadcastInfo info{};
    YoutubeStreamInfo stream{};
    // Set beforehand to a value other than the answer's 1080p, so the later check proves that this
    // lookup leaves the format alone. The backup address is likewise not filled in.
    std::strcpy(stream.format, "720p");
    ASSERT_EQ(GetDefaultStreamEX(nullptr, "tok", &info, &stream), 0);
    const auto request = server.OnlyRequest();
    EXPECT_EQ(request.target, "/youtube/v3/liveStreams?part=cdn&default=true");
    EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), kReadHead);
    EXPECT_STREQ(info.boundStreamId, "s1");
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://a.rtmp.youtube.com/live2");
    EXPECT_STREQ(stream.streamName, "key-1");
    EXPECT_STREQ(stream.format, "720p");
    EXPECT_STREQ(stream.backupIngestionAddress, "");

    YoutubeBroadcastInfo otherInfo{};
    YoutubeStreamInfo otherStream{};
    // The id and name are present but the address is missing, so the result is -4 and neither of
    // the two found values may reach the records.
    server.Enqueue(ScriptedAnswer::Ok("{\"id\":\"s2\",\"streamName\":\"k2\"}"));
    EXPECT_EQ(GetDefaultStreamEX(nullptr, "tok", &otherInfo, &otherStream), -4);
    EXPECT_STREQ(otherInfo.boundStreamId, "");
    EXPECT_STREQ(otherStream.streamName, "");

    // For status 400 the body picks the result: a known schedule message gives -13 or -14,
    // otherwise the reason "invalid" gives -15, and with neither it falls to -1, the same as a
    // 500.
    struct Case {
        int status;
        const char* body;
        int result;
    } cases[] = {
        {400, "{\"message\":\"Scheduled start time should be in the future\"}", -13},
        {400, "{\"message\":\"Scheduled end time should be after the scheduled start time\"}", -14},
        // The embed message is not one these lookups know.
        {400, "{\"message\":\"Embed setting was invalid\",\"reason\":\"invalid\"}", -15},
        {400, "{\"message\":\"Embed setting was invalid\"}", -1},
        {401, "", -5},
        {403, "", -8},
        {500, "", -1},
    };
    for (const Case& c : cases) {
        server.Enqueue(ScriptedAnswer::Status(c.status, c.body));
        EXPECT_EQ(GetDefaultStreamEX(nullptr, "tok", &otherInfo, &otherStream), c.result) << c.body;
    }
    // Each required pointer is null in turn; the client is null throughout, so it is not what
    // causes the -2.
    EXPECT_EQ(GetDefaultStreamEX(nullptr, "tok", nullptr, &otherStream), -2);
    EXPECT_EQ(GetDefaultStreamEX(nullptr, "tok", &otherInfo, nullptr), -2);
    EXPECT_EQ(GetDefaultStreamEX(nullptr, nullptr, &otherInfo, &otherStream), -2);
}

}  // namespace
