// UStream's password grant and the channel calls of its OAuth API against the fake server:
// both requests as sent, the answer caps, the status and failure mappings of each call, the
// channel lookups with their buffer rules, and the channel list records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/own_header_lines.hpp"
#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

// The headers that the UStream calls set themselves.
const std::vector<std::string> kOwnHeaders = {"POST:", "GET:", "Authorization:", "Content-Type:"};

std::string Channel(const std::string& key, const std::string& title, const std::string& url) {
    return "<array key=\"" + key + "\"><id>1</id><title>" + title + "</title><url>" + url +
           "</url><broadcast_urls><array>rtmp://f/" + key + "</array></broadcast_urls></array>";
}

std::string Channels(const std::string& arrays) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><channels>" + arrays +
           "</channels></xml>";
}

// The same answer grown to exactly `size` bytes by white space inside the container.
std::string ChannelsOfSize(const std::string& arrays, std::size_t size) {
    const std::string plain = Channels(arrays);
    return Channels(arrays + std::string(size - plain.size(), ' '));
}

const std::string kThree = Channels(Channel("k1", "First", "http://u/1") +
                                    Channel("k2", "Second &amp; more", "http://u/2") +
                                    Channel("k3", "Third", "http://u/3"));

class UStreamOAuth : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        PointAt("UStreamWebHost");
        PointAt("UStreamApiHost");
        ASSERT_EQ(SetVendrelSetting("UStreamClientId", "0123456789abcdef0123456789abcdef01234567"), 0);
        ASSERT_EQ(SetVendrelSetting("UStreamClientCredential", "fedcba9876543210fedcba9876543210fedcba98"), 0);
        Clear();
    }
    void Clear() {
        std::memset(title, 'x', sizeof title);
        std::memset(key, 'x', sizeof key);
        std::memset(url, 'x', sizeof url);
        token.assign(8192, 'x');
        titleSize = sizeof title;
        keySize = sizeof key;
        urlSize = sizeof url;
        tokenSize = static_cast<unsigned>(token.size());
        count = -77;
        server.ClearRequests();
    }
    int Token(const char* user = "user", const char* password = "pass") {
        return GetUStreamAccessToken(user, password, token.data(), &tokenSize);
    }
    int Count() { return GetUStreamChannelCount("tok", &count); }
    int Info(int index) {
        return GetUStreamChannelInfo("tok", index, title, &titleSize, key, &keySize);
    }
    int Url(const char* channelKey) { return GetUStreamChannelUrl("tok", channelKey, url, &urlSize); }

    std::vector<char> token;
    unsigned tokenSize = 0;
    char title[300], key[40], url[64];
    unsigned titleSize = 0, keySize = 0, urlSize = 0;
    int count = 0;
};

TEST_F(UStreamOAuth, TokenRequestAsSent) {
    server.Enqueue(ScriptedAnswer::Ok("{\"refresh_token\":\"r\",\"access_token\":\"a\\/b\",\"x\":1}"));
    ASSERT_EQ(Token("me+you@example.com", "p&ss w=rd%"), 0);
    EXPECT_STREQ(token.data(), "a/b");
    EXPECT_EQ(tokenSize, 8192u) << "the size is left as it was";

    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/oauth2/token");
    EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders),
              (std::vector<std::string>{"POST: /oauth2/token HTTP/1.1",
                                        "Authorization: Basic fedcba9876543210fedcba9876543210fedcba98",
                                        "Content-Type: application/x-www-form-urlencoded"}));
    // User name and password go into the form body percent-encoded; the rest as written.
    EXPECT_EQ(request.body,
              "grant_type=password&client_id=0123456789abcdef0123456789abcdef01234567"
              "&username=me%2Byou%40example.com&password=p%26ss%20w%3Drd%25"
              "&scope=broadcaster+offline");
    EXPECT_FALSE(request.HasHeader("User-Agent"));
}

TEST_F(UStreamOAuth, TokenAnswers) {
    const std::string longToken(3000, 't');
    const std::string small = "{\"access_token\":\"abc\"}";
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        int result;
        std::string token;  // expected in the buffer on success
    } cases[] = {
        {"answer of exactly the cap", ScriptedAnswer::Ok(small + std::string(4096 - small.size(), ' ')), 0, "abc"},
        {"answer one byte over the cap", ScriptedAnswer::Ok(small + std::string(4097 - small.size(), ' ')), ResultFailed, ""},
        {"token far beyond 1023 characters", ScriptedAnswer::Ok("{\"access_token\":\"" + longToken + "\"}"), 0, longToken},
        {"no access token", ScriptedAnswer::Ok("{\"error\":\"invalid_grant\"}"), ResultValueMissing, ""},
        {"key without a string after it", ScriptedAnswer::Ok("{\"access_token\":12}"), ResultValueMissing, ""},
        {"empty answer", ScriptedAnswer::Ok(""), ResultValueMissing, ""},
        {"refused", ScriptedAnswer::Status(401, small), ResultValueMissing, ""},
        {"server error", ScriptedAnswer::Status(500, small), ResultValueMissing, ""},
        {"redirect not followed", ScriptedAnswer::Status(302, small), ResultValueMissing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        server.Enqueue(c.answer);
        ASSERT_EQ(Token(), c.result);
        EXPECT_EQ(tokenSize, 8192u);
        if (c.result == 0) {
            EXPECT_EQ(std::string(token.data()), c.token);
        } else {
            EXPECT_EQ(token[0], 'x');
        }
    }
}

