// Calls that share no library state may run on several threads at once: each owns its
// handle, buffer and header list, and only reads the settings and the proxy.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/service_test.hpp"

namespace {

using namespace vendrel::fake;
using namespace vendrel::test;

class Concurrency : public OriginalServiceTest {};

TEST_F(Concurrency, IndependentCallsOnManyThreadsAllSucceed) {
    FakeServer plain(FakeServer::Tls::None);
    PointAt("HitboxApiHost");
    ASSERT_EQ(SetVendrelSetting("NicoSecureHost", "localhost"), 0);
    ASSERT_EQ(SetVendrelSetting("NicoSecurePort", std::to_string(server.port()).c_str()), 0);
    ASSERT_EQ(SetVendrelSetting("NicoLiveHost", "localhost"), 0);
    ASSERT_EQ(SetVendrelSetting("NicoLivePort", std::to_string(plain.port()).c_str()), 0);
    // The login path yields the ticket for a NicoNico lookup, and any other path gets the Hitbox
    // verdict. The second request of a lookup goes to the plain server.
    server.SetHandler([](const ReceivedRequest& request) {
        if (request.target.rfind("/secure/login", 0) == 0) {
            return ScriptedAnswer::Ok("<r><ticket>t</ticket></r>");
        }
        return ScriptedAnswer::Ok("{\"success\":true,\"error\":false,}");
    });
    plain.SetDefault(ScriptedAnswer::Ok(
        "<r><rtmp><url>rtmp://x/live</url><stream>s</stream><bitrate>900</bitrate></rtmp></r>"));

    constexpr int kThreads = 8;
    constexpr int kRounds = 10;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it; the rest is captured by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if ((t + i) % 2 == 0) {
                    char verdict[8];
                    int size = 0;
                    if (GetHITBOXCheckAccessToken("tok", verdict, &size) != 0 ||
                        std::strcmp(verdict, "true") != 0) {
                        ++failures;
                    }
                } else {
                    char url[64], stream[16];
                    unsigned urlSize = sizeof url, streamSize = sizeof stream;
                    int bitrate = 0;
                    if (GetNicoNicoStreamURLandURL("m", "p", url, &urlSize, stream, &streamSize,
                                                   &bitrate) != 0 ||
                        std::strcmp(url, "rtmp://x/live") != 0 || bitrate != 900) {
                        ++failures;
                    }
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // A Hitbox round costs one request and a NicoNico round two. Of 80 rounds half are of each
    // kind, so 40 + 80 = 120, which is 80 * 3 / 2.
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(server.RequestCount() + plain.RequestCount(),
              static_cast<std::size_t>(kThreads * kRounds * 3 / 2));
}

}  // namespace

namespace {

using namespace vendrel::fake;
using namespace vendrel::test;

// Two answers of different lengths, each entry naming its list, so that a reader can tell
// an entry of one list from an entry of the other.
std::string TwitchList(char list, int servers) {
    std::string body = "{\"ingests\":[";
    for (int i = 0; i < servers; ++i) {
        if (i) body += ",";
        body += std::string("{\"name\":\"") + list + std::to_string(i) +
                "\",\"url_template\":\"rtmp://" + list + ".example/app/{stream_key}\"}";
    }
    return body + "]}";
}

std::string HitboxList(char list, int servers) {
    std::string body = "{\"list\":[";
    for (int i = 0; i < servers; ++i) {
        if (i) body += ",";
        body += std::string("{\"ingest_location\":\"") + list + std::to_string(i) +
                "\",\"ingest_url\":\"rtmp:\\/\\/" + list + ".example\\/push\"}";
    }
    return body + "]}";
}

struct IngestFamily {
    const char* label;
    const char* hostSetting;
    std::string (*answer)(char list, int servers);
    int (*count)(int*);
    int (*entry)(int index, char* name, unsigned* nameSize, char* url, unsigned* urlSize);
};

const IngestFamily kFamilies[] = {
    {"Twitch", "TwitchApiHost", TwitchList, GetTwitchIngestServerCount,
     [](int i, char* n, unsigned* ns, char* u, unsigned* us) {
         return GetTwitchIngestServer(static_cast<unsigned>(i), n, ns, u, us);
     }},
    {"Hitbox", "HitboxApiHost", HitboxList, GetHITBOXIngestServerCount, GetHITBOXIngestServer},
};

class IngestRefresh : public OriginalServiceTest {};

// A host's UI thread reads the list while a background thread refreshes it: every read finds
// an entry of one whole list, old or new, and none finds the list gone while the answers
// succeed. A refresh that fails still leaves the list empty.
TEST_F(IngestRefresh, ReadersSeeAWholeListWhileOthersRefreshIt) {
    constexpr int kShortList = 5;
    for (const IngestFamily& family : kFamilies) {
        SCOPED_TRACE(family.label);
        PointAt(family.hostSetting);
        std::atomic<int> served{0};
        server.SetHandler([&](const ReceivedRequest&) {
            const bool first = served++ % 2 == 0;
            return ScriptedAnswer::Ok(family.answer(first ? 'a' : 'b', first ? kShortList : 9));
        });
        int count = 0;
        ASSERT_EQ(family.count(&count), 0);

        constexpr int kRefreshers = 8;
        constexpr int kReaders = 8;
        std::atomic<int> refreshing{kRefreshers};
        std::atomic<int> badRefreshes{0}, missing{0}, torn{0}, reads{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kRefreshers; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 10; ++i) {
                    int n = 0;
                    if (family.count(&n) != 0 || (n != kShortList && n != 9)) ++badRefreshes;
                }
                --refreshing;
            });
        }
        for (int t = 0; t < kReaders; ++t) {
            threads.emplace_back([&, t] {
                while (refreshing.load() > 0) {
                    const int index = (t + reads.load()) % kShortList;
                    char name[128], url[128];
                    unsigned nameSize = sizeof name, urlSize = sizeof url;
                    ++reads;
                    if (family.entry(index, name, &nameSize, url, &urlSize) != 0) {
                        ++missing;
                        continue;
                    }
                    // Name and address come from the same list.
                    if ((name[0] != 'a' && name[0] != 'b') ||
                        std::string(url).find(std::string("rtmp://") + name[0] + ".example") != 0) {
                        ++torn;
                    }
                }
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(badRefreshes.load(), 0);
        EXPECT_EQ(missing.load(), 0) << "of " << reads.load() << " reads";
        EXPECT_EQ(torn.load(), 0);
        EXPECT_GT(reads.load(), 0);

        server.SetDefault(ScriptedAnswer::Status(500, "{}"));
        server.SetHandler(nullptr);
        EXPECT_NE(family.count(&count), 0);
        char name[128], url[128];
        unsigned nameSize = sizeof name, urlSize = sizeof url;
        EXPECT_EQ(family.entry(0, name, &nameSize, url, &urlSize), ResultInvalidArgument);
    }
}

}  // namespace
