// The exchange against raw libcurl on a local keep-alive TLS server: 200 sequential
// export-like calls (a small CA file and the system store) against a fresh handle per call
// and one reused handle; 5 MB and 50 MB answers against a reused handle reading into a
// std::string, with the extra peak memory of each. Every figure is printed as a ratio to its
// peer measured in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <map>
#include <sstream>
#include <string>

#include "core/exchange.hpp"
#include "fake_server/keep_alive_server.hpp"
#include "vendrel.h"

namespace {

using vendrel::fake::KeepAliveCaFile;
using vendrel::fake::KeepAliveServer;

constexpr int kCalls = 200;
const std::string kSmallAnswer = "{\"valid\":true,\"user\":\"someone\",\"expires_in\":3600}";

KeepAliveServer& Server() {
    static KeepAliveServer server;
    return server;
}

// The system store with the local CA appended, so that it can vouch for the local server.
const std::string& SystemBundle() {
    static const std::string path = [] {
        std::string file = "/tmp/vendrel-bench-system-bundle.pem";
        std::ifstream system("/etc/ssl/certs/ca-certificates.crt");
        std::ifstream local(KeepAliveCaFile());
        std::ofstream out(file);
        out << system.rdbuf() << "\n" << local.rdbuf();
        return file;
    }();
    return path;
}

const std::string& Bundle(bool system) { return system ? SystemBundle() : KeepAliveCaFile(); }

// Per-call milliseconds of every case, for the ratios at the end.
std::map<std::string, double>& Figures() {
    static std::map<std::string, double> figures;
    return figures;
}

double Now() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The resident set's high-water mark is reset, so that a case's own peak can be read.
long ResidentKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return -1;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

extern "C" std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }
extern "C" std::size_t IntoString(char* bytes, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(bytes, size * count);
    return size * count;
}

void SetRawOptions(CURL* h, const std::string& url, const std::string& bundle, curl_slist* headers) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CAINFO, bundle.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
}

// One export-like exchange: a GET with an authorization and an accept header.
void BM_Exchange(benchmark::State& state, bool system) {
    Server().SetBody(kSmallAnswer);
    SetVendrelSetting("CaBundle", Bundle(system).c_str());
    const std::string url = Server().origin() + "/kraken/user";
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        for (int i = 0; i < kCalls; ++i) {
            vendrel::Answer answer = vendrel::Exchange(vendrel::Request::Get(url)
                                                           .Header("Accept: application/json")
                                                           .Header("Authorization: OAuth token"));
            if (answer.code() != 0 || answer.status() != 200) state.SkipWithError("exchange failed");
        }
        total += Now() - start;
    }
    state.counters["ms_per_call"] = total / (static_cast<double>(state.iterations()) * kCalls);
    Figures()[std::string("exchange ") + (system ? "system" : "small")] = state.counters["ms_per_call"];
}

void BM_RawLoop(benchmark::State& state, bool system, bool reuse) {
    Server().SetBody(kSmallAnswer);
    const std::string url = Server().origin() + "/kraken/user";
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    headers = curl_slist_append(headers, "Authorization: OAuth token");
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        CURL* kept = reuse ? curl_easy_init() : nullptr;
        for (int i = 0; i < kCalls; ++i) {
            CURL* h = reuse ? kept : curl_easy_init();
            SetRawOptions(h, url, Bundle(system), headers);
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
            if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("transfer failed");
            if (!reuse) curl_easy_cleanup(h);
        }
        if (reuse) curl_easy_cleanup(kept);
        total += Now() - start;
    }
    curl_slist_free_all(headers);
    state.counters["ms_per_call"] = total / (static_cast<double>(state.iterations()) * kCalls);
    Figures()[std::string(reuse ? "raw reused " : "raw fresh ") + (system ? "system" : "small")] =
        state.counters["ms_per_call"];
}

std::string Body(std::size_t bytes) {
    std::string body(bytes, 'x');
    for (std::size_t i = 0; i < bytes; i += 61) body[i] = '\n';
    return body;
}

