// Sixteen threads calling every family of exports while another thread keeps changing the
// library-wide state (the hosts, the proxy, the CA bundle, the credentials, the Twitch
// client ID) between equivalent values, the calls refresh and read both ingest lists, and
// all probe through one shared PingService handle. Every call must give exactly what the
// same call gives alone under either set of values. The servers check every value that
// comes from the settings, so a torn or mixed-up value changes a result. Run under
// ThreadSanitizer, the same run shows any unguarded sharing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/text.hpp"
#include "support/all_services.hpp"
#include "twitch/ping_ring.hpp"

namespace {

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

// Total work is kCallers * kRounds * the number of calls. With the 20 entries that Calls() builds,
// that is 16 * 3 * 20 = 960 calls, and the totals checked at the end of the test follow from these
// constants.
constexpr int kCallers = 16;
constexpr int kRounds = 3;

// Long values, so that a value read while it is being replaced would show as a mismatch.
std::string Pattern(const std::string& stem, std::size_t length) {
    std::string value = stem;
    for (std::size_t i = 0; value.size() < length; ++i) value += static_cast<char>('a' + i % 26);
    return value;
}
const std::string kClientId = Pattern("twitch-client-", 255);
const std::string kHitboxAppToken = Pattern("hitbox-app-token-", 300);
const std::string kHitboxAppHash = Pattern("hitbox-app-hash-", 300);
const std::string kUStreamClientId = Pattern("ustream-client-", 300);
// The credential is 40 hexadecimal digits, as its setting takes it.
const std::string kUStreamCredential = "0123456789abcdef0123456789ABCDEF01234567";
const std::string kGrantType = Pattern("urn:grant:device:", 300);

// The success answers, once every value that the library takes from the settings and sends
// is checked; a wrong one gets a status that changes the call's result.
ScriptedAnswer Answer(const ReceivedRequest& request) {
    // Plain HTTP through the proxy arrives with the absolute form of the target.
    std::string t = request.target;
    if (t.rfind("http://", 0) == 0) t.erase(0, t.find('/', 7));
    const auto starts = [&](const char* prefix) { return t.rfind(prefix, 0) == 0; };
    const auto refused = ScriptedAnswer::Status(400, "{\"error\":\"wrong setting\"}");
    if (starts("/kraken/") && request.Header("Client-ID") != kClientId) return refused;
    if (starts("/oauth/exchange") &&
        request.body.find("&app_token=" + UrlEscaped(kHitboxAppToken) + "&hash=" + UrlEscaped(kHitboxAppHash)) ==
            std::string::npos) {
        return refused;
    }
    if (starts("/oauth2/token") &&
        (request.Header("Authorization") != "Basic " + kUStreamCredential ||
         request.body.find("client_id=" + UrlEscaped(kUStreamClientId) + "&") == std::string::npos)) {
        return refused;
    }
    // The device-flow poll sends the grant type of the settings (a refresh sends its own).
    if (starts("/o/oauth2/token") && request.body.find("grant_type=refresh_token") == std::string::npos &&
        request.body.find("&grant_type=" + kGrantType) == std::string::npos) {
        return refused;
    }
    return SuccessAnswer(request);
}

// One call as a host makes it, with its result code and outputs written out as text.
struct Call {
    // The name is also a key: the test singles out "GetVendrelProxy" and looks up "DoTwitchPing
    // (shared handle)" in the counts by exact text. Renaming either entry means changing it there
    // as well.
    std::string name;
    // Sixteen threads invoke the same function object at once. Each lambda must therefore keep its
    // buffers and sizes as locals and must not write to anything it captures.
    std::function<std::string()> run;
    bool readsIngestList = false;  // may also meet the list emptied by a refresh in progress
};

// The three overloads join the code and the outputs with "|", so Result(0, "a", "b") is "0|a|b"
// and a whole call can be compared as one string. Calls with more than two outputs pack the rest
// into the last argument with the same separator.
std::string Result(int code) { return std::to_string(code); }
std::string Result(int code, const std::string& a) { return Result(code) + "|" + a; }
std::string Result(int code, const std::string& a, const std::string& b) {
    return Result(code, a) + "|" + b;
}

class Stress : public OriginalServiceTest {
protected:
    void SetUp() override {
        IgnoreBrokenPipes();
        OriginalServiceTest::SetUp();
        for (FakeServer* s : {&twitchApi, &twitchWeb, &hitbox, &ustreamWeb, &ustreamApi,
                              &nicoSecure, &nicoLive, &googleAccounts, &googleApis}) {
            s->SetHandler(Answer);
        }
        probe = InitPingService("127.0.0.1", std::to_string(pingTarget.port()).c_str());
        ASSERT_NE(probe, nullptr);
        Apply(0);
        ASSERT_EQ(GetTwitchIngestServerCount(&ingestCount), 0);
        ASSERT_EQ(GetHITBOXIngestServerCount(&ingestCount), 0);
    }
    void TearDown() override {
        ClosePingService(probe);
        SetTwitchClientId("");
        OriginalServiceTest::TearDown();
    }

