// What reading and changing the library-wide settings costs a call: an export that only
// reads a setting, a setter, the reads that every request makes (its URL's host, the proxy,
// the CA bundle) inside the frame every export runs in, and a whole request that ends at a
// refused connection — the cheapest call that reaches the network. The last two are run
// on one thread and on four, to show that readers do not wait for each other.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "vendrel.h"
#include "keep.hpp"

namespace {

using namespace vendrel;

// A loopback port that nothing listens on: bound, then closed.
std::string ClosedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return std::to_string(ntohs(address.sin_port));
}

void BM_GetVendrelProxy(benchmark::State& state) {
    SetVendrelProxy("http://127.0.0.1:3128");
    char proxy[256];
    for (auto _ : state) {
        int size = sizeof proxy;
        benchmark::DoNotOptimize(GetVendrelProxy(proxy, &size));
    }
    SetVendrelProxy("");
}
BENCHMARK(BM_GetVendrelProxy);

void BM_SetVendrelSetting(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(SetVendrelSetting("GoogleApisHost", "localhost:8443"));
    }
    SetVendrelSetting("GoogleApisHost", "");
}
BENCHMARK(BM_SetVendrelSetting);

// The settings one HTTPS request reads, in a call's frame.
void BM_RequestSettingsInCall(benchmark::State& state) {
    for (auto _ : state) {
        const int result = GuardedCall([]() -> int {
            const std::string url = HttpsUrl(Setting::HitboxApiHost, "/auth/valid/desktop");
            const std::string proxy = GetProxy();
            const std::string caBundle = GetSetting(Setting::CaBundle);
            return static_cast<int>(url.size() + proxy.size() + caBundle.size());
        });
        vendrel::bench::Keep(result);
    }
}
BENCHMARK(BM_RequestSettingsInCall)->Threads(1)->Threads(4)->UseRealTime();

// A whole call: request built from the settings, sent, refused by the loopback port.
void BM_RefusedRequestCall(benchmark::State& state) {
    for (auto _ : state) {
        const int result = GuardedCall([]() -> int {
            return Exchange(Request::Get(HttpsUrl(Setting::HitboxApiHost, "/auth/valid/desktop")))
                .code();
        });
        vendrel::bench::Keep(result);
    }
}
BENCHMARK(BM_RefusedRequestCall)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Set before any benchmark runs, so that the threaded runs only read it.
    SetVendrelSetting("HitboxApiHost", ("127.0.0.1:" + ClosedLoopbackPort()).c_str());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
