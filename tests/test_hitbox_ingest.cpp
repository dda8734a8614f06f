// The Hitbox ingest list and stream key against the fake server: the text scan of the
// ingest answer's quoted pieces and the stream name built from the channel and its key (the
// cache the list fills is tested with Twitch's in test_ingest_cache.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string Server(const std::string& location, const std::string& url) {
    return "{\"ingest_id\":\"1\",\"ingest_location\":\"" + location + "\",\"ingest_url\":\"" + url +
           "\",\"ingest_default\":\"0\"}";
}

// An answer with servers L0, L1, ... at rtmp:\/\/s0.example\/push, ... (slashes escaped, as
// the service writes them).
std::string Answer(int servers) {
    std::string body = "{\"request\":{\"this\":\"\\/ingests\\/default_list\"},\"list\":[";
    for (int i = 0; i < servers; ++i) {
        if (i) body += ",";
        body += Server("L" + std::to_string(i), "rtmp:\\/\\/s" + std::to_string(i) + ".example\\/push");
    }
    return body + "]}";
}

class HitboxIngest : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        PointAt("HitboxApiHost");
    }

    int Count(const ScriptedAnswer& answer) {
        server.Enqueue(answer);
        count = -77;
        return GetHITBOXIngestServerCount(&count);
    }

    // Every cached entry, read until the index is refused.
    static Entries Cached() {
        Entries entries;
        for (int i = 0;; ++i) {
            char name[256], url[256];
            unsigned nameSize = sizeof name, urlSize = sizeof url;
            if (GetHITBOXIngestServer(i, name, &nameSize, url, &urlSize) != 0) break;
            entries.emplace_back(name, url);
        }
        return entries;
    }

    int count = -77;
};

TEST_F(HitboxIngest, RequestLine) {
    ASSERT_EQ(Count(ScriptedAnswer::Ok(Answer(1))), 0);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/ingests/default_list");
    EXPECT_EQ(request.Header("User-Agent"), "libcurl-agent/1.0");
}

