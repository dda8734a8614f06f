// Every export that talks to a service gives ResultClientUnavailable when no transfer handle
// can be had, before anything is sent. The test program stands in for libcurl's
// curl_easy_init (the library's objects are linked into it, so their calls land here) and
// refuses handles while asked to.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "support/refuse_handles.hpp"
#include "support/service_test.hpp"

namespace {

using namespace vendrel::fake;
using namespace vendrel::test;

class NoHandle : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        for (const char* host : {"HitboxApiHost", "TwitchApiHost", "TwitchWebHost",
                                 "GoogleAccountsHost", "GoogleApisHost"}) {
            PointAt(host);
        }
        ASSERT_EQ(SetVendrelSetting("NicoSecureHost", "localhost"), 0);
        ASSERT_EQ(SetVendrelSetting("NicoSecurePort", std::to_string(server.port()).c_str()), 0);
        server.SetDefault(ScriptedAnswer::Ok("{}"));
    }
    void TearDown() override {
        gRefuseHandles = false;
        ServiceTest::TearDown();
    }
};

TEST_F(NoHandle, EveryServiceCallGivesClientUnavailableAndSendsNothing) {
    char buffer[64];
    unsigned size = sizeof buffer;
    int verdictSize = 0;
    int count = 0;
    unsigned urlSize = 64, streamSize = 64;
    char url[64], stream[64];
    int bitrate = 0;
    YoutubeDeviceCode device{};
    YoutubeOauth2Client client{};
    int expiresIn = 0, valid = 0;
    struct Case {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"GetHITBOXCheckAccessToken", [&] { return GetHITBOXCheckAccessToken("t", buffer, &verdictSize); }},
        {"GetHITBOXCheckUserAccess", [&] { return GetHITBOXCheckUserAccess("u", buffer, &verdictSize); }},
        {"GetHitBoxAccessTokenByAccount",
         [&] { return GetHitBoxAccessTokenByAccount("l", "p", buffer, &size); }},
        {"GetHitBoxAccessToken", [&] { return GetHitBoxAccessToken("r", buffer, &size); }},
        {"GetHitBoxUserName", [&] { return GetHitBoxUserName("t", buffer, &size); }},
        {"GetHITBOXIngestServerCount", [&] { return GetHITBOXIngestServerCount(&count); }},
        {"GetHitBoxStreamKey", [&] { return GetHitBoxStreamKey("t", "c", buffer, &size); }},
        {"GetTwitchIngestServerCount", [&] { return GetTwitchIngestServerCount(&count); }},
        {"GetTwitchStreamKeybyImplicitGrant",
         [&] { return GetTwitchStreamKeybyImplicitGrant("t", buffer, &size); }},
        {"GetTwitchChannelInfo",
         [&] { return GetTwitchChannelInfo("t", buffer, &size, buffer, &size, buffer, &size); }},
        {"SetTwitchChannelInfo", [&] { return SetTwitchChannelInfo("t", "c", "s", "g"); }},
        {"GetJustinTVStreamKey", [&] { return GetJustinTVStreamKey("l", "p", buffer, &size); }},
        {"GetNicoNicoStreamURLandURL",
         [&] { return GetNicoNicoStreamURLandURL("m", "p", url, &urlSize, stream, &streamSize, &bitrate); }},
        {"SendYoutubeOauth2Request", [&] { return SendYoutubeOauth2Request("id", &device); }},
        {"SendYoutubeUploadOauth2Request", [&] { return SendYoutubeUploadOauth2Request("id", &device); }},
        {"GetYoutubeAccessToken",
         [&] { return GetYoutubeAccessToken(&client, "c", buffer, &size, &expiresIn, buffer, &size); }},
        {"RefreshYoutubeAccessToken",
         [&] { return RefreshYoutubeAccessToken(&client, "r", buffer, &size, &expiresIn); }},
        {"CheckYoutubeAccessTokenValid", [&] { return CheckYoutubeAccessTokenValid(&client, "t", &valid); }},
        {"GetYoutubeUserInfo", [&] { return GetYoutubeUserInfo("t", buffer, &size, buffer, &size); }},
        {"GetYoutubeUserName", [&] { return GetYoutubeUserName("t", buffer, &size); }},
    };
    gRefuseHandles = true;
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), ResultClientUnavailable) << c.name;
    }
    gRefuseHandles = false;
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(size, sizeof buffer) << "no size written";
    EXPECT_EQ(urlSize, 0u) << "a failed NicoNico call reports no lengths";
    EXPECT_EQ(streamSize, 0u);
    char name[8];
    unsigned nameSize = sizeof name, ingestUrlSize = sizeof name;
    EXPECT_EQ(GetTwitchIngestServer(0, name, &nameSize, name, &ingestUrlSize), ResultInvalidArgument)
        << "the ingest list was emptied";
}

}  // namespace