// Large answers: per-answer time and the peak resident memory above the start of one call.
void BM_LargeExchange(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0)) << 20;
    Server().SetBody(Body(bytes));
    SetVendrelSetting("CaBundle", KeepAliveCaFile().c_str());
    const std::string url = Server().origin() + "/big";
    (void)vendrel::Exchange(vendrel::Request::Get(url).Timeout(60));  // the connection is open
    double total = 0;
    long extraKb = 0;
    for (auto _ : state) {
        ResetPeak();
        const long before = ResidentKb("VmRSS:");
        const double start = Now();
        {
            vendrel::Answer answer = vendrel::Exchange(vendrel::Request::Get(url).Timeout(60));
            if (answer.code() != 0 || answer.size() != bytes) state.SkipWithError("exchange failed");
        }
        total += Now() - start;
        extraKb = std::max(extraKb, ResidentKb("VmHWM:") - before);
    }
    const std::string name = "exchange " + std::to_string(state.range(0)) + " MB";
    state.counters["ms_per_answer"] = total / static_cast<double>(state.iterations());
    state.counters["extra_peak_x"] = static_cast<double>(extraKb) * 1024 / static_cast<double>(bytes);
    Figures()[name] = state.counters["ms_per_answer"];
    Figures()[name + " peak"] = state.counters["extra_peak_x"];
}

void BM_LargeRaw(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0)) << 20;
    Server().SetBody(Body(bytes));
    const std::string url = Server().origin() + "/big";
    CURL* h = curl_easy_init();
    std::string out;
    SetRawOptions(h, url, KeepAliveCaFile(), nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, IntoString);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
    curl_easy_perform(h);  // the connection is open
    double total = 0;
    long extraKb = 0;
    for (auto _ : state) {
        std::string().swap(out);
        ResetPeak();
        const long before = ResidentKb("VmRSS:");
        const double start = Now();
        if (curl_easy_perform(h) != CURLE_OK || out.size() != bytes) state.SkipWithError("transfer failed");
        total += Now() - start;
        extraKb = std::max(extraKb, ResidentKb("VmHWM:") - before);
    }
    curl_easy_cleanup(h);
    const std::string name = "raw reused " + std::to_string(state.range(0)) + " MB";
    state.counters["ms_per_answer"] = total / static_cast<double>(state.iterations());
    state.counters["extra_peak_x"] = static_cast<double>(extraKb) * 1024 / static_cast<double>(bytes);
    Figures()[name] = state.counters["ms_per_answer"];
    Figures()[name + " peak"] = state.counters["extra_peak_x"];
}

BENCHMARK_CAPTURE(BM_Exchange, small_ca, false)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Exchange, system_store, true)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawLoop, fresh_small_ca, false, false)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawLoop, fresh_system_store, true, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawLoop, reused_small_ca, false, true)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawLoop, reused_system_store, true, true)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeRaw)->Arg(5)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeExchange)->Arg(5)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeRaw)->Arg(50)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeExchange)->Arg(50)->Iterations(5)->Unit(benchmark::kMillisecond);

void PrintRatios() {
    auto& f = Figures();
    auto ratio = [&](const char* what, const std::string& a, const std::string& b) {
        if (f.count(a) && f.count(b) && f[b] > 0) std::printf("  %-52s %8.2fx\n", what, f[a] / f[b]);
    };
    std::printf("\nPer call / per answer (ms):\n");
    for (const auto& [name, value] : f) {
        if (name.find(" peak") == std::string::npos) std::printf("  %-28s %10.3f\n", name.c_str(), value);
    }
    std::printf("Ratios:\n");
    ratio("fresh handle / exchange, small CA file", "raw fresh small", "exchange small");
    ratio("fresh handle / exchange, system store", "raw fresh system", "exchange system");
    ratio("exchange / reused handle, small CA file", "exchange small", "raw reused small");
    ratio("exchange / reused handle, system store", "exchange system", "raw reused system");
    ratio("exchange / reused handle into std::string, 5 MB", "exchange 5 MB", "raw reused 5 MB");
    ratio("exchange / reused handle into std::string, 50 MB", "exchange 50 MB", "raw reused 50 MB");
    std::printf("Extra peak memory / answer size:\n");
    for (const char* name : {"exchange 5 MB peak", "raw reused 5 MB peak", "exchange 50 MB peak",
                             "raw reused 50 MB peak"}) {
        if (f.count(name)) std::printf("  %-28s %10.2fx\n", name, f[name]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Large blocks always come from and go back to the system, so that the resident peak
    // of a case shows what the case itself allocates.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    SetVendrelProxy("");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
