// The exchange against raw libcurl (bench/peers/raw_curl.cpp) on a local keep-alive TLS
// server. Every case is repeated, ours and the peer's runs alternating, and printed as the
// median with its spread [lowest-highest]; the ratio is ours over the peer's in time (below
// 1 means ours is faster), from the medians. The contenders of a case run in a random order
// in every round. The keep-alive, new-connection, threaded and settings cases are served by
// a server in a child process, so that its work is neither on this process's CPU clock nor
// on its threads; beside their wall time they print the CPU time this process spent per call
// (getrusage: every thread, user and system). Cases:
//   keep-alive call     200 sequential calls against one reused, connected raw handle
//   new connection      each call on a new connection (the server closes it), the system
//                       store against a small CA file, and a fresh raw handle per call
//   threads             T threads x 200 calls against raw libcurl with one handle per thread
//   idle handle memory  heap held per idle pooled handle, system store against small CA
//   settings call       a call preceded by SetVendrelProxy("") against the call alone
//   large answer        5 MB and 50 MB against a connected raw handle that discards the body,
//                       as the library takes them here and with huge pages asked for
// The idle-memory and large-answer cases count the server's side in this process and serve
// from a server of this process.
// `bench_exchange --instructions ours|raw` runs 200 keep-alive calls with callgrind's
// instrumentation on around them only (bench/instructions.sh compares the two);
// `bench_exchange --threads N [raw]` runs only the threaded case, ours or the peer's, for a
// profiler.
#include <curl/curl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "fake_server/keep_alive_server.hpp"
#include "peers/raw_curl.hpp"
#include "repeat.hpp"
#include "vendrel.h"

namespace {

using vendrel::bench::Contender;
using vendrel::bench::Figures;
using vendrel::bench::Interleaved;
using vendrel::bench::ProcessCpuUs;
using vendrel::bench::Sample;
using vendrel::fake::KeepAliveCaFile;
using vendrel::fake::KeepAliveServer;
namespace raw = vendrel::bench::raw;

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

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The origin the timed calls go to: this process's server until ServeApart() moves them.
std::string& Origin() {
    static std::string origin;
    if (origin.empty()) origin = Server().origin();
    return origin;
}

std::string Url() { return Origin() + "/kraken/user"; }

// A keep-alive server with the small answer in a child process, which ends when this
// process does (its end of the pipe closes, or the parent's death signal): its origin.
// Called before this process starts any thread.
std::string ServeApart() {
    (void)KeepAliveCaFile();  // the child serves the certificates this process trusts
    int port[2], life[2];
    if (pipe(port) != 0 || pipe(life) != 0) return {};
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
        close(port[0]);
        close(life[1]);
        auto* server = new KeepAliveServer;  // never destroyed: the process ends with _exit
        server->SetBody(kSmallAnswer);
        const std::uint16_t number = server->port();
        if (write(port[1], &number, sizeof number) != sizeof number) _exit(1);
        char c;
        while (read(life[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(port[1]);
    close(life[0]);  // life[1] stays open for as long as this process lives
    std::uint16_t number = 0;
    const bool ok = read(port[0], &number, sizeof number) == sizeof number;
    close(port[0]);
    return ok ? "https://localhost:" + std::to_string(number) : std::string();
}

// One export-like call, in the frame every export runs in (its call report, its settings
// snapshot): a GET with an accept and an authorization header.
bool Call(const std::string& url, bool closeAfter = false) {
    return vendrel::ReportedCall("GetTwitchUserName", [&]() -> int {
               vendrel::Request request = vendrel::Request::Get(url)
                                              .Header("Accept: application/json")
                                              .Header("Authorization: OAuth token");
               if (closeAfter) request.Header("Connection: close");
               const vendrel::Answer answer = vendrel::Exchange(request);
               return answer.code() == 0 && answer.status() == 200 ? 0 : -1;
           }) == 0;
}

// Another CA setting, then this one again: idle handles of the old settings are gone.
void UseBundle(const std::string& bundle) {
    SetVendrelSetting("CaBundle", bundle == KeepAliveCaFile() ? SystemBundle().c_str()
                                                              : KeepAliveCaFile().c_str());
    (void)Call(Url());
    SetVendrelSetting("CaBundle", bundle.c_str());
}

Sample OursKeepAlive(int calls) {
    const std::string url = Url();
    bool ok = Call(url);  // connected before the clock
    const double cpu = ProcessCpuUs();
    const double start = NowMs();
    for (int i = 0; i < calls; ++i) ok = Call(url) && ok;
    const double ms = NowMs() - start;
    return {ok ? ms / calls : -1, (ProcessCpuUs() - cpu) / calls};
}

double OursNewConnections(int calls) {
    const std::string url = Url();
    bool ok = Call(url, true);
    const double start = NowMs();
    for (int i = 0; i < calls; ++i) ok = Call(url, true) && ok;
    return ok ? (NowMs() - start) / calls : -1;
}

// Each thread makes its first call (and connection) before the clock, as the raw peer's
// handles are connected before it.
Sample OursThreads(int threads, int calls) {
    const std::string url = Url();
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> ok{true};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            if (!Call(url)) ok = false;
            ++ready;
            while (!go) std::this_thread::yield();
            for (int i = 0; i < calls; ++i) {
                if (!Call(url)) ok = false;
            }
        });
    }
    while (ready < threads) std::this_thread::yield();
    const double cpu = ProcessCpuUs();
    const double start = NowMs();
    go = true;
    for (auto& w : workers) w.join();
    const double ms = NowMs() - start;
    const double perCall = (ProcessCpuUs() - cpu) / (threads * calls);
    return {ok ? threads * calls * 1000.0 / ms : -1, perCall};
}

std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// `threads` calls at once, so that as many handles go idle (those that had to be made).
void ConcurrentCalls(int threads) {
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            while (!go) std::this_thread::yield();
            (void)Call(Url());
        });
    }
    go = true;
    for (auto& w : workers) w.join();
}

