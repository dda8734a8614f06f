// The Twitch channel calls against the fake server: the shared request head, the PUT body,
// the status mappings, the stream key and channel values with their buffer rules, and the
// legacy stream-key page over plain HTTP.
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

// The headers that the Twitch calls set themselves.
const std::vector<std::string> kOwnHeaders = {"Accept:", "Content-Type:", "Client-ID:",
                                              "Authorization:"};

std::string Channel(const std::string& members) { return "{\"_id\":123," + members + "}"; }

class TwitchChannel : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        PointAt("TwitchApiHost");
        PointAt("TwitchWebHost", plain);
        ASSERT_EQ(SetTwitchClientId("client-1"), 0);
        Clear();
    }
    void Clear() {
        std::memset(key, 'x', sizeof key);
        std::memset(name, 'x', sizeof name);
        std::memset(status, 'x', sizeof status);
        std::memset(game, 'x', sizeof game);
    }

    int StreamKey(const char* token = "tok") {
        return GetTwitchStreamKeybyImplicitGrant(token, key, &keySize);
    }
    int Info(const char* token = "tok") {
        return GetTwitchChannelInfo(token, name, &nameSize, status, &statusSize, game, &gameSize);
    }
    int PageKey(const char* login = "user", const char* password = "pass") {
        return GetJustinTVStreamKey(login, password, key, &keySize);
    }

    FakeServer plain{FakeServer::Tls::None};
    char key[4096];
    char name[64], status[64], game[64];
    unsigned keySize = sizeof key;
    unsigned nameSize = sizeof name, statusSize = sizeof status, gameSize = sizeof game;
};

TEST_F(TwitchChannel, ApiRequestsAndTheirHead) {
    server.SetDefault(ScriptedAnswer::Ok(Channel("\"display_name\":\"D\",\"stream_key\":1,\"stream_key\":\"live_1\"")));
    ASSERT_EQ(StreamKey("token-a"), 0);
    ASSERT_EQ(Info("token-b"), 0);
    ASSERT_EQ(SetTwitchChannelInfo("token-c", "some chan&x", "Say \"hi\" \\ o/\n", "Game: 2"), 0);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);

    struct Expected {
        const char* method;
        const char* target;
        std::vector<std::string> head;
    } expected[] = {
        {"GET", "/kraken/channel",
         {"Accept: application/vnd.twitchtv.v3+json", "Client-ID: client-1",
          "Authorization: OAuth token-a"}},
        {"GET", "/kraken/channel",
         {"Accept: application/vnd.twitchtv.v3+json", "Client-ID: client-1",
          "Authorization: OAuth token-b"}},
        {"PUT", "/kraken/channels/some%20chan%26x",
         {"Accept: application/vnd.twitchtv.v3+json", "Content-Type: application/json",
          "Client-ID: client-1", "Authorization: OAuth token-c"}},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].method, expected[i].method) << i;
        EXPECT_EQ(requests[i].target, expected[i].target) << i;
        EXPECT_EQ(OwnHeaderLines(requests[i], kOwnHeaders), expected[i].head) << i;
        EXPECT_EQ(requests[i].Header("User-Agent"), "libcurl-agent/1.0") << i;
    }
    EXPECT_EQ(requests[0].body, "");
    // The template's blanks stay as they are; the values are JSON-escaped.
    EXPECT_EQ(requests[2].body,
              "{ \"channel\": {  \"status\": \"Say \\\"hi\\\" \\\\ o/\\n\",  \"game\": \"Game: 2\" } }");
}

TEST_F(TwitchChannel, PutBodyWithEmptyValues) {
    server.Enqueue(ScriptedAnswer::Ok("ignored, not JSON"));
    ASSERT_EQ(SetTwitchChannelInfo("t", "c", "", ""), 0);
    EXPECT_EQ(server.OnlyRequest().body, "{ \"channel\": {  \"status\": \"\",  \"game\": \"\" } }");
}

