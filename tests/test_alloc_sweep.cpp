// Every export that allocates, with the k-th allocation of the call failing, for k = 1, 2, ...
// until the call completes without reaching the failure (the seam of
// support/failing_allocations.hpp; the fake servers answer every request with success).
// Each failing run must give ResultOutOfMemory or the code of the step that failed, and a
// run that gives ResultOk must give exactly the outputs of the run without failures and
// have sent the same requests (but past a transfer that failed in transport). Under
// ASan a crash, a double free or a leak fails the run too.
//
// VENDREL_ALLOC_STRIDE sets which failure points are tried: every stride-th from the first
// (1: all of them, the whole sweep; the default is the lighter one for the suite). Each
// export is swept twice: with a new transfer handle for every run (a new connection and TLS
// session each time) and with the handles the calls before it left for reuse.
//
// VENDREL_ALLOC_PROXY=1 sends every request through a proxy: the HTTPS ones tunnelled with
// CONNECT, the plain-HTTP ones forwarded with their absolute URL, so that the request target
// libcurl is handed is shown right in both forms (a request that lost its query changes the
// road the servers see).
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/all_services.hpp"
#include "support/failing_allocations.hpp"

namespace {

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

// libcurl's allocations go through the seam from its first initialisation on.
const bool kCurlAllocatorsInstalled = allocations::InstallCurlAllocators();

// The transfers libcurl ended with a transport error (not out of memory, not the write
// sink's refusal, which the exchange gives as -11) since the last look, and the first such
// code: libcurl reports some of its own failed allocations that way (its resolver gives
// "Couldn't resolve host name"), and the recipes treat a transport failure of a step whose
// result they do not examine as the service being unreachable.
long gTransportFailures = 0;
CURLcode gFirstTransportFailure = CURLE_OK;

}  // namespace

// The library's calls of curl_easy_perform come here (the sweep's program links with
// --wrap=curl_easy_perform).
extern "C" CURLcode __real_curl_easy_perform(CURL* handle);
extern "C" CURLcode __wrap_curl_easy_perform(CURL* handle) {
    const CURLcode result = __real_curl_easy_perform(handle);
    if (result != CURLE_OK && result != CURLE_OUT_OF_MEMORY && result != CURLE_WRITE_ERROR) {
        if (!gTransportFailures++) gFirstTransportFailure = result;
    }
    return result;
}

namespace {

constexpr long kSuiteStride = 4;

long Stride() {
    const char* text = std::getenv("VENDREL_ALLOC_STRIDE");
    const long stride = text ? std::strtol(text, nullptr, 10) : kSuiteStride;
    return stride > 0 ? stride : kSuiteStride;
}

// ---------------------------------------------------------------- the calls

// The rows whose good call the sweep runs (the exports whose body is still to come wait).
struct Call {
    std::string name;
    std::function<Outcome()> run;
};

const std::vector<Call>& Calls() {
    static const std::vector<Call> calls = [] {
        std::vector<Call> list;
        for (const ExportRow& row : ExportTable()) {
            if (row.pending) continue;
            if (row.good) list.push_back({row.name, row.good});
            if (row.goodToday) list.push_back({row.name + std::string("_current"), row.goodToday});
        }
        return list;
    }();
    return calls;
}

// The sweep counts the library's allocations only inside the export calls.
void Resume() { allocations::Resume(); }
void Pause() { allocations::Pause(); }

// ---------------------------------------------------------------- the sweep

enum class Handles { New, Reused };

struct Param {
    std::size_t call;
    Handles handles;
};

// What GoogleTest shows of a case (the default prints the struct's bytes, padding included).
void PrintTo(const Param& p, std::ostream* os) {
    *os << Calls()[p.call].name << (p.handles == Handles::New ? " with new handles" : " with reused handles");
}

class AllocationSweep : public AllServicesTest, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override {
        AllServicesTest::SetUp();
        ASSERT_TRUE(kCurlAllocatorsInstalled);
        SetAroundEachCall(Resume, Pause);
        if (ReadsThirdPartyApi(Calls()[GetParam().call].name)) PointEveryService(true);
        const char* viaProxy = std::getenv("VENDREL_ALLOC_PROXY");
        if (viaProxy && *viaProxy == '1') {
            proxy_ = std::make_unique<FakeProxy>();
            ASSERT_EQ(SetVendrelProxy(proxy_->address().c_str()), 0);
        }
    }
    void TearDown() override {
        SetAroundEachCall(nullptr, nullptr);
        AllServicesTest::TearDown();
    }

