// The UStream broadcast address and stream name against the fake server: the channel list
// and the broadcasting authorization as sent, how the channel is chosen by title, the
// failures of each step, and the two caller buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/own_header_lines.hpp"
#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

const std::vector<std::string> kOwnHeaders = {"GET:", "Authorization:"};

// A channel; `rtmp` is the content of its broadcast_urls element(s), written as given.
std::string Channel(const std::string& attributes, const std::string& title,
                    const std::string& broadcastUrls) {
    return "<array" + attributes + "><id>9</id>" + title + "<url>http://page</url>" +
           broadcastUrls + "</array>";
}
std::string Title(const std::string& text) { return "<title>" + text + "</title>"; }
std::string Urls(const std::string& arrays) { return "<broadcast_urls>" + arrays + "</broadcast_urls>"; }
std::string Rtmp(const std::string& address) { return "<array>" + address + "</array>"; }

std::string Channels(const std::string& arrays) {
    return "<?xml version=\"1.0\"?><xml><channels>" + arrays + "</channels></xml>";
}
std::string Authorization(const std::string& content) {
    return "<?xml version=\"1.0\"?><xml><id>1</id>" + content + "</xml>";
}

const std::string kList = Channels(
    Channel(" key=\"k1\"", Title("Other"), Urls(Rtmp("rtmp://a/other"))) +
    Channel(" key=\"k2\"", Title("Show"), Urls(Rtmp("rtmp://a/show") + Rtmp("rtmp://b/show"))));
const std::string kKey = Authorization("<streaming_key>SK-1</streaming_key>");

class UStreamStream : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        PointAt("UStreamApiHost");
        Clear();
    }
    void Clear() {
        std::memset(url, 'x', sizeof url);
        std::memset(name, 'x', sizeof name);
        urlSize = sizeof url;
        nameSize = sizeof name;
        server.ClearRequests();
    }
    int Run(const char* title = "Show", const char* suffix = "_1") {
        return GetUStreamUrlStream("tok", title, suffix, url, &urlSize, name, &nameSize);
    }
    int RunWith(const std::string& list, const std::string& authorization,
                const char* title = "Show") {
        server.Enqueue(ScriptedAnswer::Ok(list));
        server.Enqueue(ScriptedAnswer::Ok(authorization));
        return Run(title);
    }

    char url[4200], name[64];
    unsigned urlSize = 0, nameSize = 0;
};

TEST_F(UStreamStream, BothRequestsAndTheResult) {
    ASSERT_EQ(RunWith(kList, kKey), 0);
    // The first address of the chosen channel, with the streaming key attached.
    EXPECT_STREQ(url, "rtmp://a/show?streamingKey=SK-1");
    EXPECT_STREQ(name, "broadcaster/live_1");
    EXPECT_EQ(urlSize, sizeof url);
    EXPECT_EQ(nameSize, sizeof name);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/users/self/channels.xml");
    EXPECT_EQ(requests[1].target, "/channels/k2/authorizations/broadcasting.xml");
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders),
                  (std::vector<std::string>{"GET: /protected-resource-example HTTP/1.1",
                                            "Authorization: Bearer tok"}));
        EXPECT_FALSE(request.HasHeader("User-Agent"));
    }
}