TEST_F(HitboxIngest, TheScanFollowsTheQuotedPieces) {
    struct Case {
        const char* what;
        std::string body;
        Entries entries;
    } cases[] = {
        {"no ingest URL: an empty list is a success", "{\"list\":[{\"ingest_location\":\"A\"}]}", {}},
        {"not JSON at all, but quoted pieces", "x\"ingest_location\"\"A\"\"ingest_url\"\"u\"", {{"A", "u"}}},
        {"a blank after the colon is a piece of its own and becomes the value",
         "{\"ingest_location\": \"A\",\"ingest_url\": \"u\"}", {{": ", ": "}}},
        {"a URL before its location: the location names the next entry",
         "[{\"ingest_url\":\"a\",\"ingest_location\":\"A\"},{\"ingest_url\":\"b\",\"ingest_location\":\"B\"}]",
         {{"A", "b"}, {"", "a"}}},
        {"a location without a URL is replaced by the next one",
         "[{\"ingest_location\":\"A\"},{\"ingest_location\":\"B\",\"ingest_url\":\"b\"}]", {{"B", "b"}}},
        {"the value after the key, whatever it is, and a location that reads ingest_url is a key too",
         "{\"ingest_location\":\"ingest_url\",\"x\":\"u\"}", {{"ingest_url", ","}}},
        {"an empty value gives no piece: the next piece is taken",
         "{\"ingest_location\":\"\",\"ingest_url\":\"u\"}", {{",", "u"}}},
        {"every backslash of a URL goes",
         "{\"ingest_url\":\"rtmp:\\/\\/h\\\\x\\/p\"}", {{"", "rtmp://hx/p"}}},
        {"the answer ends after a key", Server("A", "a") + ",{\"ingest_location\"", {{"A", "a"}}},
        {"the answer ends after a key and its colon", Server("A", "a") + ",{\"ingest_url\":", {{"A", "a"}}},
        {"the text ends at a zero byte", Server("A", "a") + std::string(1, '\0') + Server("B", "b"), {{"A", "a"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Count(ScriptedAnswer::Ok(c.body)), 0) << c.what;
        EXPECT_EQ(count, static_cast<int>(c.entries.size())) << c.what;
        EXPECT_EQ(Cached(), c.entries) << c.what;
    }
}

// The cache's own rules are in test_ingest_cache.cpp; an answer with nothing to scan is
// Hitbox's own failure.
TEST_F(HitboxIngest, AnEmptyAnswerEmptiesTheList) {
    ASSERT_EQ(Count(ScriptedAnswer::Ok(Answer(3))), 0);
    ASSERT_EQ(Cached().size(), 3u);
    EXPECT_EQ(Count(ScriptedAnswer::Ok("")), ResultFailed);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(Cached().empty());
}

TEST_F(HitboxIngest, StreamKeyRequestCarriesTheValuesEscaped) {
    server.Enqueue(ScriptedAnswer::Ok("{\"streamKey\":\"k\"}"));
    char key[64];
    unsigned size = sizeof key;
    ASSERT_EQ(GetHitBoxStreamKey("to+k&x=1", "My Chan&nel", key, &size), 0);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/mediakey/My%20Chan%26nel?authToken=to%2Bk%26x%3D1");
    EXPECT_EQ(request.Header("User-Agent"), "libcurl-agent/1.0");
    // The stream name itself is the channel as given, lower-cased.
    EXPECT_STREQ(key, "my chan&nel?key=k");
}

TEST_F(HitboxIngest, StreamKeyResults) {
    const std::string answer = "{\"request\":{\"this\":\"\\/mediakey\\/MyChannel\"},\"streamKey\":\"abcdef\"}";
    const std::string longKey(2000, 'k');
    struct Case {
        const char* what;
        const char* channel;
        ScriptedAnswer answer;
        unsigned capacity;
        int result;
        unsigned sizeAfter;
        std::string copied;  // empty: the buffer stays untouched
    } cases[] = {
        {"lower-cased name, ?key=, key", "MyChannel", ScriptedAnswer::Ok(answer), 21, 0, 20, "mychannel?key=abcdef"},
        {"no room for the zero: size untouched", "MyChannel", ScriptedAnswer::Ok(answer), 20, -6, 20, ""},
        {"an empty key is a key", "MyChannel", ScriptedAnswer::Ok("{\"streamKey\":\"\"}"), 100, 0, 14, "mychannel?key="},
        {"only A to Z change", "A\xc3\x84z-9_Q", ScriptedAnswer::Ok("{\"streamKey\":\"K\"}"), 100, 0, 14, "a\xc3\x84z-9_q?key=K"},
        {"a long key is not cut", "c", ScriptedAnswer::Ok("{\"streamKey\":\"" + longKey + "\"}"), 3000, 0, 2006, "c?key=" + longKey},
        {"no key", "MyChannel", ScriptedAnswer::Ok("{\"error\":\"x\"}"), 100, -16, 100, ""},
        {"empty answer", "MyChannel", ScriptedAnswer::Ok(""), 100, -16, 100, ""},
        {"refused", "MyChannel", ScriptedAnswer::Status(401, answer), 100, -5, 100, ""},
        {"forbidden", "MyChannel", ScriptedAnswer::Status(403, answer), 100, -5, 100, ""},
        {"not found", "MyChannel", ScriptedAnswer::Status(404, answer), 100, -1, 100, ""},
        {"server error", "MyChannel", ScriptedAnswer::Status(500, answer), 100, -1, 100, ""},
    };
    for (const auto& c : cases) {
        server.Enqueue(c.answer);
        std::string key(3000, 'x');
        unsigned size = c.capacity;
        EXPECT_EQ(GetHitBoxStreamKey("tok", c.channel, &key[0], &size), c.result) << c.what;
        EXPECT_EQ(size, c.sizeAfter) << c.what;
        if (!c.copied.empty()) {
            EXPECT_STREQ(key.c_str(), c.copied.c_str()) << c.what;
        } else {
            EXPECT_EQ(key[0], 'x') << c.what;
        }
    }
}

TEST_F(HitboxIngest, StreamKeyNullArgumentsAndTransportFailure) {
    char key[64];
    unsigned size = sizeof key;
    EXPECT_EQ(GetHitBoxStreamKey(nullptr, "c", key, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHitBoxStreamKey("t", nullptr, key, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHitBoxStreamKey("t", "c", nullptr, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHitBoxStreamKey("t", "c", key, nullptr), ResultInvalidArgument);
    EXPECT_EQ(server.RequestCount(), 0u);

    ASSERT_EQ(SetVendrelSetting("HitboxApiHost", ("localhost:" + std::to_string(ClosedPort())).c_str()), 0);
    EXPECT_EQ(GetHitBoxStreamKey("t", "c", key, &size), ResultTransportFailed);
    EXPECT_EQ(size, sizeof key);
}

}  // namespace
