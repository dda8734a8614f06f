// UStream's password sign-in path against two plain-HTTP fake servers: the channel list by
// user name from the XML API and the JSON gateway, each request as sent, the channel
// lookups with their results, and the gateway answer read by its markers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

std::string Results(const std::string& arrays) {
    return "<?xml version=\"1.0\"?><xml><results>" + arrays + "</results></xml>";
}
std::string UserChannel(const std::string& urlName) {
    return "<array><id>7</id><title>T</title><urlTitleName>" + urlName + "</urlTitleName></array>";
}
const std::string kTwo = Results(UserChannel("first-show") + UserChannel("second&amp;show"));

std::string Gateway(const std::string& address, const std::string& token) {
    return "{\"results\":{\"serverRtmpUrl\":\"" + address + "\",\"channelToken\":\"" + token +
           "\",\"success\":true},\"msg\":null}";
}

// SHA-1 of "abc" and of the empty text.
const char kAbcDigest[] = "A9993E364706816ABA3E25717850C26C9CD0D89D";
const char kEmptyDigest[] = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";

class UStreamLogin : public OriginalServiceTest {
protected:
    UStreamLogin() : OriginalServiceTest(FakeServer::Tls::None) {}
    void SetUp() override {
        OriginalServiceTest::SetUp();
        PointAt("UStreamApiHost");
        PointAt("UStreamGatewayHost", gateway);
        Clear();
    }
    void Clear() {
        std::memset(name, 'x', sizeof name);
        std::memset(rtmp, 'x', sizeof rtmp);
        std::memset(token, 'x', sizeof token);
        nameSize = sizeof name;
        rtmpSize = sizeof rtmp;
        tokenSize = sizeof token;
        count = -77;
        server.ClearRequests();
        gateway.ClearRequests();
    }
    int Count(const char* user = "user") { return GetUStreamChannelCountBy3rdParty(user, &count); }
    int Name(int index, const char* user = "user") {
        return GetUStreamChannelNameBy3rdParty(user, index, name, &nameSize);
    }
    int Stream(const char* user = "user", const char* password = "abc",
               const char* channel = "first-show") {
        return GetUStreamUrlStreamBy3rdParty(user, password, channel, rtmp, &rtmpSize, token,
                                             &tokenSize);
    }

    FakeServer gateway{FakeServer::Tls::None};
    char name[64], rtmp[4096], token[64];
    unsigned nameSize = 0;
    int rtmpSize = 0, tokenSize = 0;
    int count = 0;
};