TEST_F(UStreamStream, ChoosingTheChannel) {
    const std::string longAddress = "rtmp://a/" + std::string(2000, 'r');
    const std::string longKey(1500, 's');
    struct Case {
        const char* name;
        std::string list;
        std::string streamingKey;
        std::string url;         // expected address
        std::string keyInPath;   // expected channel key in the authorization path
    } cases[] = {
        {"the later of two channels with the title",
         Channels(Channel(" key=\"k1\"", Title("Show"), Urls(Rtmp("rtmp://first"))) +
                  Channel(" key=\"k2\"", Title("Show"), Urls(Rtmp("rtmp://second")))),
         "SK", "rtmp://second?streamingKey=SK", "k2"},
        {"address and key each from the last channel that has one",
         Channels(Channel(" key=\"k1\"", Title("Show"), Urls(Rtmp("rtmp://first"))) +
                  Channel(" key=\"k2\"", Title("Show"), Urls("")) +
                  Channel("", Title("Show"), "")),
         "SK", "rtmp://first?streamingKey=SK", "k2"},
        {"the last of several broadcast_urls elements",
         Channels(Channel(" key=\"k1\"", Title("Show"),
                          Urls(Rtmp("rtmp://one")) + Urls(Rtmp("rtmp://two") + Rtmp("x")) + Urls(""))),
         "SK", "rtmp://two?streamingKey=SK", "k1"},
        {"a channel key that needs escaping in the path",
         Channels(Channel(" key=\"a b&c=d\"", Title("Show"), Urls(Rtmp("rtmp://x")))),
         "SK", "rtmp://x?streamingKey=SK", "a%20b%26c%3Dd"},
        {"values far beyond 1023 characters, a key beyond 15",
         Channels(Channel(" key=\"" + std::string(30, 'k') + "\"", Title("Show"), Urls(Rtmp(longAddress)))),
         longKey, longAddress + "?streamingKey=" + longKey, std::string(30, 'k')},
        {"decoded title and address",
         Channels(Channel(" key=\"k1\"", Title("Sh&#111;w"), Urls(Rtmp("rtmp://x/a&amp;b")))),
         "S&amp;K", "rtmp://x/a&b?streamingKey=S&K", "k1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        ASSERT_EQ(RunWith(c.list, Authorization("<streaming_key>" + c.streamingKey + "</streaming_key>")), 0);
        EXPECT_EQ(std::string(url), c.url);
        EXPECT_STREQ(name, "broadcaster/live_1");
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].target, "/channels/" + c.keyInPath + "/authorizations/broadcasting.xml");
    }
}

