// Transport faults against one export per recipe (standard, capped, plain) and against the
// chains (UStream's stream address, NicoNico, YouTube's broadcast creation and go-live):
// each fault ends in the export's documented code, within its bound in time and in memory,
// and a chain stops at the failing step with the caller's records as documented. The stall
// and total windows are shortened through the exchange's seams; the cases that must wait
// out a request's own timeout (10 s, 30 s) are the Slow ones, under their own ctest label.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/call_report.hpp"
#include "core/exchange.hpp"
#include "fake_server/net.hpp"
#include "support/service_test.hpp"
#include "support/youtube_live.hpp"

namespace {

// How many times the answer ceiling an endless body may cost the process, by build.
#if defined(__SANITIZE_THREAD__)
constexpr long kSanitizerOverhead = 7;
#elif defined(__SANITIZE_ADDRESS__)
constexpr long kSanitizerOverhead = 5;
#else
constexpr long kSanitizerOverhead = 2;
#endif

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;
using Clock = std::chrono::steady_clock;

// Half of what the stall faults rest on. Faulty makes its pauses 4 s longer than this window, so 6
// s, while Bound allows 5 s. A call that sat through the pause instead of giving up would
// therefore miss its bound. The window must also stay above the 1 s gap of the trickle, or that
// case would end as a stall.
constexpr long kStallSeconds = 2;  // the stall window while these tests run
constexpr long kTotalSeconds = 3;  // the total ceiling of requests without a timeout of their own

// A server on 127.0.0.1 that answers every connection with bytes that are neither TLS nor
// HTTP, then closes.
class GarbageServer {
public:
    GarbageServer() {
        fd_ = fake::net::ListenOnLoopback(port_);
        thread_ = std::thread([this] {
            std::string garbage(4096, '\0');
            for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 131 + 7) % 251);
            while (!stopping_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) continue;
                ::send(client, garbage.data(), garbage.size(), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~GarbageServer() {
        stopping_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string hostPort() const { return "localhost:" + std::to_string(port_); }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    // Written by the destroying thread and read by the serving one, hence atomic.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A plain HTTP server on 127.0.0.1 that keeps its connections open, as services do, and
// closes one without an answer once the request it is reading is one of `dropOnce` ("METHOD
// /path") seen for the first time: a connection that dies after the request went out. It
// counts every request it read.
class EarlyCloseServer {
public:
    explicit EarlyCloseServer(std::vector<std::string> dropOnce) : dropOnce_(std::move(dropOnce)) {
        fd_ = fake::net::ListenOnLoopback(port_);
        thread_ = std::thread([this] {
            while (!stopping_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client >= 0) conversations_.emplace_back([this, client] { Converse(client); });
            }
        });
    }
    ~EarlyCloseServer() {
        stopping_ = true;
        thread_.join();
        for (auto& t : conversations_) t.join();
        ::close(fd_);
    }
    std::string Url(const std::string& path) const {
        return "http://localhost:" + std::to_string(port_) + path;
    }
    int Seen(const std::string& methodAndPath) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = seen_.find(methodAndPath);
        return found == seen_.end() ? 0 : found->second;
    }

private:
    // Reads what the client sent next; false when it went (or the server stops).
    bool ReadMore(int fd, std::string& in) {
        while (!stopping_) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready < 0) return false;
            if (ready == 0) continue;
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            in.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        return false;
    }
    void Converse(int fd) {
        std::string in;
        for (;;) {
            std::size_t head = in.find("\r\n\r\n");
            while (head == std::string::npos) {
                if (!ReadMore(fd, in)) return (void)::close(fd);
                head = in.find("\r\n\r\n");
            }
            std::size_t length = 0;
            const std::size_t field = in.find("Content-Length: ");
            if (field != std::string::npos && field < head) length = std::stoul(in.substr(field + 16));
            while (in.size() < head + 4 + length) {
                if (!ReadMore(fd, in)) return (void)::close(fd);
            }
            const std::size_t space = in.find(' ');
            const std::string target = in.substr(space + 1, in.find(' ', space + 1) - space - 1);
            const std::string key = in.substr(0, space) + " " + target;
            in.erase(0, head + 4 + length);
            int seen = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen = ++seen_[key];
            }
            const bool drop = seen == 1 && std::find(dropOnce_.begin(), dropOnce_.end(), key) != dropOnce_.end();
            if (drop) return (void)::close(fd);
            const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
            ::send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
        }
    }