TEST_F(TwitchChannel, ApiStatusMapping) {
    using Call = std::function<int()>;
    const std::vector<std::pair<const char*, Call>> calls = {
        {"stream key", [&] { return StreamKey(); }},
        {"channel info", [&] { return Info(); }},
        {"set channel", [&] { return SetTwitchChannelInfo("t", "c", "s", "g"); }},
    };
    struct Case {
        int status;
        int result;
    } cases[] = {{401, ResultUnauthorized}, {400, ResultFailed}, {403, ResultFailed},
                 {404, ResultFailed},       {500, ResultFailed}, {302, ResultFailed},
                 {204, ResultFailed}};
    const std::string full = Channel(
        "\"display_name\":\"D\",\"status\":\"S\",\"game\":\"G\",\"stream_key\":1,\"stream_key\":\"k\"");
    for (const auto& [what, call] : calls) {
        for (const auto& c : cases) {
            server.Enqueue(ScriptedAnswer::Status(c.status, full));
            Clear();
            EXPECT_EQ(call(), c.result) << what << " " << c.status;
            EXPECT_EQ(key[0], 'x');
            EXPECT_EQ(name[0], 'x');
        }
    }
    ASSERT_EQ(SetVendrelSetting("TwitchApiHost", ("localhost:" + std::to_string(ClosedPort())).c_str()), 0);
    for (const auto& [what, call] : calls) EXPECT_EQ(call(), ResultTransportFailed) << what;
    EXPECT_EQ(keySize, sizeof key);
}

TEST_F(TwitchChannel, StreamKeyIsTheSecondOccurrence) {
    const std::string key40(40, 'k');
    const std::string key2000(2000, 'z');
    struct Case {
        std::string body;
        unsigned capacity;
        int result;
        unsigned sizeAfter;
        std::string key;  // copied on success
    } cases[] = {
        {Channel("\"stream_key\":null,\"x\":\"y\",\"stream_key\":\"" + key40 + "\""), 41, 0, 40, key40},
        {Channel("\"stream_key\":\"" + key40 + "\",\"stream_key\":\"second\""), 41, 0, 6, "second"},
        {Channel("\"stream_key\":\"" + key40 + "\""), 41, -4, 41, ""},  // only once
        {Channel("\"stream_key\":\"a\",\"stream_key\":\"" + key40 + "\""), 40, -6, 40, ""},
        {Channel("\"name\":\"n\""), 1, -4, 1, ""},
        {Channel("\"name\":\"n\""), 0, -6, 0, ""},  // nothing found and no room even for ""
        {"not json", 10, -4, 10, ""},
        // Values are not cut: a long key comes back whole when the buffer holds it.
        {Channel("\"stream_key\":1,\"stream_key\":\"" + key2000 + "\""), 2001, 0, 2000, key2000},
        {Channel("\"stream_key\":1,\"stream_key\":\"" + key2000 + "\""), 2000, -6, 2000, ""},
    };
    for (const auto& c : cases) {
        server.Enqueue(ScriptedAnswer::Ok(c.body));
        Clear();
        keySize = c.capacity;
        EXPECT_EQ(StreamKey(), c.result) << c.body.substr(0, 60);
        EXPECT_EQ(keySize, c.sizeAfter);
        if (c.result == 0) {
            EXPECT_EQ(std::string(key), c.key);
        } else {
            EXPECT_EQ(key[0], 'x');
        }
    }
}

