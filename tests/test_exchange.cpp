// The HTTP exchange against the fake server: bodies, caps, redirects, failures, recipes
// and the proxy; and against a keep-alive server: connection reuse, what ends it, answers of
// any size, the answer ceiling and the total ceiling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/call_frame.hpp"
#include "core/curl_quirks.hpp"
#include "core/exchange.hpp"
#include "core/transfer_pool.hpp"
#include "fake_server/keep_alive_server.hpp"
#include "support/own_header_lines.hpp"
#include "support/service_test.hpp"
#include "support/wine.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

class ExchangeTest : public OriginalServiceTest {
protected:
    std::string Url(const std::string& path) const { return server.origin() + path; }
};

// An empty answer still has a buffer holding the terminator, so data() can be read as a C string.
// A null data() belongs to a failed exchange, as the endless-answer test shows.
TEST_F(ExchangeTest, EmptyBodyIsOneZeroByte) {
    server.Enqueue(ScriptedAnswer::Ok(""));
    Answer answer = Exchange(Request::Get(Url("/empty")));
    ASSERT_EQ(answer.code(), 0);
    EXPECT_EQ(answer.status(), 200);
    EXPECT_EQ(answer.size(), 0u);
    ASSERT_NE(answer.data(), nullptr);
    EXPECT_EQ(answer.data()[0], '\0');
}

TEST_F(ExchangeTest, ChunkedBodyArrivesWholeWithOneZeroAfterIt) {
    std::string body;
    for (int i = 0; i < 3000; ++i) body += static_cast<char>('a' + i % 26);
    ScriptedAnswer chunked = ScriptedAnswer::Ok(body);
    // 3000 bytes in chunks of 7 make 428 full chunks and a last one of 4, so the body has to be
    // joined from many pieces. The zero pause keeps the test quick.
    chunked.chunkSize = 7;
    chunked.chunkPause = std::chrono::milliseconds(0);
    server.Enqueue(chunked);
    Answer answer = Exchange(Request::Get(Url("/chunks")));
    ASSERT_EQ(answer.code(), 0);
    EXPECT_EQ(answer.body(), body);
    EXPECT_EQ(answer.data()[answer.size()], '\0');
}

// The cap is inclusive: 4096 bytes fit and 4097 are past it. Passing the cap is reported by
// PastCap() while code() stays 0, and the HTTP status is still delivered, also for a 500 with 5000
// bytes.
TEST_F(ExchangeTest, CappedAnswerUpToTheCap) {
    struct Case {
        ScriptedAnswer answer;
        bool pastCap;
    } cases[] = {
        {ScriptedAnswer::Ok(std::string(4096, 'x')), false},
        {ScriptedAnswer::Ok(std::string(4097, 'x')), true},
        {ScriptedAnswer::Status(401, "no"), false},
        {ScriptedAnswer::Status(500, std::string(5000, 'x')), true},
    };
    for (const auto& c : cases) {
        server.Enqueue(c.answer);
        Answer answer = Exchange(Request::Capped(Url("/token"), 4096, std::string("a=b")));
        ASSERT_EQ(answer.code(), 0);
        EXPECT_EQ(answer.status(), c.answer.status);
        EXPECT_EQ(answer.PastCap(), c.pastCap) << c.answer.body.size();
    }
    // Capped was given a body, which makes it a POST; without one it is a GET, as the recipe test
    // checks.
    for (const auto& request : server.Requests()) EXPECT_EQ(request.method, "POST");
}

