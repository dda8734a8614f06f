// Every export that talks to a service, called with good arguments while no transfer handle
// can be had, gives the code its row of the export table names (ResultClientUnavailable for
// most; the UStream channel list and stream address give ResultFailed, the broadcast list a
// null list) and sends nothing. The test program stands in for libcurl's curl_easy_init (the
// library's objects are linked into it, so their calls land here) and refuses handles while
// asked to.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/all_services.hpp"
#include "support/refuse_handles.hpp"

namespace {

using namespace vendrel::fake;
using namespace vendrel::test;

class NoHandle : public AllServicesTest, public ::testing::WithParamInterface<Family> {
protected:
    void TearDown() override {
        gRefuseHandles = false;
        AllServicesTest::TearDown();
    }
};

TEST_P(NoHandle, EveryServiceCallGivesItsCodeAndSendsNothing) {
    int calls = 0;
    for (const ExportRow& row : ExportTable()) {
        if (row.family != GetParam() || row.withoutHandle == kMakesNoTransfer) continue;
        if (row.pending) {
            std::printf("[ no handle ] %s waits for its body\n", row.name);
            continue;
        }
        ASSERT_TRUE(row.good) << row.name;
        PointEveryService(ReadsThirdPartyApi(row.name));
        Sent();
        gRefuseHandles = true;
        const Outcome got = row.good();
        gRefuseHandles = false;
        EXPECT_EQ(got.code, row.withoutHandle) << row.name;
        EXPECT_EQ(Sent().size(), 0u) << row.name;
        ++calls;
    }
    std::printf("[ no handle ] %s: %d exports\n", FamilyName(GetParam()), calls);
}

INSTANTIATE_TEST_SUITE_P(Families, NoHandle,
                         ::testing::Values(Family::Twitch, Family::Hitbox, Family::UStream, Family::NicoNico,
                                           Family::Youtube),
                         [](const ::testing::TestParamInfo<Family>& info) { return FamilyName(info.param); });

// A call that had no handle leaves its outputs as they were, and the ingest lists empty.
TEST_F(NoHandle, NothingIsWrittenWithoutAHandle) {
    char a[64] = "", b[64] = "";
    unsigned sizeA = sizeof a, sizeB = sizeof b;
    int signedA = sizeof a, signedB = sizeof b;
    int count = -77;
    UStreamChannelEntry* list = nullptr;
    unsigned urlSize = 64, streamSize = 64;
    int bitrate = 0;
    const YoutubeOauth2Client client{};
    YoutubeBroadcastInfo info{};
    YoutubeStreamInfo stream{};
    YoutubeVideoInfo video{};
    char channel[64] = "";
    int broadcastState = -7, streamState = -7, youtubeCount = -7;
    gRefuseHandles = true;
    EXPECT_EQ(GetHitBoxUserName("t", a, &sizeA), ResultClientUnavailable);
    EXPECT_EQ(GetTwitchIngestServerCount(&count), ResultClientUnavailable);
    EXPECT_EQ(GetNicoNicoStreamURLandURL("m", "p", a, &urlSize, b, &streamSize, &bitrate), ResultClientUnavailable);
    EXPECT_EQ(GetUStreamChannelCount("t", &count), ResultClientUnavailable);
    EXPECT_EQ(GetUStreamChannelList("t", &count, &list), ResultFailed);
    EXPECT_EQ(GetUStreamChannelInfo("t", 0, a, &sizeA, b, &sizeB), ResultClientUnavailable);
    EXPECT_EQ(GetUStreamUrlStreamBy3rdParty("u", "p", "c", a, &signedA, b, &signedB), ResultClientUnavailable);
    EXPECT_EQ(GetYoutubeBroadcastEventStatus(&client, "t", "b", "s", &broadcastState, &streamState),
              ResultClientUnavailable);
    EXPECT_EQ(CreateStreamNow(&client, "t", &info, &stream, &video, channel), ResultClientUnavailable);
    EXPECT_EQ(GetYoutubeBroadcastList(&client, "t", &youtubeCount), nullptr);
    gRefuseHandles = false;
    EXPECT_EQ(Sent().size(), 0u);
    EXPECT_EQ(sizeA, sizeof a) << "no size written";
    EXPECT_EQ(sizeB, sizeof b);
    EXPECT_EQ(signedA, static_cast<int>(sizeof a));
    EXPECT_EQ(signedB, static_cast<int>(sizeof b));
    EXPECT_EQ(urlSize, 0u) << "a failed NicoNico call reports no lengths";
    EXPECT_EQ(streamSize, 0u);
    EXPECT_EQ(count, -77);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(youtubeCount, -7);
    EXPECT_EQ(broadcastState, -7);
    EXPECT_STREQ(channel, "");
    char name[8];
    unsigned nameSize = sizeof name, ingestUrlSize = sizeof name;
    EXPECT_EQ(GetTwitchIngestServer(0, name, &nameSize, name, &ingestUrlSize), ResultInvalidArgument)
        << "an entry of a list that was never read";
}

}  // namespace