TEST_F(UStreamLogin, ChannelListRequestAndCount) {
    server.SetDefault(ScriptedAnswer::Ok(kTwo));
    ASSERT_EQ(Count("some user&1="), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(Name(0, "some user&1="), 0);
    for (const auto& request : server.Requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/xml/user/some%20user%261%3D/listAllChannels?");
        EXPECT_FALSE(request.HasHeader("User-Agent"));
        EXPECT_FALSE(request.HasHeader("Authorization"));
    }
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(UStreamLogin, ChannelListFailures) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        int count;        // the count call's result
        int countAfter;   // -77: not written
        int name0;        // the name call's result for index 0
    } cases[] = {
        {"no channels", ScriptedAnswer::Ok(Results("")), ResultValueMissing, 0, ResultValueMissing},
        {"no results element", ScriptedAnswer::Ok("<xml><channels><array/></channels></xml>"),
         ResultValueMissing, 0, ResultValueMissing},
        {"not XML", ScriptedAnswer::Ok("results"), ResultValueMissing, 0, ResultValueMissing},
        {"empty answer", ScriptedAnswer::Ok(""), ResultValueMissing, -77, ResultValueMissing},
        {"not found", ScriptedAnswer::Status(404, kTwo), ResultValueMissing, -77, ResultValueMissing},
        {"redirect not followed", ScriptedAnswer::Status(301, kTwo), ResultValueMissing, -77, ResultValueMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        server.SetDefault(c.answer);
        EXPECT_EQ(Count(), c.count);
        EXPECT_EQ(count, c.countAfter);
        EXPECT_EQ(Name(0), c.name0);
        EXPECT_EQ(name[0], 'x');
        EXPECT_EQ(nameSize, sizeof name);
    }
    ASSERT_EQ(SetVendrelSetting("UStreamApiHost", ("localhost:" + std::to_string(ClosedPort())).c_str()), 0);
    EXPECT_EQ(Count(), ResultTransportFailed);
    EXPECT_EQ(Name(0), ResultTransportFailed);
}

TEST_F(UStreamLogin, ChannelNameByPosition) {
    server.SetDefault(ScriptedAnswer::Ok(Results(UserChannel("first-show") +
                                                 UserChannel("second&amp;show") +
                                                 "<array><id>3</id></array>" + UserChannel(""))));
    ASSERT_EQ(Name(0), 0);
    EXPECT_STREQ(name, "first-show");
    ASSERT_EQ(Name(1), 0);
    EXPECT_STREQ(name, "second&show");
    EXPECT_EQ(nameSize, sizeof name);
    struct Case {
        int index;
        int result;
    } cases[] = {{2, ResultBufferTooSmall}, {3, ResultBufferTooSmall}, {4, -5}, {99, -5}, {-1, ResultValueMissing}};
    for (const auto& c : cases) {
        Clear();
        EXPECT_EQ(Name(c.index), c.result) << c.index;
        EXPECT_EQ(name[0], c.index == 2 || c.index == 3 ? '\0' : 'x') << c.index;
    }

    // Too small: the needed size written and the buffer emptied; no capacity, no write.
    Clear();
    nameSize = 10;
    EXPECT_EQ(Name(0), ResultBufferTooSmall);
    EXPECT_EQ(nameSize, 11u);
    EXPECT_EQ(name[0], '\0');
    EXPECT_EQ(name[1], 'x');
    Clear();
    nameSize = 0;
    EXPECT_EQ(Name(0), ResultBufferTooSmall);
    EXPECT_EQ(nameSize, 11u);
    EXPECT_EQ(name[0], 'x');
    nameSize = 11;
    EXPECT_EQ(Name(0), 0);
    EXPECT_STREQ(name, "first-show");
}

TEST_F(UStreamLogin, GatewayRequestCarriesTheLoginObject) {
    gateway.SetDefault(ScriptedAnswer::Ok(Gateway("rtmp://r/a", "tk")));
    ASSERT_EQ(Stream(), 0);
    ASSERT_EQ(Stream("me & you", "", "a\"b/c\\d"), 0);
    const auto requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string path = "/json.php/Ustream.getStreamingServerByLogin/";
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, path + "{\"channelUrl\":\"first-show\",\"userName\":\"user\","
                                         "\"sha1Password\":\"" + kAbcDigest + "\"}");
    // Each value JSON-escaped, then percent-encoded; the object's own punctuation as written.
    EXPECT_EQ(requests[1].target, path + "{\"channelUrl\":\"a%5C%22b%2Fc%5C%5Cd\",\"userName\":"
                                         "\"me%20%26%20you\",\"sha1Password\":\"" + kEmptyDigest + "\"}");
    EXPECT_FALSE(requests[0].HasHeader("User-Agent"));
    EXPECT_EQ(server.RequestCount(), 0u);

    // A long password still gives 40 digits.
    gateway.ClearRequests();
    ASSERT_EQ(Stream("u", std::string(5000, 'p').c_str()), 0);
    const std::string target = gateway.OnlyRequest().target;
    const std::size_t digest = target.find("sha1Password\":\"") + 15;
    EXPECT_EQ(target.size() - digest, 42u);
}

TEST_F(UStreamLogin, GatewayAnswers) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        int result;
        std::string rtmp, token;
    } cases[] = {
        {"escaped slashes become plain", ScriptedAnswer::Ok(Gateway("rtmp:\\/\\/r.example\\/ustream\\/9", "tok-1")),
         0, "rtmp://r.example/ustream/9", "tok-1"},
        {"every backslash dropped, token as it stands",
         ScriptedAnswer::Ok(Gateway("a\\\\b\\u0026", "t\\/k")), 0, "abu0026", "t\\/k"},
        {"empty values", ScriptedAnswer::Ok(Gateway("", "")), 0, "", ""},
        {"no address marker", ScriptedAnswer::Ok("{\"channelToken\":\"t\",\"success\":true}"), ResultValueMissing, "", ""},
        {"no token marker", ScriptedAnswer::Ok("{\"serverRtmpUrl\":\"r\",\"token\":\"t\",\"success\":1}"), ResultValueMissing, "", ""},
        {"no success marker", ScriptedAnswer::Ok("{\"serverRtmpUrl\":\"r\",\"channelToken\":\"t\"}"), ResultValueMissing, "", ""},
        {"markers out of order", ScriptedAnswer::Ok("{\"a\":\"x\",\"channelToken\":\"t\",\"serverRtmpUrl\":\"r\",\"channelToken\":\"u\",\"success\":1}"),
         ResultValueMissing, "", ""},
        {"success before the token", ScriptedAnswer::Ok("{\"success\":1,\"serverRtmpUrl\":\"r\",\"channelToken\":\"t\"}"),
         ResultValueMissing, "", ""},
        {"refused", ScriptedAnswer::Status(401, Gateway("r", "t")), ResultValueMissing, "", ""},
        {"server error", ScriptedAnswer::Status(500, Gateway("r", "t")), ResultValueMissing, "", ""},
        {"empty answer", ScriptedAnswer::Ok(""), ResultValueMissing, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        gateway.Enqueue(c.answer);
        ASSERT_EQ(Stream(), c.result);
        EXPECT_EQ(rtmpSize, static_cast<int>(sizeof rtmp));
        EXPECT_EQ(tokenSize, static_cast<int>(sizeof token));
        if (c.result == 0) {
            EXPECT_EQ(std::string(rtmp), c.rtmp);
            EXPECT_EQ(std::string(token), c.token);
        } else {
            EXPECT_EQ(rtmp[0], 'x');
            EXPECT_EQ(token[0], 'x');
        }
    }
    ASSERT_EQ(SetVendrelSetting("UStreamGatewayHost", ("localhost:" + std::to_string(ClosedPort())).c_str()), 0);
    EXPECT_EQ(Stream(), ResultTransportFailed);
}