TEST_F(UStreamOAuth, TokenBufferNeededOnShortfall) {
    server.SetDefault(ScriptedAnswer::Ok("{\"access_token\":\"abcdef\"}"));
    tokenSize = 6;
    EXPECT_EQ(Token(), ResultBufferTooSmall);
    EXPECT_EQ(tokenSize, 7u);
    EXPECT_EQ(token[0], 'x');
    EXPECT_EQ(Token(), 0);
    EXPECT_STREQ(token.data(), "abcdef");
    EXPECT_EQ(tokenSize, 7u);
}

TEST_F(UStreamOAuth, ChannelCallsAskTheSameRequest) {
    server.SetDefault(ScriptedAnswer::Ok(kThree));
    UStreamChannelEntry* list = nullptr;
    ASSERT_EQ(Count(), 0);
    ASSERT_EQ(Info(0), 0);
    ASSERT_EQ(Url("k1"), 0);
    ASSERT_EQ(GetUStreamChannelList("tok", &count, &list), 0);
    FreeUStreamChannelList(&list);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/users/self/channels.xml");
        EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders),
                  (std::vector<std::string>{"GET: /protected-resource-example HTTP/1.1",
                                            "Authorization: Bearer tok"}));
        EXPECT_FALSE(request.HasHeader("User-Agent"));
        EXPECT_TRUE(request.body.empty());
    }
}

TEST_F(UStreamOAuth, ChannelRequestFailuresPerCall) {
    UStreamChannelEntry* list = nullptr;
    struct Call {
        const char* name;
        std::function<int()> run;
        int overCap;  // what an answer above 10240 bytes gives
    } calls[] = {
        {"count", [&] { return Count(); }, ResultFailed},
        {"info", [&] { return Info(0); }, ResultFailed},
        {"url", [&] { return Url("k1"); }, ResultFailed},
        {"list", [&] { return GetUStreamChannelList("tok", &count, &list); }, ResultFailed},
    };
    const std::string one = Channel("k1", "First", "http://u/1");
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        Clear();
        server.Enqueue(ScriptedAnswer::Ok(ChannelsOfSize(one, 10240)));
        EXPECT_EQ(call.run(), 0) << "an answer of exactly the cap is read";
        for (int status : {401, 403, 500, 302}) {
            server.Enqueue(ScriptedAnswer::Status(status, kThree));
            EXPECT_EQ(call.run(), ResultValueMissing) << status;
        }
        server.Enqueue(ScriptedAnswer::Ok(ChannelsOfSize(one, 10241)));
        EXPECT_EQ(call.run(), call.overCap);
        EXPECT_EQ(count, call.name == std::string("count") || call.name == std::string("list") ? 1 : -77)
            << "a failed request writes no count";
        FreeUStreamChannelList(&list);
    }
    EXPECT_EQ(list, nullptr);

    ASSERT_EQ(SetVendrelSetting("UStreamApiHost", ("localhost:" + std::to_string(ClosedPort())).c_str()), 0);
    for (const auto& call : calls) EXPECT_EQ(call.run(), ResultTransportFailed) << call.name;
}

TEST_F(UStreamOAuth, CountInfoAndUrlOfThreeChannels) {
    server.SetDefault(ScriptedAnswer::Ok(kThree));
    ASSERT_EQ(Count(), 0);
    EXPECT_EQ(count, 3);

    const char* titles[] = {"First", "Second & more", "Third"};
    const char* keys[] = {"k1", "k2", "k3"};
    for (int index = 0; index < 3; ++index) {
        Clear();
        ASSERT_EQ(Info(index), 0) << index;
        EXPECT_STREQ(title, titles[index]);
        EXPECT_STREQ(key, keys[index]);
        EXPECT_EQ(titleSize, sizeof title);
        EXPECT_EQ(keySize, sizeof key);
    }
    Clear();
    EXPECT_EQ(Info(3), -5) << "past the end of the list";
    EXPECT_EQ(title[0], '\0');
    EXPECT_EQ(key[0], '\0');
    EXPECT_EQ(Info(-1), ResultInvalidArgument);

    ASSERT_EQ(Url("k2"), 0);
    EXPECT_STREQ(url, "http://u/2");
    Clear();
    EXPECT_EQ(Url("k4"), ResultValueMissing);
    EXPECT_EQ(url[0], '\0');
    EXPECT_EQ(Url("K2"), ResultValueMissing) << "keys are compared exactly";
    EXPECT_EQ(Url("k"), ResultValueMissing);
}