    // "METHOD target" of every request the servers received since the last call, so that a
    // 0 must also have sent what the run without failures sent.
    std::string Road() {
        std::string road;
        for (FakeServer* s : {&tlsServer, &plainServer}) {
            for (const auto& request : s->Requests()) {
                // A bare '?' asks for nothing (libcurl may leave it out after a failed
                // allocation, as it always does through a proxy): the same request.
                std::string target = request.target;
                if (!target.empty() && target.back() == '?') target.pop_back();
                road += request.method + " " + target + "\n";
            }
            s->ClearRequests();
        }
        return road;
    }

    // A changed CA setting, then the same file again: the pool's idle handles carry the old
    // value and are not used again (a value stored again would keep them).
    void NewHandles() {
        ASSERT_EQ(SetVendrelSetting("CaBundle", ""), 0);
        ASSERT_EQ(SetVendrelSetting("CaBundle", TrustedCaFile().c_str()), 0);
    }

    std::unique_ptr<FakeProxy> proxy_;
};

TEST_P(AllocationSweep, EveryFailurePointGivesOutOfMemoryOrTheStepsCodeNeverAWrongSuccess) {
    const Call& call = Calls()[GetParam().call];
    const bool fresh = GetParam().handles == Handles::New;
    if (fresh) NewHandles();
    allocations::Arm(0);
    allocations::Pause();
    Road();
    const Outcome clean = call.run();
    const long allocationsClean = allocations::Disarm();
    const std::string cleanRoad = Road();
    ASSERT_EQ(clean.code, ResultOk) << call.name << " fails without a failing allocation";

    const long stride = Stride();
    std::map<int, long> codes;
    std::map<std::string, long> causes;  // the codes other than 0 and -11, with libcurl's word
    long points = 0, wrongSuccesses = 0, otherRequests = 0, unreachableSteps = 0;
    std::string firstWrong, firstOther, firstUnreachable;
    for (long k = 1;; k += stride) {
        if (fresh) NewHandles();
        gTransportFailures = 0;
        allocations::Arm(k);
        allocations::Pause();
        const Outcome got = call.run();
        allocations::Disarm();
        const std::string road = Road();
        if (!allocations::Failed()) {
            VendrelCallReport report{};
            GetVendrelLastCallReport(&report);
            EXPECT_EQ(got.code, clean.code) << call.name << " after the last failure point (k=" << k
                                            << "): " << report.transportText << " " << report.transportDetail;
            EXPECT_EQ(got.outputs, clean.outputs) << call.name << " after the last failure point";
            break;
        }
        ++points;
        ++codes[got.code];
        if (got.code != ResultOk && got.code != ResultOutOfMemory) {
            VendrelCallReport report{};
            GetVendrelLastCallReport(&report);
            ++causes[std::to_string(got.code) + " (" + report.transportText + ")"];
        }
        if (got.code == ResultOk && got.outputs != clean.outputs) {
            if (!wrongSuccesses++) firstWrong = "k=" + std::to_string(k) + ": " + got.outputs + "\n" + road;
        }
        // A 0 must have sent what the run without failures sent (a request that went out
        // without its query, or a step that failed on our side and was passed over, does
        // not), unless one of the call's transfers failed in transport: the recipes pass
        // over a step the service could not be reached for (CreateStreamNow's broadcast
        // update and stream format, the metadata write of the creation chains, the stream
        // delete, the description read before a metadata write), and libcurl gives some of
        // its failed allocations as such a failure.
        if (got.code == ResultOk && road != cleanRoad) {
            if (gTransportFailures > 0) {
                if (!unreachableSteps++) {
                    firstUnreachable = "k=" + std::to_string(k) + " (" +
                                       curl_easy_strerror(gFirstTransportFailure) + "):\n" + road;
                }
            } else if (!otherRequests++) {
                firstOther = "k=" + std::to_string(k) + ":\n" + road;
            }
        }
        ASSERT_LT(k, 1000000) << call.name << " never completes";
    }
    std::string seen;
    for (const auto& [code, n] : codes) seen += " " + std::to_string(code) + "x" + std::to_string(n);
    std::printf("[ sweep    ] %-34s %-6s %6ld allocations, %6ld failure points (stride %ld), codes:%s\n",
                call.name.c_str(), fresh ? "new" : "reused", allocationsClean, points, stride, seen.c_str());
    EXPECT_EQ(wrongSuccesses, 0) << call.name << " gave 0 with other outputs than without failures; first at "
                                 << firstWrong << "\nexpected " << clean.outputs << "\n" << cleanRoad;
    // Besides -11, the codes of the steps that can fail for memory without saying so: no
    // transfer handle (curl_easy_init gives null; UStream reports that as a failure), and an
    // exchange that libcurl ends with another error (its resolver gives "Couldn't resolve
    // host name" when it cannot allocate).
    const bool ustream = std::string(call.name).rfind("GetUStream", 0) == 0;
    // The broadcasting authorization of the UStream stream address gives -4 for whatever kept
    // the key from coming, a transfer that failed among them (through a proxy libcurl gives
    // some failed allocations as "Couldn't resolve proxy name").
    const bool authorizationStep = call.name == "GetUStreamUrlStream";
    for (const auto& [code, n] : codes) {
        if (code == ResultOk || code == ResultOutOfMemory || code == ResultClientUnavailable ||
            code == ResultTransportFailed || (ustream && code == ResultFailed) ||
            (authorizationStep && code == ResultValueMissing)) {
            continue;
        }
        ADD_FAILURE() << call.name << " gave " << code << " " << n << " times for a failed allocation";
    }
    EXPECT_EQ(otherRequests, 0) << call.name << " gave 0 with other requests sent than without failures; first at "
                                << firstOther << "expected\n" << cleanRoad;
    if (unreachableSteps) {
        std::printf("[ sweep    ]     0 past a step that failed in transport: %ld, the first at %s",
                    unreachableSteps, firstUnreachable.c_str());
    }
    for (const auto& [cause, n] : causes) std::printf("[ sweep    ]     %s x%ld\n", cause.c_str(), n);
}

