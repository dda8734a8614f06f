// The ingest list cache that Twitch and Hitbox share (core/ingest_cache.hpp), through each
// service's exports: the first/last swap, the limits of 32 entries and 127-character fields,
// a failure that empties the list, and the two-value copy of an entry. How each service's
// answer is read stays in its own test.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// One service's side of the cache: its answer for a list of (name, URL) entries, and its two
// exports (an index of -1 is given as each export's type takes it).
struct Service {
    const char* name;
    const char* hostSetting;
    std::function<std::string(const Entries&)> answer;
    std::function<int(int*)> count;
    std::function<int(long long, char*, unsigned*, char*, unsigned*)> entry;
};

// What GoogleTest shows of a case (the default prints the struct's bytes).
void PrintTo(const Service& service, std::ostream* os) { *os << service.name; }

std::string TwitchAnswer(const Entries& entries) {
    std::string body = "{\"_links\":{\"self\":\"https://api.example/kraken/ingests\"},\"ingests\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) body += ",";
        body += "{\"_id\":24,\"availability\":1.0,\"default\":false,\"name\":\"" + entries[i].first +
                "\",\"url_template\":\"" + entries[i].second + "{stream_key}\"}";
    }
    return body + "]}";
}

// Hitbox writes its slashes escaped.
std::string HitboxAnswer(const Entries& entries) {
    std::string body = "{\"request\":{\"this\":\"\\/ingests\\/default_list\"},\"list\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string url;
        for (const char c : entries[i].second) url += c == '/' ? std::string("\\/") : std::string(1, c);
        if (i) body += ",";
        body += "{\"ingest_id\":\"1\",\"ingest_location\":\"" + entries[i].first + "\",\"ingest_url\":\"" + url +
                "\",\"ingest_default\":\"0\"}";
    }
    return body + "]}";
}

const Service kServices[] = {
    {"Twitch", "TwitchApiHost", TwitchAnswer, GetTwitchIngestServerCount,
     [](long long i, char* n, unsigned* ns, char* u, unsigned* us) {
         return GetTwitchIngestServer(static_cast<unsigned>(i), n, ns, u, us);
     }},
    {"Hitbox", "HitboxApiHost", HitboxAnswer, GetHITBOXIngestServerCount,
     [](long long i, char* n, unsigned* ns, char* u, unsigned* us) {
         return GetHITBOXIngestServer(static_cast<int>(i), n, ns, u, us);
     }},
};

std::pair<std::string, std::string> Listed(int i) {
    return {"S" + std::to_string(i), "rtmp://s" + std::to_string(i) + ".example/app/"};
}

Entries FirstServers(int n) {
    Entries entries;
    for (int i = 0; i < n; ++i) entries.push_back(Listed(i));
    return entries;
}

class IngestCache : public OriginalServiceTest, public ::testing::WithParamInterface<Service> {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        PointAt(GetParam().hostSetting);
        ASSERT_EQ(SetTwitchClientId("client-1"), 0);
    }
    void TearDown() override {
        SetTwitchClientId("");
        OriginalServiceTest::TearDown();
    }

    int Count(const ScriptedAnswer& answer) {
        server.Enqueue(answer);
        count = -77;
        return GetParam().count(&count);
    }
    int Count(int servers) { return Count(ScriptedAnswer::Ok(GetParam().answer(FirstServers(servers)))); }

    // Every cached entry, read until the index is refused.
    Entries Cached() const {
        Entries entries;
        for (long long i = 0;; ++i) {
            char name[256], url[256];
            unsigned nameSize = sizeof name, urlSize = sizeof url;
            if (GetParam().entry(i, name, &nameSize, url, &urlSize) != 0) break;
            entries.emplace_back(name, url);
        }
        return entries;
    }

    int count = -77;
};

TEST_P(IngestCache, FirstAndLastEntrySwap) {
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
        ASSERT_EQ(Count(c.servers), 0);
        EXPECT_EQ(count, c.servers);
        Entries expected;
        for (int i : c.order) expected.push_back(Listed(i));
        EXPECT_EQ(Cached(), expected) << c.servers << " servers";
    }
}