TEST_F(ExchangeTest, RedirectIsNotFollowed) {
    ScriptedAnswer redirect = ScriptedAnswer::Status(302);
    redirect.headers = {"Location: " + Url("/elsewhere")};
    server.Enqueue(redirect);
    // This second answer is there for a client that would follow the redirect. It would then show
    // status 200 and two requests instead of 302 and one.
    server.Enqueue(ScriptedAnswer::Ok("followed"));
    Answer answer = Exchange(Request::Get(Url("/moved")));
    ASSERT_EQ(answer.code(), 0);
    EXPECT_EQ(answer.status(), 302);
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(ExchangeTest, TransportFailures) {
    // Nothing listening.
    const std::string closed = "https://localhost:" + std::to_string(ClosedPort()) + "/x";
    EXPECT_EQ(Exchange(Request::Get(closed)).code(), ResultTransportFailed);

    // A certificate that the CA bundle does not vouch for.
    FakeServer stranger(FakeServer::Tls::Untrusted);
    stranger.SetDefault(ScriptedAnswer::Ok("secret"));
    Answer refused = Exchange(Request::Get(stranger.origin() + "/x"));
    EXPECT_EQ(refused.code(), ResultTransportFailed);
    // The refusal has to come during the TLS handshake: no request, and so no header or token in
    // it, may reach a server whose certificate fails the check.
    EXPECT_EQ(stranger.RequestCount(), 0u);

    // The peer hangs up without answering.
    ScriptedAnswer hangUp;
    hangUp.hangUp = true;
    server.Enqueue(hangUp);
    EXPECT_EQ(Exchange(Request::Get(Url("/x"))).code(), ResultTransportFailed);
}

TEST_F(ExchangeTest, StalledServerIsAbandonedWhenNoByteMoves) {
    FakeServer plain(FakeServer::Tls::None);
    ScriptedAnswer stall = ScriptedAnswer::Ok("late");
    // The answer is held back for 4 s against a stall window of 1 s, so the exchange has to give
    // up long before the first byte is due.
    stall.delay = std::chrono::milliseconds(4000);
    plain.Enqueue(stall);
    SetStallSeconds(1);
    Answer answer = Exchange(Request::PlainGet(plain.origin() + "/slow"));
    // The window is put back before the check, because it applies to later exchanges too.
    SetStallSeconds(60);
    EXPECT_EQ(answer.code(), ResultTransportFailed);
}

// The stall window measures silence, not total duration. With a 2 s window, eight bytes 0.4 s
// apart pass although they take about 3.2 s, while "ab" followed by a 4 s pause fails.
TEST_F(ExchangeTest, SlowButMovingServerIsNotAStall) {
    FakeServer plain(FakeServer::Tls::None);
    ScriptedAnswer trickle = ScriptedAnswer::Ok("abcdefgh");
    trickle.chunkSize = 1;
    trickle.chunkPause = std::chrono::milliseconds(400);  // 0.4 s apart: 2.5 B/s, 3.2 s in all
    plain.Enqueue(trickle);
    ScriptedAnswer stopsHalfway = ScriptedAnswer::Ok("abcd");
    stopsHalfway.chunkSize = 2;
    stopsHalfway.chunkPause = std::chrono::milliseconds(4000);
    plain.Enqueue(stopsHalfway);
    SetStallSeconds(2);
    Answer slow = Exchange(Request::PlainGet(plain.origin() + "/trickle"));
    Answer stalled = Exchange(Request::PlainGet(plain.origin() + "/halfway"));
    SetStallSeconds(60);
    EXPECT_EQ(slow.code(), 0);
    EXPECT_EQ(slow.body(), "abcdefgh");
    EXPECT_EQ(stalled.code(), ResultTransportFailed);
}

// A line break inside a header would let one value add further header lines. Both CRLF and a lone
// LF are covered, and the error comes back as the code of the Answer with nothing sent.
TEST_F(ExchangeTest, HeaderValueWithLineBreakIsRefusedBeforeSending) {
    for (const char* line : {"Authorization: OAuth a\r\nX-Evil: 1", "Client-ID: a\nb"}) {
        Answer answer = Exchange(Request::Get(Url("/x")).Header(line));
        EXPECT_EQ(answer.code(), ResultInvalidArgument);
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(ExchangeTest, RecipesDifferInUserAgentHeadersAndMethod) {
    FakeServer plain(FakeServer::Tls::None);
    server.SetDefault(ScriptedAnswer::Ok("ok"));
    plain.SetDefault(ScriptedAnswer::Ok("ok"));

    ASSERT_EQ(Exchange(Request::Get(Url("/standard")).Header("Accept: a/b").Header("X-Two: 2")).code(), 0);
    ASSERT_EQ(Exchange(Request::Capped(Url("/capped"), 10).Header("X-Capped: 1")).code(), 0);
    ASSERT_EQ(Exchange(Request::Custom(Method::Put, Url("/put"), std::string("{\"a\":1}"))).code(), 0);
    ASSERT_EQ(Exchange(Request::Custom(Method::Delete, Url("/delete"), std::nullopt)).code(), 0);
    Request plainRequest = Request::PlainGet(plain.origin() + "/plain");
    plainRequest.Header("X-Dropped: 1");  // the plain recipe sends no header list
    ASSERT_EQ(Exchange(plainRequest).code(), 0);

    // The calls above ran one after another, so the index here follows their order: standard,
    // capped, PUT, DELETE. The plain request went to the other server.
    const auto tls = server.Requests();
    ASSERT_EQ(tls.size(), 4u);
    EXPECT_EQ(tls[0].method, "GET");
    EXPECT_EQ(tls[0].Header("User-Agent"), "libcurl-agent/1.0");
    // The two headers have to arrive in the order in which they were added.
    EXPECT_EQ(OwnHeaderLines(tls[0], {"Accept:", "X-"}), (std::vector<std::string>{"Accept: a/b", "X-Two: 2"}));
    EXPECT_EQ(tls[1].method, "GET");
    // The capped recipe sends no User-Agent but does keep its header list, unlike the plain
    // recipe, which sends neither.
    EXPECT_FALSE(tls[1].HasHeader("User-Agent"));
    EXPECT_EQ(tls[1].Header("X-Capped"), "1");
    EXPECT_EQ(tls[2].method, "PUT");
    EXPECT_EQ(tls[2].body, "{\"a\":1}");
    EXPECT_EQ(tls[3].method, "DELETE");
    // A custom request given nullopt goes out with no body at all.
    EXPECT_EQ(tls[3].body, "");

    const auto req = plain.OnlyRequest();
    EXPECT_EQ(req.method, "GET");
    EXPECT_FALSE(req.HasHeader("User-Agent"));
    EXPECT_FALSE(req.HasHeader("X-Dropped"));
}

// libcurl can announce a large POST with "Expect: 100-continue" and hold the body back until the
// server replies or a wait runs out. The 5000 bytes must arrive without that header.
TEST_F(ExchangeTest, LargeBodyIsSentWithoutWaitingForContinue) {
    server.SetDefault(ScriptedAnswer::Ok("ok"));
    const std::string body(5000, 'b');
    Answer answer = Exchange(Request::Post(Url("/big"), body));
    ASSERT_EQ(answer.code(), 0);
    const auto req = server.OnlyRequest();
    EXPECT_EQ(req.body, body);
    EXPECT_FALSE(req.HasHeader("Expect"));
}

TEST_F(ExchangeTest, ProxyCarriesEveryRecipeAndEmptyTurnsItOff) {
    FakeServer plain(FakeServer::Tls::None);
    FakeProxy proxy;
    server.SetDefault(ScriptedAnswer::Ok("tls"));
    plain.SetDefault(ScriptedAnswer::Ok("plain"));
    ASSERT_EQ(SetVendrelProxy(proxy.address().c_str()), 0);

    Answer standard = Exchange(Request::Get(Url("/s")));
    Answer capped = Exchange(Request::Capped(Url("/c"), 100, std::string("x=1")));
    Answer plainAnswer = Exchange(Request::PlainGet(plain.origin() + "/p?q=1"));
    EXPECT_EQ(standard.body(), "tls");
    EXPECT_EQ(capped.body(), "tls");
    EXPECT_EQ(plainAnswer.body(), "plain");
    const auto lines = proxy.RequestLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "CONNECT " + server.hostPort() + " HTTP/1.1");
    EXPECT_EQ(lines[1], "CONNECT " + server.hostPort() + " HTTP/1.1");
    EXPECT_EQ(lines[2], "GET " + plain.origin() + "/p?q=1 HTTP/1.1");

    ASSERT_EQ(SetVendrelProxy(""), 0);
    EXPECT_EQ(Exchange(Request::Get(Url("/direct"))).body(), "tls");
    EXPECT_EQ(proxy.RequestLines().size(), 3u);
}

// An answer head above libcurl's limit is the server's fault (-3) where libcurl's words
// say so; a single header line above its 100 KB line limit comes with no words and stays
// -11 (the header says that -11 can also mean this).
TEST_F(ExchangeTest, OversizedAnswerHead) {
    struct Case {
        const char* what;
        std::size_t lines, lineBytes;
        int code;
        const char* detail;
    } cases[] = {
        {"400 KB of header lines", 400, 1000, ResultTransportFailed, "Too large response headers"},
        {"one 150 KB header line", 1, 150000, ResultOutOfMemory, ""},
    };
    for (const auto& c : cases) {
        ScriptedAnswer answer = ScriptedAnswer::Ok("body");
        for (std::size_t i = 0; i < c.lines; ++i) {
            answer.headers.push_back("X-Filler-" + std::to_string(i) + ": " + std::string(c.lineBytes, 'h'));
        }
        server.Enqueue(answer);
        EXPECT_EQ(ReportedCall("HelloWorld", [&] { return Exchange(Request::Get(Url("/big-head"))).code(); }),
                  c.code)
            << c.what;
        VendrelCallReport report{};
        ASSERT_EQ(GetVendrelLastCallReport(&report), 0);
        EXPECT_NE(std::string(report.transportDetail).find(c.detail), std::string::npos)
            << c.what << ": " << report.transportDetail;
    }
}

// A proxy that cannot be reached is named in the report's detail, without its credentials.
TEST_F(ExchangeTest, UnreachableProxyIsNamedWithoutCredentials) {
    const std::string port = std::to_string(ClosedPort());
    struct Case {
        std::string proxy;
        std::string named;
    } cases[] = {
        {"http://someone:secretpass@127.0.0.1:" + port, "via proxy 127.0.0.1:" + port},
        {"127.0.0.1:" + port, "via proxy 127.0.0.1:" + port},
        {"socks5://127.0.0.1:" + port, "via proxy 127.0.0.1:" + port},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SetVendrelProxy(c.proxy.c_str()), 0);
        EXPECT_EQ(ReportedCall("HelloWorld", [&] { return Exchange(Request::Get(Url("/x"))).code(); }),
                  ResultTransportFailed)
            << c.proxy;
        VendrelCallReport report{};
        ASSERT_EQ(GetVendrelLastCallReport(&report), 0);
        const std::string detail = report.transportDetail;
        EXPECT_NE(detail.find(c.named), std::string::npos) << c.proxy << ": " << detail;
        EXPECT_EQ(detail.find("secretpass"), std::string::npos) << detail;
        EXPECT_EQ(std::string(report.host), server.hostPort()) << "the record's layout stays: host is the target";
    }
    ASSERT_EQ(SetVendrelProxy(""), 0);
}

#if defined(_WIN32)
static int setenv(const char* n, const char* v, int) { return _putenv_s(n, v); }
static int unsetenv(const char* n) { return _putenv_s(n, ""); }
#endif
TEST_F(ExchangeTest, ProxyFromTheEnvironmentIsIgnored) {
    FakeProxy proxy;
    server.SetDefault(ScriptedAnswer::Ok("direct"));
    setenv("https_proxy", proxy.address().c_str(), 1);
    setenv("HTTPS_PROXY", proxy.address().c_str(), 1);
    Answer answer = Exchange(Request::Get(Url("/x")));
    unsetenv("https_proxy");
    unsetenv("HTTPS_PROXY");
    EXPECT_EQ(answer.body(), "direct");
    EXPECT_TRUE(proxy.RequestLines().empty());
}

// The request line's target as libcurl would send it, so that handing it over changes no
// byte on the wire: the whole URL only where plain HTTP goes to an HTTP proxy as it is.
TEST(RequestTargetTest, FollowsWhatLibcurlSendsThroughEachKindOfProxy) {
    struct Case {
        const char* url;
        const char* proxy;
        const char* target;
    } cases[] = {
        {"https://h:1/p?q=1", "", "/p?q=1"},
        {"http://h/p?q=1", "", "/p?q=1"},
        {"https://h/p?q=1", "http://proxy:3128", "/p?q=1"},        // tunnelled (CONNECT)
        {"https://h/p?q=1", "HTTPS://proxy:3128", "/p?q=1"},
        {"http://h:8/p?q=1#frag", "http://proxy:3128", "http://h:8/p?q=1"},
        {"http://h/p?q=1", "proxy:3128", "http://h/p?q=1"},         // no scheme: HTTP proxy
        {"http://h/p?q=1", "https://proxy", "http://h/p?q=1"},
        {"HTTP://h/p", "http://proxy", "HTTP://h/p"},
        {"http://h/p?q=1", "socks5h://proxy:1080", "/p?q=1"},
        {"http://h/p?q=1", "socks4://proxy:1080", "/p?q=1"},
        {"https://h", "", "/"},
        {"https://h?q=1", "", "/?q=1"},
        {"https://[::1]:8/x/y?a=b&c=d", "", "/x/y?a=b&c=d"},
        {"https://h/p?", "", "/p?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(curl_quirks::RequestTarget(c.url, c.proxy), c.target) << c.url << " via " << c.proxy;
    }
}

class ReuseTest : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        ASSERT_EQ(SetVendrelSetting("CaBundle", KeepAliveCaFile().c_str()), 0);
    }
    void TearDown() override {
        SetIdleSeconds(60);
        SetTotalSeconds(300);
        OriginalServiceTest::TearDown();
    }
    Answer Get(const KeepAliveServer& target) { return Exchange(Request::Get(target.origin() + "/x")); }
    KeepAliveServer keep;
    // The server of the many-threaded bursts. Wine's Schannel (8.0) keeps its handle table
    // without a lock, so TLS handshakes on many threads at once corrupt it there (crashes,
    // SEC_E_INTERNAL_ERROR, SEC_E_INVALID_HANDLE), which Windows' own does not: under Wine the
    // bursts go over plain HTTP, where the carried settings end connections just the same.
    KeepAliveServer burst{UnderWine() ? KeepAliveServer::Tls::None : KeepAliveServer::Tls::Trusted};
};