    // Sets every library-wide value; the two variants are equivalent for every service:
    // host names against loopback addresses, no proxy against a relaying proxy, and the
    // same credentials, client ID and CA bundle set anew.
    int Apply(int variant) {
        // Counts the setters that return non-zero and carries on after a failure, so one bad value
        // does not leave the rest unset. The values change one at a time, so a call on another
        // thread can meet a mix of both variants, such as a new host with the old proxy. That is
        // why each value must be equivalent on its own, not just the set as a whole.
        int failed = 0;
        const auto set = [&](const char* name, const std::string& value) {
            failed += SetVendrelSetting(name, value.c_str()) != 0;
        };
#ifdef _WIN32
        // Schannel matches a certificate only against a host name, not an address literal
        // (as seen under Wine): both variants name the host, written differently.
        const std::string host = variant ? "LOCALHOST" : "localhost";
#else
        const std::string host = variant ? "127.0.0.1" : "localhost";
#endif
        // Most services take "host:port" as one setting, while the two Nico hosts below have the
        // port apart. Since a server's port is the same in both variants, host and port still fit
        // together when a call falls between the two setters.
        const auto at = [&](const FakeServer& s) { return host + ":" + std::to_string(s.port()); };
        set("TwitchApiHost", at(twitchApi));
        set("TwitchWebHost", at(twitchWeb));
        set("HitboxApiHost", at(hitbox));
        set("UStreamWebHost", at(ustreamWeb));
        set("UStreamApiHost", at(ustreamApi));
        set("GoogleAccountsHost", at(googleAccounts));
        set("GoogleApisHost", at(googleApis));
        set("NicoSecureHost", host);
        set("NicoSecurePort", std::to_string(nicoSecure.port()));
        set("NicoLiveHost", host);
        set("NicoLivePort", std::to_string(nicoLive.port()));
        set("HitboxAppToken", kHitboxAppToken);
        set("HitboxAppHash", kHitboxAppHash);
        set("UStreamClientId", kUStreamClientId);
        set("UStreamClientCredential", kUStreamCredential);
        set("DeviceGrantType", kGrantType);
        set("CaBundle", TrustedCaFile());
        failed += SetTwitchClientId(kClientId.c_str()) != 0;
        failed += SetVendrelProxy(variant ? proxy.address().c_str() : "") != 0;
        return failed;
    }

    std::vector<Call> Calls() {
        std::vector<Call> calls;
        const auto add = [&](std::string name, std::function<std::string()> run,
                             bool readsIngestList = false) {
            calls.push_back({std::move(name), std::move(run), readsIngestList});
        };
        add("GetTwitchIngestServerCount", [] {
            int count = -1;
            const int code = GetTwitchIngestServerCount(&count);
            return Result(code, std::to_string(count));
        });
        for (unsigned i = 0; i < 3; ++i) {
            add("GetTwitchIngestServer " + std::to_string(i), [i] {
                char name[128] = "", url[128] = "";
                unsigned nameSize = sizeof name, urlSize = sizeof url;
                return Result(GetTwitchIngestServer(i, name, &nameSize, url, &urlSize), name, url);
            }, true);
        }
        add("DoTwitchPing (shared handle)", [this] {
            return Result(DoTwitchPing(probe, nullptr, nullptr, nullptr));
        });
        add("GetHITBOXIngestServerCount", [] {
            int count = -1;
            const int code = GetHITBOXIngestServerCount(&count);
            return Result(code, std::to_string(count));
        });
        for (int i = 0; i < 3; ++i) {
            add("GetHITBOXIngestServer " + std::to_string(i), [i] {
                char name[128] = "", url[128] = "";
                unsigned nameSize = sizeof name, urlSize = sizeof url;
                return Result(GetHITBOXIngestServer(i, name, &nameSize, url, &urlSize), name, url);
            }, true);
        }
        // The exports the table runs here, each with its good call.
        for (const ExportRow& row : ExportTable()) {
            if (!row.underStress || row.pending) continue;
            add(row.name, [&row] {
                const Outcome got = row.good();
                return Result(got.code, got.outputs);
            });
        }
        return calls;
    }