std::vector<Param> AllParams() {
    std::vector<Param> params;
    for (std::size_t c = 0; c < Calls().size(); ++c) {
        params.push_back({c, Handles::New});
        params.push_back({c, Handles::Reused});
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Exports, AllocationSweep, ::testing::ValuesIn(AllParams()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(Calls()[info.param.call].name) +
                                    (info.param.handles == Handles::New ? "_NewHandles" : "_ReusedHandles");
                         });

}  // namespace

namespace {

// A thread's first call makes the thread's report: with no memory left for it the call does
// nothing and gives ResultOutOfMemory (no exception escapes the C boundary), and the
// thread's next call, with memory again, works and keeps its report.
TEST(ThreadReport, AThreadsFirstCallWithoutMemoryForItsReportGivesOutOfMemory) {
    std::thread([] {
        allocations::Arm(1);
        const int first = GetVendrelSettingInfo(0, nullptr, 0, nullptr);
        VendrelCallReport report{};
        const int read = GetVendrelLastCallReport(&report);
        allocations::Disarm();
        EXPECT_EQ(first, ResultOutOfMemory);
        EXPECT_EQ(read, ResultOk);
        EXPECT_EQ(report.result, ResultOutOfMemory);
        char name[64];
        int isCredential = 0;
        EXPECT_EQ(GetVendrelSettingInfo(0, name, sizeof name, &isCredential), ResultOk);
        ASSERT_EQ(GetVendrelLastCallReport(&report), ResultOk);
        EXPECT_STREQ(report.exportName, "GetVendrelSettingInfo");
    }).join();
}

}  // namespace
