// The Twitch client ID and ingest list against the fake server: the request and the walk
// over the answer's strings (the cache the list fills is tested with Hitbox's in
// test_ingest_cache.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/own_header_lines.hpp"
#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string Object(const std::string& name, const std::string& urlTemplate) {
    return "{\"_id\":24,\"availability\":1.0,\"default\":false,\"name\":\"" + name +
           "\",\"url_template\":\"" + urlTemplate + "\"}";
}

// An ingest answer with servers S0, S1, ... at rtmp://s0.example/app/{stream_key}, ...
std::string Answer(int servers) {
    std::string body = "{\"_links\":{\"self\":\"https://api.example/kraken/ingests\"},\"ingests\":[";
    for (int i = 0; i < servers; ++i) {
        if (i) body += ",";
        body += Object("S" + std::to_string(i),
                       "rtmp://s" + std::to_string(i) + ".example/app/{stream_key}");
    }
    return body + "]}";
}

std::pair<std::string, std::string> Server(int i) {
    return {"S" + std::to_string(i), "rtmp://s" + std::to_string(i) + ".example/app/"};
}

class TwitchIngest : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        PointAt("TwitchApiHost");
        ASSERT_EQ(SetTwitchClientId("client-1"), 0);
    }

    int Count(const ScriptedAnswer& answer) {
        server.Enqueue(answer);
        count = -77;
        return GetTwitchIngestServerCount(&count);
    }

    // Every cached entry, read until the index is refused.
    static Entries Cached() {
        Entries entries;
        for (unsigned i = 0;; ++i) {
            char name[256], url[256];
            unsigned nameSize = sizeof name, urlSize = sizeof url;
            if (GetTwitchIngestServer(i, name, &nameSize, url, &urlSize) != 0) break;
            entries.emplace_back(name, url);
        }
        return entries;
    }

    int count = -77;
};

TEST_F(TwitchIngest, RequestLineAndHeaders) {
    ASSERT_EQ(Count(ScriptedAnswer::Ok(Answer(1))), 0);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/kraken/ingests");
    EXPECT_EQ(OwnHeaderLines(request, {"Accept:", "Client-ID:", "Authorization:", "Content-Type:"}),
              (std::vector<std::string>{"Accept: application/vnd.twitchtv.v3+json",
                                              "Client-ID: client-1"}));
    EXPECT_EQ(request.Header("User-Agent"), "libcurl-agent/1.0");
}

TEST_F(TwitchIngest, EntriesFollowTheSequenceOfStrings) {
    struct Case {
        const char* what;
        std::string body;
        int result;
        Entries entries;
    } cases[] = {
        {"a name after the template names the next entry",
         "{\"ingests\":[{\"url_template\":\"rtmp://a/app/{k}\",\"name\":\"A\"},"
         "{\"url_template\":\"rtmp://b/app/{k}\",\"name\":\"B\"}]}",
         0, {{"A", "rtmp://b/app/"}, {"", "rtmp://a/app/"}}},
        {"the string after \"name\" is taken whatever it is, keys included",
         "{\"name\":{\"url_template\":\"rtmp://a/{k}\"},\"url_template\":\"rtmp://b/{k}\"}",
         0, {{"url_template", "rtmp://b/"}}},
        {"a later name replaces an earlier one; escapes are decoded",
         "{\"name\":\"old\",\"name\":\"E\\u00e9 \\\"q\\\"\",\"url_template\":\"rtmp://e/app/{k}\"}",
         0, {{"E\xc3\xa9 \"q\"", "rtmp://e/app/"}}},
        {"a template without a brace is kept whole, one that starts with it gives an empty URL",
         "[{\"name\":\"W\",\"url_template\":\"rtmp://w/app\"},{\"name\":\"Z\",\"url_template\":\"{k}\"}]",
         0, {{"Z", ""}, {"W", "rtmp://w/app"}}},
        {"cut inside the fifth object: four entries, the document unfinished",
         Answer(5).substr(0, Answer(5).find("S4") + 6),
         0, {Server(3), Server(1), Server(2), Server(0)}},
        {"a rejected byte after two entries keeps them",
         Answer(2).substr(0, Answer(2).size() - 2) + ", }",
         -1, {Server(1), Server(0)}},
        {"empty body", "", -1, {}},
        {"not JSON", "<html>", -1, {}},
        {"no ingests", "{\"ingests\":[]}", 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Count(ScriptedAnswer::Ok(c.body)), c.result) << c.what;
        EXPECT_EQ(count, static_cast<int>(c.entries.size())) << c.what;
        EXPECT_EQ(Cached(), c.entries) << c.what;
    }
}

TEST_F(TwitchIngest, ClientIdIsKeptAndSent) {
    server.SetDefault(ScriptedAnswer::Ok(Answer(1)));
    const std::string longest(255, 'c');
    const std::string tooLong(256, 'c');
    struct Case {
        const char* set;  // null: a null pointer
        int result;
        std::string sent;
    } cases[] = {
        {longest.c_str(), 0, longest},
        {"short", 0, "short"},                      // no trace of the longer one
        {nullptr, -2, "short"},                     // refused, the old value kept
        {tooLong.c_str(), -2, "short"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetTwitchClientId(c.set), c.result);
        server.ClearRequests();
        ASSERT_EQ(GetTwitchIngestServerCount(&count), 0);
        EXPECT_EQ(server.OnlyRequest().Header("Client-ID"), c.sent);
    }
}

// A client ID with a line break would add header lines of its own: refused when it is set,
// with the report saying why, and the one before goes on being sent.
TEST_F(TwitchIngest, ClientIdWithAControlCharacterIsRefused) {
    for (const char* id : {"abc\r\nX-Injected: 1", "abc\n", "\rabc", "a\tb", "a\x7f"}) {
        EXPECT_EQ(SetTwitchClientId(id), ResultInvalidArgument);
        VendrelCallReport r;
        ASSERT_EQ(GetVendrelLastCallReport(&r), 0);
        EXPECT_STREQ(r.serviceMessage, "the client ID holds a control character; the old value is kept");
    }
    server.ClearRequests();
    ASSERT_EQ(Count(ScriptedAnswer::Ok(Answer(2))), 0);
    EXPECT_EQ(server.OnlyRequest().Header("Client-ID"), "client-1");
}

}  // namespace