TEST_F(ReuseTest, SequentialRequestsShareOneConnection) {
    for (int i = 0; i < 3; ++i) {
        Answer answer = Get(keep);
        ASSERT_EQ(answer.code(), 0);
        EXPECT_EQ(answer.body(), "ok");
    }
    EXPECT_EQ(keep.Requests(), 3u);
    EXPECT_EQ(keep.Connections(), 1u);
}

// Only a changed value of a setting that a connection carries (the proxy, the CA setting,
// the revocation rule) ends it, and then at once, not at the next call; a value stored
// again, or a change of any other setting, keeps it (hosts that set the proxy before every
// call would otherwise pay a new connection each time).
TEST_F(ReuseTest, OnlyAChangedCarriedSettingEndsTheConnectionsAtOnce) {
    // A name of this run's own: suites of other builds and users share the temporary folder.
    const std::string copy = ::testing::TempDir() + std::to_string(std::random_device{}()) + "-reuse-ca-copy.pem";
    {
        std::ifstream in(KeepAliveCaFile());
        std::ofstream(copy) << in.rdbuf();
    }
    struct Case {
        const char* what;
        std::function<bool()> change;
        bool ends;
    } cases[] = {
        {"the same proxy again", [] { return SetVendrelProxy("") == 0; }, false},
        {"the same CA setting again", [] { return SetVendrelSetting("CaBundle", KeepAliveCaFile().c_str()) == 0; }, false},
        {"a host", [] { return SetVendrelSetting("TwitchApiHost", "elsewhere.example:1") == 0; }, false},
        {"the service API", [] { return SetVendrelSetting("ServiceApi", "current") == 0; }, false},
        {"another CA file", [&] { return SetVendrelSetting("CaBundle", copy.c_str()) == 0; }, true},
        {"the revocation rule", [] { return SetVendrelSetting("TlsRevocation", "strict") == 0; }, true},
        {"a proxy, then none again",
         [] { return SetVendrelProxy("http://127.0.0.1:9") == 0 && SetVendrelProxy("") == 0; }, true},
    };
    ASSERT_EQ(Get(keep).code(), 0);
    std::size_t expected = 1;
    for (const auto& c : cases) {
        ASSERT_EQ(keep.OpenConnections(), 1u) << c.what;
        ASSERT_TRUE(c.change()) << c.what;
        if (c.ends) {
            for (int i = 0; i < 200 && keep.OpenConnections() != 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(keep.OpenConnections(), 0u) << c.what << ": closed without waiting for a call";
            ++expected;
        }
        ASSERT_EQ(Get(keep).code(), 0) << c.what;
        EXPECT_EQ(keep.Connections(), expected) << c.what;
    }
    std::remove(copy.c_str());
}

TEST_F(ReuseTest, AnIdleConnectionIsClosedAfterTheIdleWindow) {
    SetIdleSeconds(1);
    ASSERT_EQ(Get(keep).code(), 0);
    // 1.3 s is past the 1 s idle window, so the second request has to open a new connection
    // although the server would have kept the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    ASSERT_EQ(Get(keep).code(), 0);
    EXPECT_EQ(keep.Connections(), 2u);
}

// More callers than a few idle handles: every handle made for a burst stays for the next
// one, so no caller pays a new connection after its first.
TEST_F(ReuseTest, ConcurrentCallsEachGetAHandleAndKeepIt) {
    constexpr int kThreads = 16;
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) good += Get(burst).body() == "ok" ? 1 : 0;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good, kThreads * 20);
    EXPECT_LE(burst.Connections(), std::size_t{kThreads}) << "connections are reused across calls";
}