TEST_F(UStreamStream, NoSuchChannelAsksNoAuthorization) {
    struct Case {
        const char* name;
        std::string list;
        const char* title;
    } cases[] = {
        {"other letter case", kList, "show"},
        {"surrounding space", kList, " Show"},
        {"title with a space inside the element",
         Channels(Channel(" key=\"k\"", Title("Show "), Urls(Rtmp("rtmp://x")))), "Show"},
        {"matching channel without a title element",
         Channels(Channel(" key=\"k\"", "", Urls(Rtmp("rtmp://x")))), ""},
        {"matching channel without an address",
         Channels(Channel(" key=\"k\"", Title("Show"), Urls("<other>rtmp://x</other>"))), "Show"},
        {"matching channel without a key",
         Channels(Channel("", Title("Show"), Urls(Rtmp("rtmp://x")))), "Show"},
        {"no channels", Channels(""), "Show"},
        {"no channel list", "<xml><results/></xml>", "Show"},
        {"empty answer", "", "Show"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        server.Enqueue(ScriptedAnswer::Ok(c.list));
        EXPECT_EQ(Run(c.title), ResultValueMissing);
        EXPECT_EQ(server.RequestCount(), 1u);
        EXPECT_EQ(url[0], 'x');
        EXPECT_EQ(name[0], 'x');
        EXPECT_EQ(urlSize, sizeof url);
        EXPECT_EQ(nameSize, sizeof name);
    }
}

TEST_F(UStreamStream, FailingSteps) {
    const std::string big = kList + std::string(10241 - kList.size(), ' ');
    const std::string bigKey = kKey + std::string(10241 - kKey.size(), ' ');
    struct Case {
        const char* name;
        ScriptedAnswer list;
        std::vector<ScriptedAnswer> authorization;  // empty: not asked
        int result;
    } cases[] = {
        {"list refused", ScriptedAnswer::Status(401, kList), {}, ResultValueMissing},
        {"list server error", ScriptedAnswer::Status(500, kList), {}, ResultValueMissing},
        {"list above the cap", ScriptedAnswer::Ok(big), {}, ResultFailed},
        {"list of exactly the cap", ScriptedAnswer::Ok(kList + std::string(10240 - kList.size(), ' ')),
         {ScriptedAnswer::Ok(kKey)}, 0},
        {"authorization without a streaming key", ScriptedAnswer::Ok(kList),
         {ScriptedAnswer::Ok(Authorization("<streaming_keys>SK</streaming_keys>"))}, ResultValueMissing},
        {"streaming key below another element", ScriptedAnswer::Ok(kList),
         {ScriptedAnswer::Ok(Authorization("<a><streaming_key>SK</streaming_key></a>"))}, ResultValueMissing},
        {"authorization refused", ScriptedAnswer::Ok(kList),
         {ScriptedAnswer::Status(403, kKey)}, ResultValueMissing},
        {"authorization above the cap", ScriptedAnswer::Ok(kList),
         {ScriptedAnswer::Ok(bigKey)}, ResultValueMissing},
        {"authorization empty", ScriptedAnswer::Ok(kList), {ScriptedAnswer::Ok("")}, ResultValueMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        server.Enqueue(c.list);
        for (const auto& a : c.authorization) server.Enqueue(a);
        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(server.RequestCount(), 1u + c.authorization.size());
        if (c.result != 0) {
            EXPECT_EQ(url[0], 'x');
            EXPECT_EQ(urlSize, sizeof url);
            EXPECT_EQ(nameSize, sizeof name);
        }
    }

    ASSERT_EQ(SetVendrelSetting("UStreamApiHost", ("localhost:" + std::to_string(ClosedPort())).c_str()), 0);
    EXPECT_EQ(Run(), ResultTransportFailed);
}

TEST_F(UStreamStream, CallerBuffers) {
    // "rtmp://a/show?streamingKey=SK-1" is 31 characters; "broadcaster/live_1" 18.
    struct Case {
        unsigned urlCapacity, nameCapacity;
        int result;
        const char* url;  // "" when untouched
        unsigned urlSizeAfter, nameSizeAfter;
    } cases[] = {
        {31, 100, ResultBufferTooSmall, "", 32, 100},
        {0, 0, ResultBufferTooSmall, "", 32, 0},
        {32, 18, ResultBufferTooSmall, "rtmp://a/show?streamingKey=SK-1", 32, 19},
        {32, 19, 0, "rtmp://a/show?streamingKey=SK-1", 32, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.urlCapacity) + "/" + std::to_string(c.nameCapacity));
        Clear();
        urlSize = c.urlCapacity;
        nameSize = c.nameCapacity;
        ASSERT_EQ(RunWith(kList, kKey), c.result);
        EXPECT_EQ(url[0] == 'x' ? std::string() : std::string(url), c.url);
        EXPECT_EQ(urlSize, c.urlSizeAfter);
        EXPECT_EQ(nameSize, c.nameSizeAfter);
        if (c.result == 0) {
            EXPECT_STREQ(name, "broadcaster/live_1");
        } else {
            EXPECT_EQ(name[0], 'x');
        }
    }

    Clear();
    server.Enqueue(ScriptedAnswer::Ok(kList));
    server.Enqueue(ScriptedAnswer::Ok(kKey));
    ASSERT_EQ(Run("Show", ""), 0);
    EXPECT_STREQ(name, "broadcaster/live");
}

TEST_F(UStreamStream, RefusedArgumentsSendNothing) {
    const char* t = "tok";
    EXPECT_EQ(GetUStreamUrlStream(nullptr, "S", "_", url, &urlSize, name, &nameSize), -2);
    EXPECT_EQ(GetUStreamUrlStream(t, nullptr, "_", url, &urlSize, name, &nameSize), -2);
    EXPECT_EQ(GetUStreamUrlStream(t, "S", nullptr, url, &urlSize, name, &nameSize), -2);
    EXPECT_EQ(GetUStreamUrlStream(t, "S", "_", nullptr, &urlSize, name, &nameSize), -2);
    EXPECT_EQ(GetUStreamUrlStream(t, "S", "_", url, nullptr, name, &nameSize), -2);
    EXPECT_EQ(GetUStreamUrlStream(t, "S", "_", url, &urlSize, nullptr, &nameSize), -2);
    EXPECT_EQ(GetUStreamUrlStream(t, "S", "_", url, &urlSize, name, nullptr), -2);
    EXPECT_EQ(GetUStreamUrlStream("t\r\nX: 1", "S", "_", url, &urlSize, name, &nameSize), -2);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(urlSize, sizeof url);
    EXPECT_EQ(nameSize, sizeof name);
}

}  // namespace