// Heap held by each idle handle beyond the first few: the growth from 4 to 8 idle handles
// over the connections made for them (what is shared once per process is not counted). The
// local server runs in this process, so its side of each connection is counted too, alike
// for both CA settings.
double IdleHandleKb(const std::string& bundle) {
    // The calls of a burst may not all overlap: a burst that made no new handle is run again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        UseBundle(bundle);
        // The server's side of the closed connections is gone too (it runs in this process);
        // a library that closes idle connections only at its next call keeps them open.
        for (int wait = 0; wait < 500 && Server().OpenConnections() != 0; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ConcurrentCalls(4);
        const std::size_t heap = HeapInUse();
        const std::size_t connections = Server().Connections();
        ConcurrentCalls(8);
        const std::size_t made = Server().Connections() - connections;
        if (made > 0) return (static_cast<double>(HeapInUse()) - static_cast<double>(heap)) / 1024.0 / made;
    }
    return -1;
}

double OursSettingsCalls(int calls, bool setProxyFirst) {
    const std::string url = Url();
    bool ok = Call(url);
    const double start = NowMs();
    for (int i = 0; i < calls; ++i) {
        if (setProxyFirst) SetVendrelProxy("");
        ok = Call(url) && ok;
    }
    return ok ? calls * 1000.0 / (NowMs() - start) : -1;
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

std::string Body(std::size_t bytes) {
    std::string body(bytes, 'x');
    for (std::size_t i = 0; i < bytes; i += 61) body[i] = '\n';
    return body;
}

double OursLarge(std::size_t bytes, double& extraPeak) {
    const std::string url = Server().origin() + "/big";
    (void)vendrel::Exchange(vendrel::Request::Get(url).Timeout(60));  // connected
    ResetPeak();
    const long before = ResidentKb("VmRSS:");
    const double start = NowMs();
    bool ok;
    {
        const vendrel::Answer answer = vendrel::Exchange(vendrel::Request::Get(url).Timeout(60));
        ok = answer.code() == 0 && answer.size() == bytes;
    }
    const double ms = NowMs() - start;
    extraPeak = std::max(extraPeak, static_cast<double>(ResidentKb("VmHWM:") - before) * 1024 /
                                        static_cast<double>(bytes));
    return ok ? ms : -1;
}

struct Row {
    Row(std::string name_, Figures ours_, Figures peer_, const char* unit_, bool rate_, const char* goal_)
        : name(std::move(name_)), ours(std::move(ours_)), peer(std::move(peer_)), unit(unit_), rate(rate_),
          goal(goal_) {}
    std::string name;
    Figures ours, peer;
    const char* unit;
    bool rate;         // calls per second: the ratio is the peer's rate over ours
    const char* goal;  // what the ratio is held to
    Figures oursCpu, peerCpu;  // CPU microseconds per call, where the case measures it
};

// Ours against the peer, `repetitions` rounds in a random order each.
void Measure(Row& row, int repetitions, std::function<Sample()> ours, std::function<Sample()> peer) {
    Interleaved(repetitions, {{std::move(ours), &row.ours, &row.oursCpu},
                              {std::move(peer), &row.peer, &row.peerCpu}});
}



// The ratio of each round (ours and the peer's measured in the same round), lowest and
// highest: how far the median ratio moves from one round to the next. Empty without pairs.
std::string RoundRatios(const Figures& ours, const Figures& peer, bool rate) {
    Figures ratios;
    for (std::size_t i = 0; i < ours.values.size() && i < peer.values.size(); ++i) {
        const double o = ours.values[i], p = peer.values[i];
        if (o <= 0 || p <= 0) return "";
        ratios.values.push_back(rate ? p / o : o / p);
    }
    if (ratios.values.empty()) return "";
    char text[48];
    std::snprintf(text, sizeof text, "  rounds %.2f-%.2f", ratios.low(), ratios.high());
    return text;
}

void Print(const std::vector<Row>& rows, int repetitions) {
    std::printf("\n%d repetitions each, median [lowest-highest]; ratio = ours / peer in time "
                "(below 1: ours faster), from the medians, with the lowest and highest ratio of "
                "a single round\n", repetitions);
    std::printf("%-58s %-8s %-26s %-26s %8s  %s\n", "case", "unit", "ours", "peer", "ratio", "goal");
    for (const Row& r : rows) {
        double ratio = 0;
        if (!r.ours.failed() && !r.peer.failed() && r.ours.median() > 0 && r.peer.median() > 0) {
            ratio = r.rate ? r.peer.median() / r.ours.median() : r.ours.median() / r.peer.median();
        } else if (r.peer.values.empty() && !r.ours.failed() && std::strcmp(r.unit, "x") == 0) {
            ratio = r.ours.median();  // a figure that is itself a ratio
        }
        const char* format = r.rate ? "%.0f" : "%.3f";
        std::printf("%-58s %-8s %-26s %-26s %7.2fx  %s%s%s\n", r.name.c_str(), r.unit,
                    r.ours.failed() ? "FAILED" : r.ours.Text(format).c_str(),
                    r.peer.values.empty() ? "-" : (r.peer.failed() ? "FAILED" : r.peer.Text(format).c_str()),
                    ratio, r.goal, ratio > 0 || r.peer.values.empty() ? "" : " (no ratio)",
                    RoundRatios(r.ours, r.peer, r.rate).c_str());
        if (r.oursCpu.values.empty()) continue;
        const bool both = !r.oursCpu.failed() && !r.peerCpu.failed() && r.peerCpu.median() > 0;
        std::printf("%-58s %-8s %-26s %-26s %7.2fx  %s%s\n", ("  CPU per call, " + r.name).substr(0, 58).c_str(),
                    "us/call", r.oursCpu.failed() ? "FAILED" : r.oursCpu.Text("%.1f").c_str(),
                    r.peerCpu.failed() ? "FAILED" : r.peerCpu.Text("%.1f").c_str(),
                    both ? r.oursCpu.median() / r.peerCpu.median() : 0.0, r.goal,
                    RoundRatios(r.oursCpu, r.peerCpu, false).c_str());
    }
    std::fflush(stdout);
}

int Instructions(const char* who) {
    SetVendrelSetting("CaBundle", KeepAliveCaFile().c_str());
    Server().SetBody(kSmallAnswer);
    const std::string url = Url();
    bool ok;
    if (std::strcmp(who, "raw") == 0) {
        void* h = raw::ConnectedHandle({url, KeepAliveCaFile()});
        ok = raw::KeepAliveCalls(h, 5);
        CALLGRIND_START_INSTRUMENTATION;
        ok = raw::KeepAliveCalls(h, kCalls) && ok;
        CALLGRIND_STOP_INSTRUMENTATION;
        raw::FreeHandle(h);
    } else {
        ok = true;
        for (int i = 0; i < 5; ++i) ok = Call(url) && ok;
        CALLGRIND_START_INSTRUMENTATION;
        for (int i = 0; i < kCalls; ++i) ok = Call(url) && ok;
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    std::printf("%s: %d calls %s\n", who, kCalls, ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Large blocks always come from and go back to the system, so that the resident peak
    // of a case shows what the case itself allocates.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    SetVendrelProxy("");
    if (argc == 3 && std::strcmp(argv[1], "--instructions") == 0) return Instructions(argv[2]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--threads") == 0) {
        // Only the threaded case, over and over, served from a child process: for a profiler
        // (perf record) to look at this process alone; "raw" after the count runs the peer.
        Origin() = ServeApart();
        if (Origin().empty()) return 1;
        SetVendrelSetting("CaBundle", KeepAliveCaFile().c_str());
        const int threads = std::atoi(argv[2]);
        const bool peer = argc == 4 && std::strcmp(argv[3], "raw") == 0;
        for (int i = 0; i < 20; ++i) {
            const Sample s = peer ? raw::Threads({Url(), KeepAliveCaFile()}, threads, kCalls)
                                  : OursThreads(threads, kCalls);
            std::printf("%.0f calls/s, %.1f us CPU per call\n", s.value, s.cpuUs);
        }
        return 0;
    }
    int repetitions = 5;
    if (argc == 3 && std::strcmp(argv[1], "--repetitions") == 0) repetitions = std::atoi(argv[2]);
    repetitions = std::max(repetitions, 1);

    // Before any thread: the timed calls go to a server in a process of its own.
    const std::string apart = ServeApart();
    if (apart.empty()) {
        std::fprintf(stderr, "bench_exchange: cannot start the server process\n");
        return 1;
    }
    Origin() = apart;
    std::vector<Row> rows;
    const std::string url = Url();
    for (bool system : {false, true}) {
        const std::string& bundle = Bundle(system);
        const std::string store = system ? "system store" : "small CA file";
        UseBundle(bundle);
        Row keep{"keep-alive call, " + store, {}, {}, "ms/call", false, "<= 1.05"};
        Measure(keep, repetitions, [] { return OursKeepAlive(kCalls); },
                [&] { return raw::KeepAlive({url, bundle}, kCalls); });
        rows.push_back(keep);
        Row fresh{"new connection, " + store + " (peer: fresh handle)", {}, {}, "ms/call", false, "-"};
        Measure(fresh, repetitions, [] { return OursNewConnections(20); },
                [&] { return raw::FreshHandles({url, bundle}, 20); });
        rows.push_back(fresh);
        for (int threads : {1, 8, 16, 64}) {
            Row row{std::to_string(threads) + " threads x 200 calls, " + store, {}, {}, "calls/s",
                    true, "<= 1.1"};
            Measure(row, repetitions, [&] { return OursThreads(threads, kCalls); },
                    [&] { return raw::Threads({url, bundle}, threads, kCalls); });
            rows.push_back(row);
        }
    }
    // Ours against ours: the system store's cost over a small CA file's.
    Row newConnection{"new connection, system store / small CA file", rows[7].ours, rows[1].ours,
                      "ms/call", false, "<= 1.1"};
    rows.push_back(newConnection);
    // The idle-memory case counts the server's connections: this process's server again.
    Server().SetBody(kSmallAnswer);
    Origin() = Server().origin();
    Row idle{"idle handle memory, system store / small CA", {}, {}, "KiB", false, "<= 1.2"};
    Measure(idle, repetitions, [] { return IdleHandleKb(SystemBundle()); },
            [] { return IdleHandleKb(KeepAliveCaFile()); });
    rows.push_back(idle);

    Origin() = apart;
    UseBundle(KeepAliveCaFile());
    Row settings{"SetVendrelProxy(\"\") + call / call alone", {}, {}, "calls/s", true, "<= 1.1"};
    Measure(settings, repetitions, [] { return OursSettingsCalls(kCalls, true); },
            [] { return OursSettingsCalls(kCalls, false); });
    rows.push_back(settings);

    // Large answers as the library takes them here (huge pages only where the system gives
    // them without compacting in the fault), then with huge pages asked for: its first
    // answer apart, as that is where compaction stalls show.
    struct Advice {
        vendrel::HugePageAdvice advice;
        const char* name;
    };
    for (const Advice a : {Advice{vendrel::HugePageAdvice::Auto, ""},
                           Advice{vendrel::HugePageAdvice::On, ", huge pages asked"}}) {
        vendrel::SetHugePageAdvice(a.advice);
        for (std::size_t mb : {5, 50}) {
            const std::size_t bytes = mb << 20;
            Server().SetBody(Body(bytes));
            const std::string big = Server().origin() + "/big";
            double extraPeak = 0;
            const std::string what = std::to_string(mb) + " MB answer" + a.name;
            if (a.advice == vendrel::HugePageAdvice::On) {
                Row first{what + ", first one", {}, {}, "ms", false, "-"};
                first.ours.values.push_back(OursLarge(bytes, extraPeak));
                rows.push_back(first);
            }
            Row large{what + " (peer: discarding)", {}, {}, "ms", false, "<= 1.2"};
            Measure(large, repetitions, [&] { return OursLarge(bytes, extraPeak); },
                    [&] { return raw::Discarding({big, KeepAliveCaFile()}, bytes); });
            rows.push_back(large);
            Row peak{what + ", extra peak memory / answer", {}, {}, "x", false, "<= 1.1"};
            peak.ours.values.push_back(extraPeak);
            rows.push_back(peak);
        }
    }
    vendrel::SetHugePageAdvice(vendrel::HugePageAdvice::Auto);
    Print(rows, repetitions);
    return 0;
}
