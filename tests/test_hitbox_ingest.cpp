// The Hitbox ingest list and stream key against the fake server: the text scan of the
// ingest answer's quoted pieces, the first/last swap, the cache's limits and emptying, the
// two-value copy, and the stream name built from the channel and its key.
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

std::pair<std::string, std::string> Listed(int i) {
    return {"L" + std::to_string(i), "rtmp://s" + std::to_string(i) + ".example/push"};
}

class HitboxIngest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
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

TEST_F(HitboxIngest, FirstAndLastEntrySwap) {
    struct Case {
        int servers;
        std::vector<int> order;
    } cases[] = {
        {1, {0}},
        {2, {1, 0}},
        {3, {2, 1, 0}},
        {4, {3, 1, 2, 0}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Count(ScriptedAnswer::Ok(Answer(c.servers))), 0);
        EXPECT_EQ(count, c.servers);
        Entries expected;
        for (int i : c.order) expected.push_back(Listed(i));
        EXPECT_EQ(Cached(), expected) << c.servers << " servers";
    }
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

TEST_F(HitboxIngest, CacheLimits) {
    // Forty servers make an answer far longer than 2 KB: it is read whole, up to 32 servers.
    const std::string longName(200, 'n');
    const std::string longUrl = "rtmp:\\/\\/" + std::string(190, 'u');  // 127 after unescaping and cutting
    std::string body = "{\"list\":[" + Server(longName, longUrl);
    for (int i = 1; i < 40; ++i) body += "," + Server("L" + std::to_string(i), "u" + std::to_string(i));
    body += "]}";
    ASSERT_GT(body.size(), 2048u);
    ASSERT_EQ(Count(ScriptedAnswer::Ok(body)), 0);
    EXPECT_EQ(count, 32) << "the servers past 32 are not stored";
    const Entries entries = Cached();
    ASSERT_EQ(entries.size(), 32u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("L31"), std::string("u31")));
    EXPECT_EQ(entries[30], std::make_pair(std::string("L30"), std::string("u30")));
    // Cut to the fields' 127 characters; the long entry was first and is now last.
    EXPECT_EQ(entries[31].first, std::string(127, 'n'));
    EXPECT_EQ(entries[31].second, "rtmp://" + std::string(120, 'u'));
}

TEST_F(HitboxIngest, FailuresLeaveTheListEmpty) {
    struct Case {
        ScriptedAnswer answer;
        int result;
        int countAfter;
    } cases[] = {
        {ScriptedAnswer::Status(401, Answer(2)), ResultUnauthorized, -77},
        {ScriptedAnswer::Status(403, Answer(2)), ResultFailed, -77},
        {ScriptedAnswer::Status(500, Answer(2)), ResultFailed, -77},
        {ScriptedAnswer::Status(302, Answer(2)), ResultFailed, -77},
        {ScriptedAnswer::Ok(""), ResultFailed, 0},  // an empty answer cannot be scanned
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Count(ScriptedAnswer::Ok(Answer(3))), 0);
        ASSERT_EQ(Cached().size(), 3u);
        EXPECT_EQ(Count(c.answer), c.result) << c.answer.status;
        EXPECT_EQ(count, c.countAfter) << c.answer.status;
        EXPECT_TRUE(Cached().empty()) << c.answer.status;
    }

    // A null count and a failed transfer empty the list too.
    ASSERT_EQ(Count(ScriptedAnswer::Ok(Answer(3))), 0);
    server.ClearRequests();
    EXPECT_EQ(GetHITBOXIngestServerCount(nullptr), ResultInvalidArgument);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(Cached().empty());

    ASSERT_EQ(Count(ScriptedAnswer::Ok(Answer(3))), 0);
    ASSERT_EQ(SetVendrelSetting("HitboxApiHost", ("localhost:" + std::to_string(ClosedPort())).c_str()), 0);
    count = -77;
    EXPECT_EQ(GetHITBOXIngestServerCount(&count), ResultTransportFailed);
    EXPECT_EQ(count, -77);
    EXPECT_TRUE(Cached().empty());
}

TEST_F(HitboxIngest, EntryCopyBothOrNeither) {
    ASSERT_EQ(Count(ScriptedAnswer::Ok("[" + Server("EU-West: Amsterdam", "rtmp:\\/\\/live.ams\\/push") + "]")), 0);
    const unsigned nameNeeds = 19, urlNeeds = 21;  // "EU-West: Amsterdam", "rtmp://live.ams/push"
    struct Case {
        int index;
        unsigned nameCapacity, urlCapacity;
        int result;
        unsigned nameSize, urlSize;  // after the call
        bool copied;
    } cases[] = {
        {0, nameNeeds, urlNeeds, 0, nameNeeds, urlNeeds, true},
        {0, 1000, 1000, 0, 1000, 1000, true},
        {0, nameNeeds - 1, 1000, -6, nameNeeds, urlNeeds, false},  // no room for the zero
        {0, 1000, urlNeeds - 1, -6, nameNeeds, urlNeeds, false},
        {0, 0, 0, -6, nameNeeds, urlNeeds, false},
        {1, 1000, 1000, -2, 1000, 1000, false},
        {-1, 1000, 1000, -2, 1000, 1000, false},
    };
    for (const auto& c : cases) {
        char name[64], url[64];
        std::memset(name, 'x', sizeof name);
        std::memset(url, 'x', sizeof url);
        unsigned nameSize = c.nameCapacity, urlSize = c.urlCapacity;
        EXPECT_EQ(GetHITBOXIngestServer(c.index, name, &nameSize, url, &urlSize), c.result)
            << c.index << " " << c.nameCapacity << " " << c.urlCapacity;
        EXPECT_EQ(nameSize, c.nameSize);
        EXPECT_EQ(urlSize, c.urlSize);
        if (c.copied) {
            EXPECT_STREQ(name, "EU-West: Amsterdam");
            EXPECT_STREQ(url, "rtmp://live.ams/push");
        } else {
            EXPECT_EQ(name[0], 'x');
            EXPECT_EQ(url[0], 'x');
        }
    }
    char buffer[8];
    unsigned size = sizeof buffer;
    EXPECT_EQ(GetHITBOXIngestServer(0, nullptr, &size, buffer, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHITBOXIngestServer(0, buffer, nullptr, buffer, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHITBOXIngestServer(0, buffer, &size, nullptr, &size), ResultInvalidArgument);
    EXPECT_EQ(GetHITBOXIngestServer(0, buffer, &size, buffer, nullptr), ResultInvalidArgument);
}

TEST_F(HitboxIngest, StreamKeyRequestCarriesTheValuesEscaped) {
    server.Enqueue(ScriptedAnswer::Ok("{\"streamKey\":\"k\"}"));
    char key[64];
    unsigned size = sizeof key;
    ASSERT_EQ(GetHitBoxStreamKey("to+k&x=1", "My/Chan?nel", key, &size), 0);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/mediakey/My%2FChan%3Fnel?authToken=to%2Bk%26x%3D1");
    EXPECT_EQ(request.Header("User-Agent"), "libcurl-agent/1.0");
    // The stream name itself is the channel as given, lower-cased.
    EXPECT_STREQ(key, "my/chan?nel?key=k");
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