// Sixty-four callers at once while the carried settings change under them (the suite runs
// it under ThreadSanitizer too): every call succeeds, and the handles of the burst stay.
TEST_F(ReuseTest, SixtyFourCallersWhileTheCaSettingChanges) {
    const std::string copy = ::testing::TempDir() + std::to_string(std::random_device{}()) + "-reuse-ca-64.pem";
    {
        std::ifstream in(KeepAliveCaFile());
        std::ofstream(copy) << in.rdbuf();
    }
    constexpr int kThreads = 64;
    std::atomic<int> good{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                const auto start = std::chrono::steady_clock::now();
                const Answer answer = Get(burst);
                if (answer.body() == "ok") {
                    ++good;
                    continue;
                }
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
                VendrelCallReport report{};
                GetVendrelLastCallReport(&report);
                std::lock_guard<std::mutex> lock(failuresMutex);
                failures.push_back("code " + std::to_string(answer.code()) + ", status " +
                                   std::to_string(answer.status()) + ", after " + std::to_string(ms) + " ms: " +
                                   std::to_string(report.transportCode) + " " + report.transportText + ": " +
                                   report.transportDetail);
            }
        });
    }
    std::thread changer([&] {
        for (int i = 0; !done; ++i) {
            SetVendrelSetting("CaBundle", i % 2 ? KeepAliveCaFile().c_str() : copy.c_str());
            SetVendrelProxy("");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    for (auto& thread : threads) thread.join();
    done = true;
    changer.join();
    std::string failed;
    for (const auto& f : failures) failed += "\n  " + f;
    EXPECT_EQ(good, kThreads * 20) << "failed calls:" << failed;
    std::remove(copy.c_str());
}

TEST_F(ReuseTest, LargeAnswerArrivesIntact) {
    std::string body(3 << 20, '\0');
    // The pattern repeats every 23 bytes, so a lost or doubled block shows: 4096 bytes, for
    // instance, would shift the letters after it by 2.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
    keep.SetBody(body);
    Answer answer = Get(keep);
    ASSERT_EQ(answer.code(), 0);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two bodies of 3 MiB each.
    EXPECT_TRUE(answer.body() == body);
    EXPECT_EQ(answer.data()[answer.size()], '\0');
}

TEST_F(ReuseTest, EndlessAnswerStopsAtTheCapOrTheCeiling) {
    KeepAliveServer endless(KeepAliveServer::Tls::None);
    endless.SetEndless();
    // The capped recipe stops at its cap and the callers see a completed, past-cap answer.
    Answer capped = Exchange(Request::Capped(endless.origin() + "/token", 4096));
    EXPECT_EQ(capped.code(), 0);
    EXPECT_EQ(capped.status(), 200);
    EXPECT_TRUE(capped.PastCap());
    // Exactly the cap is kept, so size() alone cannot tell a cut answer from one that just fits;
    // PastCap() has to be asked.
    EXPECT_EQ(capped.size(), 4096u);
    // Any other request fails past the ceiling and keeps nothing.
    for (Request request : {Request::Get(endless.origin() + "/x"), Request::PlainGet(endless.origin() + "/x")}) {
        // Timeout changes the request, hence the loop's own copy. A full minute leaves the size
        // ceiling time to act before the clock does.
        Answer answer = Exchange(request.Timeout(60));
        EXPECT_EQ(answer.code(), ResultTransportFailed);
        EXPECT_EQ(answer.size(), 0u);
        EXPECT_EQ(answer.data(), nullptr);
    }
}

// Ten bytes 0.3 s apart take about 3 s. The 1 s total ceiling ends the first request even though
// data keeps moving, and the second finishes because its own 10 s replaces the ceiling.
TEST_F(ReuseTest, ARequestWithoutATimeoutOfItsOwnEndsAtTheTotalCeiling) {
    FakeServer plain(FakeServer::Tls::None);
    ScriptedAnswer trickle = ScriptedAnswer::Ok("abcdefghij");
    trickle.chunkSize = 1;
    trickle.chunkPause = std::chrono::milliseconds(300);  // 3 s in all, never a stall
    plain.SetDefault(trickle);
    SetTotalSeconds(1);
    EXPECT_EQ(Exchange(Request::PlainGet(plain.origin() + "/trickle")).code(), ResultTransportFailed);
    // A request with a timeout of its own keeps it.
    EXPECT_EQ(Exchange(Request::PlainGet(plain.origin() + "/trickle").Timeout(10)).body(), "abcdefghij");
}

TEST(ResponseBufferTest, GrowsToAnySizeKeepingEveryByte) {
    ResponseBuffer buffer;
    ASSERT_TRUE(buffer.Start());
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        // Piece lengths run from 0 to 96 and add up to 959289 bytes, so growth is hit at many
        // different offsets. An empty piece must report 0, which here equals its size and is no
        // failure.
        const std::string piece(static_cast<std::size_t>(i % 97), static_cast<char>('A' + i % 26));
        ASSERT_EQ(AppendResponseBytes(piece.data(), 1, piece.size(), &buffer), piece.size());
        expected += piece;
    }
    ASSERT_EQ(buffer.size(), expected.size());
    EXPECT_TRUE(std::string_view(buffer.data(), buffer.size()) == expected);
    EXPECT_EQ(buffer.data()[buffer.size()], '\0');
    // Reserving more room may move the storage, so the contents are compared again afterwards.
    ASSERT_TRUE(buffer.Reserve(buffer.size() + 10));
    EXPECT_TRUE(std::string_view(buffer.data(), buffer.size()) == expected);
}

// Past the size from which an answer is mapped, with the room known in advance or grown
// piece by piece, with huge pages asked for or not: every byte kept, one zero after them, a
// move keeps the block, and the ceiling is still refused.
TEST(ResponseBufferTest, LargeAnswersKeepEveryByteWhereverTheyLive) {
    for (const HugePageAdvice advice : {HugePageAdvice::Off, HugePageAdvice::On}) {
        SetHugePageAdvice(advice);
        for (const bool announced : {true, false}) {
            ResponseBuffer buffer;
            ASSERT_TRUE(buffer.Start());
            const std::size_t total = (std::size_t{20} << 20) + 12345;
            if (announced) {
                ASSERT_TRUE(buffer.Reserve(total));
            }
            std::string piece(65521, '\0');
            std::size_t written = 0;
            while (written < total) {
                const std::size_t n = std::min(piece.size(), total - written);
                for (std::size_t i = 0; i < n; ++i) piece[i] = static_cast<char>((written + i) % 251);
                ASSERT_EQ(AppendResponseBytes(piece.data(), 1, n, &buffer), n);
                written += n;
            }
            ResponseBuffer moved(std::move(buffer));
            ASSERT_EQ(moved.size(), total);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < total; ++i) wrong += moved.data()[i] != static_cast<char>(i % 251);
            EXPECT_EQ(wrong, 0u) << (announced ? "announced" : "grown");
            EXPECT_EQ(moved.data()[total], '\0');
#if defined(__linux__) && UINTPTR_MAX > 0xFFFFFFFFu
            // A mapped answer has room for the ceiling and no more (elsewhere the block is
            // grown with realloc, and the write sink alone holds the ceiling).
            EXPECT_FALSE(moved.Reserve(kAnswerCeiling + (std::size_t{4} << 20)));
#endif
            EXPECT_EQ(moved.size(), total);
        }
    }
    SetHugePageAdvice(HugePageAdvice::Auto);
}

