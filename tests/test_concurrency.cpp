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

// Runs Hitbox token checks and NicoNico stream lookups side by side from eight threads against two
// fake servers, then checks the results and the number of requests. Settings are made before the
// first thread starts, and failures are counted in an atomic that is read after the joins.
class Concurrency : public ServiceTest {};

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