TEST_F(TwitchChannel, ChannelInfoAllTestedBeforeAnyIsCopied) {
    struct Case {
        const char* what;
        std::string body;
        unsigned nameCapacity, statusCapacity, gameCapacity;
        int result;
        const char *name, *status, *game;  // on success
    } cases[] = {
        {"all three", Channel("\"display_name\":\"Dana\",\"status\":\"Live now\",\"game\":\"Chess\""),
         64, 64, 64, 0, "Dana", "Live now", "Chess"},
        {"only the display name", Channel("\"display_name\":\"Dana\""), 64, 64, 64, 0, "Dana", "", ""},
        {"only the game", Channel("\"game\":\"Chess\",\"status\":null"), 64, 64, 64, 0, "", "", "Chess"},
        {"exact fits", Channel("\"display_name\":\"Dana\",\"status\":\"S\",\"game\":\"\""),
         5, 2, 1, 0, "Dana", "S", ""},
        {"display name of 10 in 10", Channel("\"display_name\":\"0123456789\",\"status\":\"s\",\"game\":\"g\""),
         10, 64, 64, -6, nullptr, nullptr, nullptr},
        {"status too small, the others untouched", Channel("\"display_name\":\"D\",\"status\":\"long status\",\"game\":\"g\""),
         64, 5, 64, -6, nullptr, nullptr, nullptr},
        {"none found", Channel("\"name\":\"x\""), 64, 64, 64, -4, nullptr, nullptr, nullptr},
        {"none found, no room for an empty value", Channel("\"name\":\"x\""), 64, 0, 64, -6, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        server.Enqueue(ScriptedAnswer::Ok(c.body));
        Clear();
        nameSize = c.nameCapacity;
        statusSize = c.statusCapacity;
        gameSize = c.gameCapacity;
        ASSERT_EQ(Info(), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_STREQ(name, c.name) << c.what;
            EXPECT_STREQ(status, c.status) << c.what;
            EXPECT_STREQ(game, c.game) << c.what;
            EXPECT_EQ(nameSize, std::strlen(c.name)) << c.what;
            EXPECT_EQ(statusSize, std::strlen(c.status)) << c.what;
            EXPECT_EQ(gameSize, std::strlen(c.game)) << c.what;
        } else {
            EXPECT_EQ(name[0], 'x') << c.what;
            EXPECT_EQ(status[0], 'x') << c.what;
            EXPECT_EQ(game[0], 'x') << c.what;
            EXPECT_EQ(nameSize, c.nameCapacity) << c.what;
            EXPECT_EQ(statusSize, c.statusCapacity) << c.what;
            EXPECT_EQ(gameSize, c.gameCapacity) << c.what;
        }
    }
}

TEST_F(TwitchChannel, RefusedArgumentsSendNothing) {
    unsigned size = 10;
    char buffer[10];
    EXPECT_EQ(GetTwitchStreamKeybyImplicitGrant(nullptr, buffer, &size), -2);
    EXPECT_EQ(GetTwitchStreamKeybyImplicitGrant("t", nullptr, &size), -2);
    EXPECT_EQ(GetTwitchStreamKeybyImplicitGrant("t", buffer, nullptr), -2);
    char* b = buffer;
    unsigned* n = &size;
    EXPECT_EQ(GetTwitchChannelInfo(nullptr, b, n, b, n, b, n), -2);
    EXPECT_EQ(GetTwitchChannelInfo("t", nullptr, n, b, n, b, n), -2);
    EXPECT_EQ(GetTwitchChannelInfo("t", b, nullptr, b, n, b, n), -2);
    EXPECT_EQ(GetTwitchChannelInfo("t", b, n, nullptr, n, b, n), -2);
    EXPECT_EQ(GetTwitchChannelInfo("t", b, n, b, nullptr, b, n), -2);
    EXPECT_EQ(GetTwitchChannelInfo("t", b, n, b, n, nullptr, n), -2);
    EXPECT_EQ(GetTwitchChannelInfo("t", b, n, b, n, b, nullptr), -2);
    EXPECT_EQ(SetTwitchChannelInfo(nullptr, "c", "s", "g"), -2);
    EXPECT_EQ(SetTwitchChannelInfo("t", nullptr, "s", "g"), -2);
    EXPECT_EQ(SetTwitchChannelInfo("t", "c", nullptr, "g"), -2);
    EXPECT_EQ(SetTwitchChannelInfo("t", "c", "s", nullptr), -2);
    EXPECT_EQ(GetJustinTVStreamKey(nullptr, "p", buffer, &size), -2);
    EXPECT_EQ(GetJustinTVStreamKey("l", nullptr, buffer, &size), -2);
    EXPECT_EQ(GetJustinTVStreamKey("l", "p", nullptr, &size), -2);
    EXPECT_EQ(GetJustinTVStreamKey("l", "p", buffer, nullptr), -2);

    // A token or client ID with a line break would add header lines of its own.
    for (const char* token : {"tok\r\nX-Injected: 1", "tok\n", "\rtok"}) {
        EXPECT_EQ(StreamKey(token), -2);
        EXPECT_EQ(Info(token), -2);
        EXPECT_EQ(SetTwitchChannelInfo(token, "c", "s", "g"), -2);
    }
    EXPECT_EQ(SetTwitchClientId("id\r\nX-Injected: 1"), -2);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(plain.RequestCount(), 0u);
}

TEST_F(TwitchChannel, StreamKeyPageRequest) {
    plain.Enqueue(ScriptedAnswer::Ok("live_1"));
    ASSERT_EQ(PageKey("some user", "p&ss+w=rd/?#"), 0);
    const ReceivedRequest request = plain.OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/live/stream_key?login=some%20user&password=p%26ss%2Bw%3Drd%2F%3F%23");
    // The plain recipe: none of the API's header lines (curl's own "Accept: */*" only), no
    // user agent.
    EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), std::vector<std::string>{"Accept: */*"});
    EXPECT_FALSE(request.HasHeader("User-Agent"));
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(TwitchChannel, StreamKeyPageIsTakenWhole) {
    const std::string big(3000, 'b');
    struct Case {
        ScriptedAnswer answer;
        unsigned capacity;
        int result;
        unsigned sizeAfter;
        std::string key;  // copied on success
    } cases[] = {
        {ScriptedAnswer::Ok("live_12345_abc"), 15, 0, 15, "live_12345_abc"},
        {ScriptedAnswer::Ok("live_12345_abc"), 14, -6, 15, ""},
        {ScriptedAnswer::Ok(" key with blanks\n"), 100, 0, 100, " key with blanks\n"},
        {ScriptedAnswer::Ok(""), 1, 0, 1, ""},
        {ScriptedAnswer::Ok(""), 0, -6, 1, ""},
        {ScriptedAnswer::Ok(big), 3001, 0, 3001, big},
        {ScriptedAnswer::Status(404, "no such user"), 100, -4, 100, ""},
        {ScriptedAnswer::Status(401, "k"), 100, -1, 100, ""},
        {ScriptedAnswer::Status(500, "k"), 100, -1, 100, ""},
        {ScriptedAnswer::Status(302, "k"), 100, -1, 100, ""},
    };
    for (const auto& c : cases) {
        plain.Enqueue(c.answer);
        Clear();
        keySize = c.capacity;
        EXPECT_EQ(PageKey(), c.result) << c.answer.status << " " << c.answer.body.substr(0, 20);
        EXPECT_EQ(keySize, c.sizeAfter);
        if (c.result == 0) {
            EXPECT_EQ(std::string(key), c.key);
        } else {
            EXPECT_EQ(key[0], 'x');
        }
    }
}

TEST_F(TwitchChannel, StreamKeyPageFailedTransfers) {
    ASSERT_EQ(SetVendrelSetting("TwitchWebHost", ("localhost:" + std::to_string(ClosedPort())).c_str()), 0);
    EXPECT_EQ(PageKey(), ResultTransportFailed);

    // The page has no timeout of its own; a server that sends nothing is given up on when
    // no byte has moved for the stall time (shortened here from 60 s to 1 s).
    PointAt("TwitchWebHost", plain);
    ScriptedAnswer silent = ScriptedAnswer::Ok("late");
    silent.delay = std::chrono::milliseconds(4000);
    plain.Enqueue(silent);
    SetStallSeconds(1);
    const int result = PageKey();
    SetStallSeconds(60);
    EXPECT_EQ(result, ResultTransportFailed);
    EXPECT_EQ(key[0], 'x');
    EXPECT_EQ(keySize, sizeof key);
}

}  // namespace