TEST(ResponseBufferTest, SinkAppendsAndRefusesWhatItCannotStore) {
    ResponseBuffer buffer;
    ASSERT_TRUE(buffer.Start());
    EXPECT_EQ(AppendResponseBytes("abc", 1, 3, &buffer), 3u);
    // The byte count is size times count, as in a libcurl write callback: one item of two bytes
    // returns 2.
    EXPECT_EQ(AppendResponseBytes("de", 2, 1, &buffer), 2u);
    EXPECT_EQ(AppendResponseBytes("", 1, 0, &buffer), 0u);
    EXPECT_STREQ(buffer.data(), "abcde");
    EXPECT_EQ(buffer.size(), 5u);
    // Half the range of size_t plus one, so that doubling it wraps to 0. Unchecked, the call would
    // pass for an empty write. The next call has a product that fits, but adding it to the 5 bytes
    // stored would wrap to 4.
    const std::size_t huge = static_cast<std::size_t>(-1) / 2 + 1;
    EXPECT_EQ(AppendResponseBytes("x", huge, 2, &buffer), static_cast<std::size_t>(-1));
    EXPECT_EQ(AppendResponseBytes("x", 1, static_cast<std::size_t>(-1), &buffer),
              static_cast<std::size_t>(-1));
    // A refused write leaves the earlier bytes and their terminator as they were.
    EXPECT_STREQ(buffer.data(), "abcde");
    buffer.Release();
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);
}

}  // namespace