TEST_P(IngestCache, CacheLimits) {
    // Forty servers, the first with a name and a URL past the fields' 127 characters.
    const std::string longName(200, 'n');
    const std::string longUrl = "rtmp://" + std::string(193, 'u') + "/";
    Entries servers = {{longName, longUrl}};
    for (int i = 1; i < 40; ++i) servers.push_back({"S" + std::to_string(i), "u" + std::to_string(i)});
    ASSERT_EQ(Count(ScriptedAnswer::Ok(GetParam().answer(servers))), 0);
    EXPECT_EQ(count, 32) << "the servers past 32 are not stored";
    const Entries entries = Cached();
    ASSERT_EQ(entries.size(), 32u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("S31"), std::string("u31")));
    EXPECT_EQ(entries[30], std::make_pair(std::string("S30"), std::string("u30")));
    // Cut to the fields' 127 characters; the long entry was first and is now last.
    EXPECT_EQ(entries[31].first, std::string(127, 'n'));
    EXPECT_EQ(entries[31].second, longUrl.substr(0, 127));
}

TEST_P(IngestCache, FailuresLeaveTheListEmpty) {
    const std::string two = GetParam().answer(FirstServers(2));
    struct Case {
        ScriptedAnswer answer;
        int result;
    } cases[] = {
        {ScriptedAnswer::Status(401, two), ResultUnauthorized},
        {ScriptedAnswer::Status(403, two), ResultFailed},
        {ScriptedAnswer::Status(500, two), ResultFailed},
        {ScriptedAnswer::Status(302, two), ResultFailed},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Count(3), 0);
        ASSERT_EQ(Cached().size(), 3u);
        EXPECT_EQ(Count(c.answer), c.result) << c.answer.status;
        EXPECT_EQ(count, -77) << "count not written";
        EXPECT_TRUE(Cached().empty()) << c.answer.status;
    }

    // A null count and a failed transfer empty the list too.
    ASSERT_EQ(Count(3), 0);
    server.ClearRequests();
    EXPECT_EQ(GetParam().count(nullptr), ResultInvalidArgument);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(Cached().empty());

    ASSERT_EQ(Count(3), 0);
    ASSERT_EQ(SetVendrelSetting(GetParam().hostSetting, ("localhost:" + std::to_string(ClosedPort())).c_str()), 0);
    count = -77;
    EXPECT_EQ(GetParam().count(&count), ResultTransportFailed);
    EXPECT_EQ(count, -77);
    EXPECT_TRUE(Cached().empty());
}

TEST_P(IngestCache, EntryCopyBothOrNeither) {
    ASSERT_EQ(Count(ScriptedAnswer::Ok(GetParam().answer({{"EU-West: Amsterdam", "rtmp://live.ams/push/"}}))), 0);
    const unsigned nameNeeds = 19, urlNeeds = 22;  // "EU-West: Amsterdam", "rtmp://live.ams/push/"
    struct Case {
        long long index;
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
        {-1, 1000, 1000, -2, 1000, 1000, false},  // 4294967295 for Twitch's unsigned index
    };
    for (const auto& c : cases) {
        char name[64], url[64];
        std::memset(name, 'x', sizeof name);
        std::memset(url, 'x', sizeof url);
        unsigned nameSize = c.nameCapacity, urlSize = c.urlCapacity;
        EXPECT_EQ(GetParam().entry(c.index, name, &nameSize, url, &urlSize), c.result)
            << c.index << " " << c.nameCapacity << " " << c.urlCapacity;
        EXPECT_EQ(nameSize, c.nameSize);
        EXPECT_EQ(urlSize, c.urlSize);
        if (c.copied) {
            EXPECT_STREQ(name, "EU-West: Amsterdam");
            EXPECT_STREQ(url, "rtmp://live.ams/push/");
        } else {
            EXPECT_EQ(name[0], 'x');
            EXPECT_EQ(url[0], 'x');
        }
    }
    char buffer[8];
    unsigned size = sizeof buffer;
    EXPECT_EQ(GetParam().entry(0, nullptr, &size, buffer, &size), ResultInvalidArgument);
    EXPECT_EQ(GetParam().entry(0, buffer, nullptr, buffer, &size), ResultInvalidArgument);
    EXPECT_EQ(GetParam().entry(0, buffer, &size, nullptr, &size), ResultInvalidArgument);
    EXPECT_EQ(GetParam().entry(0, buffer, &size, buffer, nullptr), ResultInvalidArgument);
}

INSTANTIATE_TEST_SUITE_P(Services, IngestCache, ::testing::ValuesIn(kServices),
                         [](const ::testing::TestParamInfo<Service>& info) { return std::string(info.param.name); });

}  // namespace