TEST_F(UStreamLogin, BothValuesOrNeither) {
    // Raw address "rtmp:\/\/r\/a" is 13 characters (plain: 10); token "tok" is 3.
    gateway.SetDefault(ScriptedAnswer::Ok(Gateway("rtmp:\\/\\/r\\/a", "tok")));
    struct Case {
        int rtmpCapacity, tokenCapacity;
        int result;
        int rtmpAfter, tokenAfter;
    } cases[] = {
        {100, 3, ResultBufferTooSmall, 14, 4},  // token one byte short: both sizes written
        {13, 100, ResultBufferTooSmall, 14, 4},  // the plain address would fit; the raw one counts
        {-1, 100, ResultBufferTooSmall, 14, 4},  // compared as signed numbers
        {14, 4, 0, 14, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rtmpCapacity) + "/" + std::to_string(c.tokenCapacity));
        Clear();
        rtmpSize = c.rtmpCapacity;
        tokenSize = c.tokenCapacity;
        ASSERT_EQ(Stream(), c.result);
        EXPECT_EQ(rtmpSize, c.rtmpAfter);
        EXPECT_EQ(tokenSize, c.tokenAfter);
        if (c.result == 0) {
            EXPECT_STREQ(rtmp, "rtmp://r/a");
            EXPECT_STREQ(token, "tok");
        } else {
            EXPECT_EQ(rtmp[0], 'x');
            EXPECT_EQ(token[0], 'x');
        }
    }
}

TEST_F(UStreamLogin, RefusedArgumentsSendNothing) {
    EXPECT_EQ(GetUStreamChannelCountBy3rdParty(nullptr, &count), -2);
    EXPECT_EQ(GetUStreamChannelCountBy3rdParty("u", nullptr), -2);
    EXPECT_EQ(GetUStreamChannelNameBy3rdParty(nullptr, 0, name, &nameSize), -2);
    EXPECT_EQ(GetUStreamChannelNameBy3rdParty("u", 0, nullptr, &nameSize), -2);
    EXPECT_EQ(GetUStreamChannelNameBy3rdParty("u", 0, name, nullptr), -2);
    const char* u = "u";
    EXPECT_EQ(GetUStreamUrlStreamBy3rdParty(nullptr, "p", "c", rtmp, &rtmpSize, token, &tokenSize), -2);
    EXPECT_EQ(GetUStreamUrlStreamBy3rdParty(u, nullptr, "c", rtmp, &rtmpSize, token, &tokenSize), -2);
    EXPECT_EQ(GetUStreamUrlStreamBy3rdParty(u, "p", nullptr, rtmp, &rtmpSize, token, &tokenSize), -2);
    EXPECT_EQ(GetUStreamUrlStreamBy3rdParty(u, "p", "c", nullptr, &rtmpSize, token, &tokenSize), -2);
    EXPECT_EQ(GetUStreamUrlStreamBy3rdParty(u, "p", "c", rtmp, nullptr, token, &tokenSize), -2);
    EXPECT_EQ(GetUStreamUrlStreamBy3rdParty(u, "p", "c", rtmp, &rtmpSize, nullptr, &tokenSize), -2);
    EXPECT_EQ(GetUStreamUrlStreamBy3rdParty(u, "p", "c", rtmp, &rtmpSize, token, nullptr), -2);
    EXPECT_EQ(count, -77);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(gateway.RequestCount(), 0u);
}

}  // namespace