    const std::vector<std::string> dropOnce_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<std::thread> conversations_;  // the accepting thread's, then the destructor's
    mutable std::mutex mutex_;
    std::map<std::string, int> seen_;
};

// The peak resident size of the whole process, which Linux reports in KiB. It is a high-water mark
// that does not fall when memory is freed, so the difference of two readings shows growth beyond
// the earlier peak, not the memory a call used. Servers running as threads of this process count
// too.
long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A new fault needs a place in several spots: Name, Faulty or IsEndpointFault, Bound and Expected
// where its limits or code differ from the default, and the list in RunAll, without which it does
// not run.
enum class Fault {
    Refused, ResetMidBody, ChunkedCutShort, LengthCutShort, TlsGarbage, WrongName, Untrusted,
    HugeHeaders, Trickle, EndlessBody, StallBeforeHead, StallMidBody
};

// The switch has no default, so a compiler that warns about unhandled enumerators points at a
// fault without a name.
const char* Name(Fault f) {
    switch (f) {
        case Fault::Refused: return "refused";
        case Fault::ResetMidBody: return "reset mid-body";
        case Fault::ChunkedCutShort: return "chunked cut short";
        case Fault::LengthCutShort: return "Content-Length cut short";
        case Fault::TlsGarbage: return "TLS garbage";
        case Fault::WrongName: return "certificate for another name";
        case Fault::Untrusted: return "untrusted certificate";
        case Fault::HugeHeaders: return "100 KB of headers";
        case Fault::Trickle: return "one byte a second";
        case Fault::EndlessBody: return "endless body";
        case Fault::StallBeforeHead: return "stall before the head";
        case Fault::StallMidBody: return "stall mid-body";
    }
    return "?";
}

// Faults of the TLS layer or below: the faulty step's host points at another endpoint.
bool IsEndpointFault(Fault f) {
    // These four are produced by moving the host setting in RunCase, not by a scripted answer.
    // Faulty leaves them in its default branch.
    return f == Fault::Refused || f == Fault::TlsGarbage || f == Fault::WrongName || f == Fault::Untrusted;
}

// The faulty answer for a step whose good answer is `good`.
ScriptedAnswer Faulty(Fault f, const std::string& good) {
    // The 64 KiB of spaces make the body far longer than the 1000 bytes at which the cut faults
    // stop, so what arrives is incomplete by its framing even when the useful text at the front
    // came through whole. An export that parsed what it had would wrongly report success.
    ScriptedAnswer a = ScriptedAnswer::Ok(good + std::string(64 * 1024, ' '));
    switch (f) {
        case Fault::ResetMidBody: a.cutAfter = 1000; a.reset = true; break;
        case Fault::ChunkedCutShort: a.cutAfter = 1000; a.chunked = true; break;
        case Fault::LengthCutShort: a.cutAfter = 1000; break;
        case Fault::HugeHeaders:
            // Starts over without the padding: this is the one fault that must succeed, so the
            // export gets the plain good body behind about 100 KB of headers (100 lines of roughly
            // 1,010 bytes).
            a = ScriptedAnswer::Ok(good);
            for (int i = 0; i < 100; ++i) a.headers.push_back("X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'h'));
            break;
        // One byte a second keeps the transfer alive under the 2 s stall window, so a limit on the
        // whole request has to end it. The 120 spaces alone last about 120 s, well past the
        // longest timeout in the targets, 30 s.
        case Fault::Trickle: a.body = std::string(120, ' '); a.chunkSize = 1; a.chunkPause = std::chrono::milliseconds(1000); break;
        case Fault::EndlessBody: a.endless = true; break;
        // 2 + 4 = 6 s of silence, longer than both the stall window and the 5 s that Bound grants.
        case Fault::StallBeforeHead: a.delay = std::chrono::seconds(kStallSeconds + 4); break;
        case Fault::StallMidBody: a.chunkSize = 100; a.chunkPause = std::chrono::seconds(kStallSeconds + 4); break;
        default: break;
    }
    return a;
}

// One export under test: how to point it at the servers, which step the fault hits, and what
// the call must give.
struct Target {
    const char* name;
    bool https;           // the faulty step speaks TLS
    const char* hosts[2]; // the host settings of the faulty step (and, for chains, the others)
    // In seconds. It sets the bound of the trickle case and also decides whether that case belongs
    // to the fast or the slow run.
    long ownTimeout;      // the faulty step's own timeout, 0 for none
    bool capped;
    int failure;          // the code of a faulty step that did not complete
    // Read by Expected for capped targets alone; the others hold 0 as a filler, not as an expected
    // success.
    int pastCap;          // the code of an answer past the cap (capped steps)
    int endpointFailure;  // the code when the endpoint of the first step fails
};

class TransportFaults : public OriginalServiceTest {
protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
    void SetUp() override {
        OriginalServiceTest::SetUp();
        SetStallSeconds(kStallSeconds);
        SetTotalSeconds(kTotalSeconds);
    }
    void TearDown() override {
        SetStallSeconds(60);
        SetTotalSeconds(300);
        OriginalServiceTest::TearDown();
    }
};

struct Outcome {
    int code;
    double seconds;
    long peakGrowthKb;
};

// What every target must show for a fault, besides its code.
using Records = std::function<void(int code)>;

// Runs one case: the good server answers by path, with the fault on `faultyPath`.
struct Road {
    // Scripts the good servers (HTTPS, and plain HTTP for NicoNico's second step).
    std::function<void(FakeServer& secure, FakeServer& plain, ScriptedAnswer fault)> answer;
    // Makes the export call and returns its code. The output buffers sit behind shared pointers
    // captured by both this and check, since the function that built the road has returned by the
    // time either runs.
    std::function<int()> call;
    // Runs after call, with its code, and tells the success of the huge-headers case from the
    // failures. It looks at the caller's records and at the requests the good servers received.
    std::function<void(int, const FakeServer& secure, const FakeServer& plain)> check;
};

// Points the target's host settings at one endpoint, skipping null entries. It returns void
// because ASSERT_EQ needs that; a failed assertion leaves this function but does not stop the
// caller.
void PointHosts(const Target& t, const std::string& hostPort) {
    for (const char* host : t.hosts) {
        if (!host) continue;
        if (std::strcmp(host, "NicoSecureHost") == 0) {
            // NicoNico's hosts carry their ports in settings of their own.
            const std::size_t colon = hostPort.rfind(':');
            // For "localhost:40123" the host setting gets "localhost" and the port setting
            // "40123".
            ASSERT_EQ(SetVendrelSetting(host, hostPort.substr(0, colon).c_str()), 0);
            ASSERT_EQ(SetVendrelSetting("NicoSecurePort", hostPort.substr(colon + 1).c_str()), 0);
            continue;
        }
        ASSERT_EQ(SetVendrelSetting(host, hostPort.c_str()), 0) << host;
    }
}

// The expected limit plus 3 s of slack. A trickle gets 10 + 3 = 13 s with a 10 s timeout, 33 s
// with a 30 s one, and 3 + 3 = 6 s where the total ceiling applies; a stall gets 2 + 3 = 5 s. The
// endless body gets 30 s because the client may have to take in data up to the ceiling first.
double Bound(const Target& t, Fault f) {
    if (f == Fault::Trickle) return (t.ownTimeout ? t.ownTimeout : kTotalSeconds) + 3.0;
    if (f == Fault::StallBeforeHead || f == Fault::StallMidBody) return kStallSeconds + 3.0;
    return f == Fault::EndlessBody ? 30.0 : 5.0;
}

// For example, an endless body gives ResultFailed for kCapped, ResultValueMissing for
// kUStreamChain, and the ordinary failure code for an uncapped target, which runs into the general
// ceiling instead of a cap.
int Expected(const Target& t, Fault f) {
    if (f == Fault::HugeHeaders) return ResultOk;
    if (IsEndpointFault(f)) return t.endpointFailure;
    if (f == Fault::EndlessBody && t.capped) return t.pastCap;
    return t.failure;
}

Outcome RunCase(const Target& t, Fault f, const Road& road, FakeServer& secure, FakeServer& plain) {
    std::unique_ptr<FakeServer> other;
    std::unique_ptr<GarbageServer> garbage;
    if (f == Fault::Refused) {
        PointHosts(t, "localhost:" + std::to_string(ClosedPort()));
    } else if (f == Fault::TlsGarbage) {
        garbage = std::make_unique<GarbageServer>();
        PointHosts(t, garbage->hostPort());
    } else if (f == Fault::WrongName || f == Fault::Untrusted) {
        other = std::make_unique<FakeServer>(f == Fault::WrongName ? FakeServer::Tls::WrongName
                                                                   : FakeServer::Tls::Untrusted);
        other->SetDefault(ScriptedAnswer::Ok("{}"));
        PointHosts(t, other->hostPort());
    }
    road.answer(secure, plain, Faulty(f, ""));
    const long before = PeakKilobytes();
    const auto start = Clock::now();
    const int code = road.call();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Outcome out{code, seconds, PeakKilobytes() - before};
    std::printf("| %-28s | %-30s | %4d | %6.2f s | +%ld KiB |\n", t.name, Name(f), code, seconds,
                out.peakGrowthKb);
    EXPECT_EQ(code, Expected(t, f)) << t.name << ", " << Name(f);
    EXPECT_LT(seconds, Bound(t, f)) << t.name << ", " << Name(f);
    // No answer grows past the 64 MiB ceiling: an endless body costs about the ceiling,
    // everything else far less. The sanitizers add their own: AddressSanitizer its quarantine
    // of the freed blocks, ThreadSanitizer the shadow of every page the answer touched (four
    // times its size).
    const long ceilingKb = static_cast<long>(kAnswerCeiling / 1024);
    const long endlessBound = kSanitizerOverhead * ceilingKb;
    const long memoryBound = f == Fault::EndlessBody && !t.capped ? endlessBound : 16 * 1024;
    EXPECT_LT(out.peakGrowthKb, memoryBound) << t.name << ", " << Name(f);
    road.check(code, secure, plain);
    return out;
}

// ------------------------------------------------------------------ the targets

const Target kStandard{"GetYoutubeUserName (standard)", true, {"GoogleApisHost", nullptr}, 10, false,
                       ResultTransportFailed, 0, ResultTransportFailed};
// Here an answer past the cap has a code of its own, ResultFailed, distinct from that of a broken
// transfer.
const Target kCapped{"GetUStreamChannelCount (capped)", true, {"UStreamApiHost", nullptr}, 30, true,
                     ResultTransportFailed, ResultFailed, ResultTransportFailed};
// Without TLS the two certificate faults are skipped, but the garbage server still applies: its
// bytes are no valid HTTP answer either. With no timeout of its own, the trickle ends at the total
// ceiling.
const Target kPlain{"GetJustinTVStreamKey (plain)", false, {"TwitchWebHost", nullptr}, 0, false,
                    ResultTransportFailed, 0, ResultTransportFailed};
// The second step of the chain (the authorization) fails: no streaming key.
const Target kUStreamChain{"GetUStreamUrlStream (chain)", true, {"UStreamApiHost", nullptr}, 30, true,
                           ResultValueMissing, ResultValueMissing, ResultTransportFailed};
// The second step (the publish status, plain HTTP) fails; endpoint faults hit the login.
const Target kNicoChain{"GetNicoNicoStreamURLandURL (chain)", true, {"NicoSecureHost", nullptr}, 10, false,
                        ResultTransportFailed, 0, ResultTransportFailed};
// The stream insert (no timeout of its own) fails; endpoint faults hit the broadcast insert.
const Target kCreateChain{"CreateYoutubeBroadcastEvent (chain)", true, {"GoogleApisHost", nullptr}, 0, false,
                          ResultTransportFailed, 0, ResultTransportFailed};
// The default stream's lookup fails; endpoint faults hit the default broadcast's lookup.
const Target kGoLiveChain{"CreateStreamNow (chain)", true, {"GoogleApisHost", nullptr}, 10, false,
                          ResultTransportFailed, 0, ResultTransportFailed};

// A good server that answers by method and path, the faulty path with the fault.
void AnswerByPath(FakeServer& server, std::vector<std::pair<std::string, std::string>> good,
                  std::string faultyPath, ScriptedAnswer fault, std::string faultyGood) {
    // The good body comes first and the fault's filler follows. For the profile under a trickle
    // that is 42 + 120 = 162 bytes, so 162 s if sent to the end.
    fault.body = faultyGood + fault.body;
    server.SetHandler([good = std::move(good), faultyPath = std::move(faultyPath),
                       fault = std::move(fault)](const ReceivedRequest& r) {
        // Matches on method and path without the query: "GET /a/b?x=1" becomes "GET /a/b". Without
        // a '?', find returns npos and substr keeps the whole target.
        const std::string key = r.method + " " + r.target.substr(0, r.target.find('?'));
        // Tested before the good answers, so the fault wins if a path is in both. The lambda
        // returns a copy, so a repeated request meets the same fault.
        if (key == faultyPath) return fault;
        for (const auto& [path, body] : good) {
            if (key == path) return ScriptedAnswer::Ok(body);
        }
        // An unlisted request is answered normally instead of refused, so a chain that runs on
        // past its failing step is still recorded, and Sent can find it.
        return ScriptedAnswer::Ok("{}");
    });
}

// Compares the whole path, not a prefix, so a request to liveBroadcasts does not count as one to
// liveBroadcasts/bind.
bool Sent(const FakeServer& server, const std::string& methodAndPath) {
    for (const auto& r : server.Requests()) {
        if (r.method + " " + r.target.substr(0, r.target.find('?')) == methodAndPath) return true;
    }
    return false;
}

const char kProfile[] = "{\"email\": \"d@example.com\", \"name\": \"Dana\"}";
// The attribute key "k2", not the id 9, goes into the path of the authorization request. The title
// "Show" is what the chain asks for, and the single entry is why the channel count must be 1.
const char kUStreamList[] =
    "<?xml version=\"1.0\"?><xml><channels><array key=\"k2\"><id>9</id><title>Show</title>"
    "<url>http://page</url><broadcast_urls><array>rtmp://a/show</array></broadcast_urls></array>"
    "</channels></xml>";
const char kUStreamKey[] = "<?xml version=\"1.0\"?><xml><id>1</id><streaming_key>SK-1</streaming_key></xml>";
const char kNicoLogin[] = "<nicovideo_user_response status=\"ok\"><ticket>tk</ticket></nicovideo_user_response>";
const char kNicoStatus[] =
    "<getpublishstatus status=\"ok\"><stream><id>lv1</id></stream><rtmp is_fms=\"1\">"
    "<url>rtmp://nl.example/live</url><stream>lv1</stream></rtmp></getpublishstatus>";
// The lookup's channelId, "ch1", is what the go-live road expects in the caller's channel buffer,
// even when the next step fails.
const char kDefaultBroadcast[] = "{\"items\":[{\"id\":\"db1\",\"snippet\":{\"channelId\":\"ch1\"}}]}";

class FaultTable : public TransportFaults {
protected:
    // Every fault that applies to the target, in turn; `slow` picks the cases that wait out a
    // request's own timeout.
    void RunAll(const Target& t, const std::function<Road()>& makeRoad, bool slow) {
        for (Fault f : {Fault::Refused, Fault::ResetMidBody, Fault::ChunkedCutShort, Fault::LengthCutShort,
                        Fault::TlsGarbage, Fault::WrongName, Fault::Untrusted, Fault::HugeHeaders,
                        Fault::Trickle, Fault::EndlessBody, Fault::StallBeforeHead, Fault::StallMidBody}) {
            if (!t.https && (f == Fault::WrongName || f == Fault::Untrusted)) continue;
            // True for a trickle against a step with its own timeout, 10 s or 30 s in these
            // targets. The fast and slow runs split on this, so a case runs in one of them and not
            // in both.
            const bool long_ = f == Fault::Trickle && t.ownTimeout > 0;
            if (long_ != slow) continue;
            SCOPED_TRACE(std::string(t.name) + ", " + Name(f));
            // Fresh servers for each case: a server still sitting out a stall serves no one.
            FakeServer secure(FakeServer::Tls::Trusted);
            FakeServer plain(FakeServer::Tls::None);
            // The plain server has a new port for each case, so the setting has to follow. It
            // matters to the NicoNico chain, whose second step goes there, and is set for the
            // other targets too.
            ASSERT_EQ(SetVendrelSetting("NicoLivePort", std::to_string(plain.port()).c_str()), 0);
            // The good address is the starting point; RunCase overwrites it for endpoint faults.
            // Setting it again for each case also undoes the redirection of the case before.
            PointHosts(t, t.https ? secure.hostPort() : plain.hostPort());
            // makeRoad is called per case, so the buffers start with their marker values again and
            // a write from an earlier case cannot be mistaken for one from this call.
            RunCase(t, f, makeRoad(), secure, plain);
        }
    }

    Road Standard() {
        // Filled with 'x' so that an untouched buffer can be told from one that was written or
        // cleared.
        auto name = std::make_shared<std::vector<char>>(64, 'x');
        return {[](FakeServer& s, FakeServer&, ScriptedAnswer fault) {
                    AnswerByPath(s, {}, "GET /oauth2/v2/userinfo", std::move(fault), kProfile);
                },
                [name] {
                    unsigned size = 64;
                    return GetYoutubeUserName("tok", name->data(), &size);
                },
                [name](int code, const FakeServer&, const FakeServer&) {
                    if (code == 0) {
                        EXPECT_STREQ(name->data(), "Dana");
                    } else {
                        EXPECT_EQ((*name)[0], 'x') << "nothing written on failure";
                    }
                }};
    }
    Road Capped() {
        return {[](FakeServer& s, FakeServer&, ScriptedAnswer fault) {
                    AnswerByPath(s, {}, "GET /users/self/channels.xml", std::move(fault), kUStreamList);
                },
                [] {
                    // A count no answer could give, so a call that reports success without storing
                    // the count is noticed. The value is checked inside the call because it is
                    // local to it.
                    int count = -7;
                    const int code = GetUStreamChannelCount("tok", &count);
                    if (code == 0) {
                        EXPECT_EQ(count, 1);
                    }
                    return code;
                },
                [](int, const FakeServer&, const FakeServer&) {}};
    }
    Road Plain() {
        auto key = std::make_shared<std::vector<char>>(64, 'x');
        return {[](FakeServer&, FakeServer& s, ScriptedAnswer fault) {
                    // The scripted server is the second argument, the plain one; the parameter
                    // names are swapped compared with the other roads.
                    AnswerByPath(s, {}, "GET /live/stream_key", std::move(fault), "live_key");
                },
                [key] {
                    unsigned size = 64;
                    return GetJustinTVStreamKey("l", "p", key->data(), &size);
                },
                [key](int code, const FakeServer&, const FakeServer&) {
                    if (code != 0) {
                        EXPECT_EQ((*key)[0], 'x');
                    }
                }};
    }
    Road UStreamChain() {
        struct Out { char url[128]; char name[128]; unsigned urlSize = 128, nameSize = 128; };
        auto out = std::make_shared<Out>();
        std::memset(out->url, 'x', sizeof out->url);
        std::memset(out->name, 'x', sizeof out->name);
        return {[](FakeServer& s, FakeServer&, ScriptedAnswer fault) {
                    AnswerByPath(s, {{"GET /users/self/channels.xml", kUStreamList}},
                                 "GET /channels/k2/authorizations/broadcasting.xml", std::move(fault), kUStreamKey);
                },
                [out] {
                    return GetUStreamUrlStream("tok", "Show", "_1", out->url, &out->urlSize, out->name,
                                               &out->nameSize);
                },
                [out](int code, const FakeServer&, const FakeServer&) {
                    if (code == 0) {
                        // Joins both steps: the address from the channel list and the key from the
                        // authorization.
                        EXPECT_STREQ(out->url, "rtmp://a/show?streamingKey=SK-1");
                        return;
                    }
                    EXPECT_EQ(out->url[0], 'x') << "no address without a streaming key";
                    // The sizes go in as capacities and must come back unchanged from a failed
                    // call, unlike in the NicoNico chain, where failure sets them to 0.
                    EXPECT_EQ(out->urlSize, 128u);
                    EXPECT_EQ(out->nameSize, 128u);
                }};
    }
    Road NicoChain() {
        struct Out { char url[128]; char stream[128]; unsigned urlSize = 128, streamSize = 128; };
        auto out = std::make_shared<Out>();
        return {[](FakeServer& s, FakeServer& plain, ScriptedAnswer fault) {
                    // The login has to succeed, so no fault is scripted on this server: "-" cannot
                    // equal a key, which has a method, a space and a path.
                    AnswerByPath(s, {{"POST /secure/login", kNicoLogin}}, "-", {}, "");
                    AnswerByPath(plain, {}, "GET /api/getpublishstatus", std::move(fault), kNicoStatus);
                },
                [out] {
                    return GetNicoNicoStreamURLandURL("m", "p", out->url, &out->urlSize, out->stream,
                                                      &out->streamSize, nullptr);
                },
                [out](int code, const FakeServer& login, const FakeServer& plain) {
                    if (code == 0) {
                        EXPECT_STREQ(out->url, "rtmp://nl.example/live");
                        return;
                    }
                    EXPECT_EQ(out->urlSize, 0u) << "a failed call reports no lengths";
                    EXPECT_EQ(out->streamSize, 0u);
                    // No login request on the good server means an endpoint fault sent it
                    // elsewhere. The status request must then be absent as well.
                    if (login.RequestCount() == 0) {
                        EXPECT_EQ(plain.RequestCount(), 0u) << "stops at the login";
                    }
                }};
    }
    Road CreateChain() {
        auto info = std::make_shared<YoutubeBroadcastInfo>(SampleBroadcast());
        // Markers for the failure check: if the call wrote the new IDs before the stream insert
        // had succeeded, "keep" would be gone.
        std::strcpy(info->id, "keep");
        std::strcpy(info->boundStreamId, "keep");
        auto stream = std::make_shared<YoutubeStreamInfo>();
        std::strcpy(stream->format, "720p");
        return {[](FakeServer& s, FakeServer&, ScriptedAnswer fault) {
                    // Broadcast insert and bind are scripted to succeed around the failing stream
                    // insert, so a missing bind request shows that the chain stopped and not that
                    // the bind was refused.
                    AnswerByPath(s, {{"POST /youtube/v3/liveBroadcasts", "{\"id\":\"nb1\"}"},
                                     {"POST /youtube/v3/liveBroadcasts/bind", "{}"}},
                                 "POST /youtube/v3/liveStreams", std::move(fault), kStream);
                },
                [info, stream] {
                    YoutubeVideoInfo video{};
                    return CreateYoutubeBroadcastEvent(&kClient, "tok", info.get(), stream.get(), &video, 0);
                },
                [info](int code, const FakeServer& s, const FakeServer&) {
                    if (code == 0) {
                        EXPECT_STREQ(info->id, "nb1");
                        return;
                    }
                    EXPECT_STREQ(info->id, "keep") << "the IDs come from the bind on";
                    EXPECT_STREQ(info->boundStreamId, "keep");
                    EXPECT_FALSE(Sent(s, "POST /youtube/v3/liveBroadcasts/bind")) << "stops at the failing step";
                }};
    }
    Road GoLiveChain() {
        auto info = std::make_shared<YoutubeBroadcastInfo>(SampleBroadcast());
        std::strcpy(info->id, "keep");
        std::strcpy(info->boundStreamId, "keep");
        auto stream = std::make_shared<YoutubeStreamInfo>();
        auto channel = std::make_shared<std::vector<char>>(1024, 'x');
        return {[](FakeServer& s, FakeServer&, ScriptedAnswer fault) {
                    AnswerByPath(s, {{"GET /youtube/v3/liveBroadcasts", kDefaultBroadcast}},
                                 "GET /youtube/v3/liveStreams", std::move(fault), kStream);
                },
                [info, stream, channel] {
                    YoutubeVideoInfo video{};
                    return CreateStreamNow(&kClient, "tok", info.get(), stream.get(), &video, channel->data());
                },
                [info, channel](int code, const FakeServer& s, const FakeServer&) {
                    if (code == 0) {
                        EXPECT_STREQ(info->boundStreamId, "s1");
                        return;
                    }
                    EXPECT_STREQ(info->id, "keep") << "the IDs are written once the stream is found";
                    EXPECT_STREQ(info->boundStreamId, "keep");
                    EXPECT_FALSE(Sent(s, "PUT /youtube/v3/videos")) << "stops at the failing step";
                    // The channel ID comes from the first lookup and stays in the buffer although
                    // the second fails. After an endpoint fault the good server saw no lookup, so
                    // there is nothing to compare.
                    if (Sent(s, "GET /youtube/v3/liveBroadcasts")) {
                        EXPECT_STREQ(channel->data(), "ch1");
                    }
                }};
    }

    void SetUp() override {
        TransportFaults::SetUp();
        // NicoNico's second step takes its host from here and its port from the setting RunAll
        // makes per case, apart from the login host that PointHosts moves.
        ASSERT_EQ(SetVendrelSetting("NicoLiveHost", "localhost"), 0);
    }
};

// Defines one test per target and speed. The road functions are members of the fixture, so the
// lambda captures this and builds a new road whenever RunAll asks.
#define FAULT_TABLE(TEST_NAME, TARGET, ROAD, SLOW) \
    TEST_F(FaultTable, TEST_NAME) { RunAll(TARGET, [this] { return ROAD(); }, SLOW); }

// The five targets with a timeout of their own appear twice, with false and with true. kPlain and
// kCreateChain have none, so their trickle runs here and a slow run would be empty.
FAULT_TABLE(StandardRecipe, kStandard, Standard, false)
FAULT_TABLE(CappedRecipe, kCapped, Capped, false)
FAULT_TABLE(PlainRecipe, kPlain, Plain, false)
FAULT_TABLE(UStreamStreamAddressChain, kUStreamChain, UStreamChain, false)
FAULT_TABLE(NicoNicoChain, kNicoChain, NicoChain, false)
FAULT_TABLE(YoutubeCreationChain, kCreateChain, CreateChain, false)
FAULT_TABLE(YoutubeGoLiveChain, kGoLiveChain, GoLiveChain, false)
FAULT_TABLE(SlowStandardRecipeTrickle, kStandard, Standard, true)
FAULT_TABLE(SlowCappedRecipeTrickle, kCapped, Capped, true)
FAULT_TABLE(SlowUStreamStreamAddressChainTrickle, kUStreamChain, UStreamChain, true)
FAULT_TABLE(SlowNicoNicoChainTrickle, kNicoChain, NicoChain, true)
FAULT_TABLE(SlowYoutubeGoLiveChainTrickle, kGoLiveChain, GoLiveChain, true)

// A connection that dies after a write went out: libcurl would send the write again on a new
// connection (the service then makes a second stream or broadcast); it goes out once, the
// call fails (-3) and the report says the service may have acted. A read is still sent again.
TEST_F(TransportFaults, AWriteIsSentOnceWhenTheConnectionDiesAfterIt) {
    struct Case {
        Method method;
        const char* path;
        bool reused;  // sent on the connection of an answered read before it
    };
    const Case cases[] = {
        {Method::Post, "/youtube/v3/liveStreams", true},
        {Method::Put, "/youtube/v3/videos", true},
        {Method::Patch, "/helix/channels", true},
        {Method::Delete, "/youtube/v3/liveBroadcasts", true},
        {Method::Post, "/youtube/v3/liveStreams", false},
    };
    for (const Case& c : cases) {
        const std::string key = std::string(MethodName(c.method)) + " " + c.path;
        SCOPED_TRACE(key + (c.reused ? " on a reused connection" : " on a new connection"));
        EarlyCloseServer server({key});
        if (c.reused) {
            ASSERT_EQ(Exchange(Request::Get(server.Url("/warm"))).code(), 0);
        }
        const std::optional<std::string> body =
            c.method == Method::Delete ? std::nullopt : std::optional<std::string>("{\"a\":1}");
        const Answer answer = Exchange(Request::Custom(c.method, server.Url(c.path), body));
        EXPECT_EQ(answer.code(), ResultTransportFailed);
        EXPECT_EQ(server.Seen(key), 1) << "the write went out more than once";
        EXPECT_NE(std::strstr(report::Copy().transportDetail, "may have acted"), nullptr)
            << report::Copy().transportDetail;
    }
    EarlyCloseServer server({"GET /again"});
    ASSERT_EQ(Exchange(Request::Get(server.Url("/warm"))).code(), 0);
    const Answer again = Exchange(Request::Get(server.Url("/again")));
    EXPECT_EQ(again.code(), 0);
    EXPECT_EQ(again.body(), "ok");
    EXPECT_EQ(server.Seen("GET /again"), 2) << "a read is sent again on a new connection";
    EXPECT_EQ(std::strstr(report::Copy().transportDetail, "may have acted"), nullptr);
}

}  // namespace