    FakeServer twitchApi, hitbox, ustreamWeb, nicoSecure, googleAccounts, googleApis;
    // These four run without TLS. For the first three, requests through the proxy carry the
    // absolute target that Answer() shortens.
    FakeServer twitchWeb{FakeServer::Tls::None}, ustreamApi{FakeServer::Tls::None},
        nicoLive{FakeServer::Tls::None}, pingTarget{FakeServer::Tls::None};
    FakeProxy proxy;
    PingService* probe = nullptr;
    int ingestCount = 0;
};

TEST_F(Stress, EveryFamilyOnSixteenThreadsWhileSettingsChange) {
    const std::vector<Call> calls = Calls();
    // The text an index call gives when it finds no entry: the error code followed by two empty
    // outputs.
    const std::string emptied = Result(ResultInvalidArgument, "", "");

    // What each call gives alone, under either set of values.
    std::vector<std::set<std::string>> alone(calls.size());
    // When both variants agree, the set holds a single string. Once this loop ends, alone is only
    // read, so the threads can share it without a lock.
    for (int variant = 0; variant < 2; ++variant) {
        ASSERT_EQ(Apply(variant), 0);
        for (std::size_t c = 0; c < calls.size(); ++c) alone[c].insert(calls[c].run());
    }
    for (std::size_t c = 0; c < calls.size(); ++c) {
        // Only the proxy's own accessor tells the two sets apart; every service call agrees.
        if (calls[c].name != "GetVendrelProxy") {
            EXPECT_EQ(alone[c].size(), 1u) << calls[c].name << " depends on the variant";
        }
        // The size check would also pass if a call failed in the same way twice, so the result
        // must begin with code 0 as well.
        EXPECT_EQ(alone[c].begin()->rfind("0", 0), 0u) << calls[c].name << ": " << *alone[c].begin();
    }
    // The loop above ran the ping once for each of the two variants, and those probes are already
    // in the shared ring.
    const std::uint32_t probesAlone = 2;

    std::atomic<bool> done{false};
    std::atomic<int> changes{0}, setterFailures{0};
    std::thread changer([&] {
        // The flag is tested only between full passes, so the last Apply() always completes. The
        // variant flips 1, 0, 1, 0.
        for (int variant = 1; !done; variant ^= 1) {
            setterFailures += Apply(variant);
            ++changes;
            std::this_thread::yield();
        }
    });

    // Each caller thread writes to its own Tally, so the bookkeeping needs no lock; the tallies
    // are merged after the join.
    struct Tally {
        std::map<std::string, int> calls, emptied;
        std::vector<std::string> differences;
    };
    // Sized before the threads start and not resized while they run, because each thread holds a
    // reference to its element.
    std::vector<Tally> tallies(kCallers);
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t) {
        // t is captured by value, as the loop changes it while the new thread is starting.
        callers.emplace_back([&, t] {
            Tally& tally = tallies[t];
            for (int round = 0; round < kRounds; ++round) {
                // Each thread goes through the calls in its own order.
                for (std::size_t k = 0; k < calls.size(); ++k) {
                    // 7 shares no factor with the 20 calls, so k from 0 to 19 reaches each call
                    // once per round. Thread 1 in round 0 starts with 5, 12, 19, 6. The number of
                    // calls must not become a multiple of 7: with 21, a thread would reach just 3
                    // different calls in a round, and the total checked below would still add up.
                    const std::size_t c = (k * 7 + t * 5 + round) % calls.size();
                    const std::string got = calls[c].run();
                    ++tally.calls[calls[c].name];
                    if (alone[c].count(got)) continue;
                    // The empty result is accepted only from calls that read a list by index; from
                    // the count calls it would be a difference.
                    if (calls[c].readsIngestList && got == emptied) {
                        ++tally.emptied[calls[c].name];
                        continue;
                    }
                    tally.differences.push_back(calls[c].name + ": " + got);
                }
            }
        });
    }
    // The callers are joined before done is set, so the settings keep changing for as long as
    // calls are running. The changer is joined before its counters are read.
    for (auto& caller : callers) caller.join();
    done = true;
    changer.join();

    std::map<std::string, int> callCounts, emptiedCounts;
    std::vector<std::string> differences;
    int total = 0;
    for (const Tally& tally : tallies) {
        // Calls are tallied before their result is judged, so the total includes those that met an
        // emptied list or differed.
        for (const auto& [name, n] : tally.calls) callCounts[name] += n, total += n;
        for (const auto& [name, n] : tally.emptied) emptiedCounts[name] += n;
        differences.insert(differences.end(), tally.differences.begin(), tally.differences.end());
    }
    std::string summary = std::to_string(total) + " calls, " + std::to_string(changes.load()) +
                          " rounds of setting changes";
    // Meeting an emptied list is reported but does not fail the test, as its frequency depends on
    // timing.
    for (const auto& [name, n] : emptiedCounts) {
        summary += "; " + name + " met the list mid-refresh " + std::to_string(n) + " times";
    }
    std::printf("[ stress   ] %s\n", summary.c_str());

    EXPECT_EQ(setterFailures.load(), 0);
    // Without at least one full round of changes, the calls would have run against steady settings
    // and shown nothing.
    EXPECT_GT(changes.load(), 0);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(differences.empty()) << differences.size() << " differences, the first: "
                                     << differences.front();
    EXPECT_EQ(total, kCallers * kRounds * static_cast<int>(calls.size()));

    // The probes took turns: none of their ring updates was lost.
    const std::uint32_t probes =
        probesAlone + static_cast<std::uint32_t>(callCounts["DoTwitchPing (shared handle)"]);
    // One ping per thread and round gives 2 + 16 * 3 = 50 probes. The sample count stops at the
    // ring size while the next slot wraps round: a ring of 8 slots would end with 8 samples and
    // slot 50 % 8 = 2. The fields can be read directly because all threads have been joined.
    EXPECT_EQ(probe->sampleCount, std::min<std::uint32_t>(probes, kPingRingSlots));
    EXPECT_EQ(static_cast<std::uint32_t>(probe->nextSlot), probes % kPingRingSlots);
}

}  // namespace