TEST_F(UStreamOAuth, InfoBuffersEachOnTheirOwn) {
    // "Second & more" needs 14 bytes, "k2" 3.
    struct Case {
        unsigned titleCapacity, keyCapacity;
        int result;
        const char* title;  // "" for an emptied buffer
        const char* key;
        unsigned titleSizeAfter, keySizeAfter;
    } cases[] = {
        {13, 40, ResultBufferTooSmall, "", "k2", 14, 40},
        {14, 2, ResultBufferTooSmall, "Second & more", "", 14, 3},
        {14, 3, 0, "Second & more", "k2", 14, 3},
    };
    server.SetDefault(ScriptedAnswer::Ok(kThree));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.titleCapacity) + "/" + std::to_string(c.keyCapacity));
        Clear();
        titleSize = c.titleCapacity;
        keySize = c.keyCapacity;
        ASSERT_EQ(Info(1), c.result);
        EXPECT_STREQ(title, c.title);
        EXPECT_STREQ(key, c.key);
        EXPECT_EQ(titleSize, c.titleSizeAfter);
        EXPECT_EQ(keySize, c.keySizeAfter);
    }
    // A buffer of no capacity is not written at all, not even emptied.
    Clear();
    titleSize = 0;
    EXPECT_EQ(Info(0), ResultBufferTooSmall);
    EXPECT_EQ(title[0], 'x');
    EXPECT_EQ(titleSize, 6u);
    EXPECT_STREQ(key, "k1");
}

TEST_F(UStreamOAuth, ChannelsMissingOrIncomplete) {
    UStreamChannelEntry* list = reinterpret_cast<UStreamChannelEntry*>(&count);
    UStreamChannelEntry* const untouched = list;
    struct Case {
        const char* name;
        std::string answer;
    } empty[] = {
        {"no channels", Channels("")},
        {"no container", "<xml><results><array key=\"k\"><title>t</title></array></results></xml>"},
        {"not XML", "channels"},
        {"empty answer", ""},
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(c.name);
        Clear();
        server.SetDefault(ScriptedAnswer::Ok(c.answer));
        EXPECT_EQ(Count(), ResultValueMissing);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(Info(0), ResultBufferTooSmall);
        EXPECT_EQ(Url("k"), ResultValueMissing);
        count = -77;
        EXPECT_EQ(GetUStreamChannelList("tok", &count, &list), ResultValueMissing);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(list, untouched) << "nothing allocated";
    }

    // A channel without title or key gives an empty one, which is not a success.
    server.SetDefault(ScriptedAnswer::Ok(Channels("<array key=\"k1\"><url>http://u/1</url></array>"
                                                  "<array><title>T</title><url>http://u/2</url></array>"
                                                  "<array key=\"k3\"><title>T3</title><url></url></array>"
                                                  "<array key=\"k4\"><title>T4</title></array>")));
    Clear();
    EXPECT_EQ(Info(0), ResultBufferTooSmall);
    EXPECT_STREQ(title, "");
    EXPECT_STREQ(key, "k1");
    Clear();
    EXPECT_EQ(Info(1), ResultBufferTooSmall);
    EXPECT_STREQ(title, "T");
    EXPECT_STREQ(key, "");
    // The keyless second channel ends the search by key: k3 and k4 are never reached.
    EXPECT_EQ(Url("k1"), 0);
    EXPECT_STREQ(url, "http://u/1");
    EXPECT_EQ(Url("k3"), ResultValueMissing);
    EXPECT_EQ(Url("k4"), ResultValueMissing);
}

