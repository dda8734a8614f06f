// Every YouTube live-broadcasting call gives ResultClientUnavailable (the list, a null
// list) when no transfer handle can be had, and sends nothing. The test program stands in
// for libcurl's curl_easy_init (the library's objects are linked into it, so their calls
// land here) and refuses handles while asked to.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "support/refuse_handles.hpp"
#include "support/service_test.hpp"

namespace {

using namespace vendrel::fake;
using namespace vendrel::test;

class YoutubeNoHandle : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        PointAt("GoogleApisHost");
        server.SetDefault(ScriptedAnswer::Ok("{}"));
    }
    void TearDown() override {
        gRefuseHandles = false;
        ServiceTest::TearDown();
    }
};

TEST_F(YoutubeNoHandle, EveryCallGivesClientUnavailableAndSendsNothing) {
    const YoutubeOauth2Client client{};
    YoutubeBroadcastInfo info{};
    YoutubeStreamInfo stream{};
    YoutubeVideoInfo video{};
    YoutubeBroadcastEvent event{};
    YoutubeCategory categories[2];
    char channel[64] = "";
    int count = -7, broadcastState = -7, streamState = -7;
    struct Case {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"SetYoutubeBroadcastInfo", [&] { return SetYoutubeBroadcastInfo(&client, "t", &info); }},
        {"GetYoutubeStreamInfo", [&] { return GetYoutubeStreamInfo(&client, "t", "s", &stream); }},
        {"SetYoutubeStreamInfo", [&] { return SetYoutubeStreamInfo(&client, "t", "s", "720p"); }},
        {"GetDefaultStreamEX", [&] { return GetDefaultStreamEX(&client, "t", &info, &stream); }},
        {"CreateStreamNow",
         [&] { return CreateStreamNow(&client, "t", &info, &stream, &video, channel); }},
        {"SetYoutubeLiveStatus", [&] { return SetYoutubeLiveStatus(&client, "t", "b", 2); }},
        {"GetYoutubeBroadcastEventStatus",
         [&] {
             return GetYoutubeBroadcastEventStatus(&client, "t", "b", "s", &broadcastState,
                                                   &streamState);
         }},
        {"DeleteYoutubeBroadcastEvent",
         [&] { return DeleteYoutubeBroadcastEvent(&client, "t", "b", "s"); }},
        {"GetYoutubeBroadcastVideoInfo",
         [&] { return GetYoutubeBroadcastVideoInfo(&client, "t", "v", &video); }},
        {"SetYoutubeBroadcastVideoInfo",
         [&] { return SetYoutubeBroadcastVideoInfo(&client, "t", "v", &video); }},
        {"GetYoutubeCategoryList",
         [&] { return GetYoutubeCategoryList(&client, "t", "US", "en", categories, &count); }},
        {"GetYoutubeCategoryListEx",
         [&] { return GetYoutubeCategoryListEx(&client, "t", "US", "en", categories, 1, &count); }},
        {"CreateYoutubeBroadcastEvent",
         [&] { return CreateYoutubeBroadcastEvent(&client, "t", &info, &stream, &video, 1); }},
        {"CreateYoutubeBroadcastEventEx",
         [&] { return CreateYoutubeBroadcastEventEx(&client, "t", &event, &stream, &video); }},
    };
    gRefuseHandles = true;
    for (const auto& c : cases) EXPECT_EQ(c.call(), ResultClientUnavailable) << c.name;
    EXPECT_EQ(GetYoutubeBroadcastList(&client, "t", &count), nullptr);
    gRefuseHandles = false;
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(broadcastState, -7);
    EXPECT_STREQ(channel, "");
}

}  // namespace