TEST_F(UStreamOAuth, UrlLookup) {
    const std::string longKey(40, 'k');  // keys are compared whole, whatever their length
    server.SetDefault(ScriptedAnswer::Ok(Channels(
        Channel("a", "A", "http://first") + Channel(longKey, "L", "http://long") +
        Channel(longKey + "x", "M", "http://longer") + Channel("e", "E", "") +
        Channel("a", "A2", "http://second"))));
    ASSERT_EQ(Url(longKey.c_str()), 0);
    EXPECT_STREQ(url, "http://long");
    ASSERT_EQ(Url("a"), 0);
    EXPECT_STREQ(url, "http://first") << "the first channel with the key decides";
    Clear();
    EXPECT_EQ(Url("e"), ResultValueMissing) << "an empty address";
    EXPECT_STREQ(url, "");
    EXPECT_EQ(urlSize, sizeof url);

    // Too small: the needed size is written, the buffer left empty, and the call still -4.
    Clear();
    urlSize = 12;
    EXPECT_EQ(Url("a"), ResultValueMissing);
    EXPECT_EQ(urlSize, 13u);
    EXPECT_STREQ(url, "");
    urlSize = 0;
    EXPECT_EQ(Url("a"), ResultValueMissing);
    EXPECT_EQ(urlSize, 13u);
    url[0] = 'x';
    urlSize = 0;
    EXPECT_EQ(Url("a"), ResultValueMissing);
    EXPECT_EQ(url[0], 'x') << "a buffer of no capacity is not written";
}

TEST_F(UStreamOAuth, ChannelListRecords) {
    const std::string title255(255, 'T');
    const std::string key19(19, 'K');
    server.Enqueue(ScriptedAnswer::Ok(Channels(Channel("k1", "First", "u") +
                                               Channel(key19, title255, "u"))));
    UStreamChannelEntry* list = nullptr;
    ASSERT_EQ(GetUStreamChannelList("tok", &count, &list), 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0].title, "First");
    EXPECT_STREQ(list[0].key, "k1");
    EXPECT_EQ(std::string(list[1].title), title255);
    EXPECT_EQ(std::string(list[1].key), key19);
    for (std::size_t i = 6; i < sizeof list[0].title; ++i) ASSERT_EQ(list[0].title[i], '\0');
    EXPECT_EQ(FreeUStreamChannelList(&list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(FreeUStreamChannelList(&list), 0) << "a second release is harmless";
    EXPECT_EQ(FreeUStreamChannelList(nullptr), 0);

    // Values that do not fit the record's fields stop the filling; the list stays allocated
    // with the entries filled so far and is released by the caller.
    struct Case {
        const char* name;
        std::string second;
    } cases[] = {
        {"title of 256 characters", Channel("k2", title255 + "T", "u")},
        {"key of 20 characters", Channel(key19 + "K", "Second", "u")},
        {"empty title", Channel("k2", "", "u")},
        {"no key", "<array><title>Second</title></array>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Enqueue(ScriptedAnswer::Ok(Channels(Channel("k1", "First", "u") + c.second +
                                                   Channel("k3", "Third", "u"))));
        ASSERT_EQ(GetUStreamChannelList("tok", &count, &list), ResultValueMissing);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(count, 3);
        EXPECT_STREQ(list[0].title, "First");
        EXPECT_STREQ(list[0].key, "k1");
        EXPECT_STREQ(list[2].title, "") << "nothing filled after the failing entry";
        EXPECT_STREQ(list[2].key, "");
        FreeUStreamChannelList(&list);
    }
}

TEST_F(UStreamOAuth, RefusedArgumentsSendNothing) {
    UStreamChannelEntry* list = nullptr;
    unsigned size = 8;
    char buffer[8];
    EXPECT_EQ(GetUStreamAccessToken(nullptr, "p", buffer, &size), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamAccessToken("u", nullptr, buffer, &size), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamAccessToken("u", "p", nullptr, &size), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamAccessToken("u", "p", buffer, nullptr), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelCount(nullptr, &count), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelCount("t", nullptr), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelInfo(nullptr, 0, buffer, &size, buffer, &size), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelInfo("t", 0, nullptr, &size, buffer, &size), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelInfo("t", 0, buffer, nullptr, buffer, &size), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelInfo("t", 0, buffer, &size, nullptr, &size), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelInfo("t", 0, buffer, &size, buffer, nullptr), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelInfo("t", -1, buffer, &size, buffer, &size), ResultInvalidArgument);
    // Every pointer of the address and list calls is checked too.
    EXPECT_EQ(GetUStreamChannelUrl(nullptr, "k", buffer, &size), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelUrl("t", nullptr, buffer, &size), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelUrl("t", "k", nullptr, &size), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelUrl("t", "k", buffer, nullptr), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelList(nullptr, &count, &list), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelList("t", nullptr, &list), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelList("t", &count, nullptr), ResultInvalidArgument);
    // A token or credential with a line break never reaches a header.
    EXPECT_EQ(GetUStreamChannelCount("t\r\nX-Injected: 1", &count), ResultInvalidArgument);
    EXPECT_EQ(GetUStreamChannelList("t\nX: 1", &count, &list), ResultInvalidArgument);
    // The credential setting refuses a line break when it is set.
    EXPECT_EQ(SetVendrelSetting("UStreamClientCredential", "abc\r\nX-Injected: 1"), ResultInvalidArgument);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(count, -77);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
