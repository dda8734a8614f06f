#include "peers/raw_curl.hpp"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace vendrel::bench::raw {

namespace {

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

extern "C" std::size_t Discard(char*, std::size_t size, std::size_t count, void* seen) {
    if (seen) *static_cast<std::size_t*>(seen) += size * count;
    return size * count;
}

struct Headers {
    curl_slist* list = nullptr;
    Headers() {
        list = curl_slist_append(list, "Accept: application/json");
        list = curl_slist_append(list, "Authorization: OAuth token");
    }
    ~Headers() { curl_slist_free_all(list); }
};

Headers& TheHeaders() {
    static Headers headers;
    return headers;
}

CURL* SetUp(const Target& target, std::size_t* seen = nullptr) {
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, target.url.c_str());
    curl_easy_setopt(h, CURLOPT_CAINFO, target.caFile.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, TheHeaders().list);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, seen);
    return h;
}

// The handles kept for a target, connected, from one repetition to the next: the first
// `count` of them, made and connected as needed before the clock starts.
std::vector<CURL*>& KeptHandles(const Target& target, std::size_t count) {
    static std::map<std::string, std::vector<CURL*>> kept;
    std::vector<CURL*>& handles = kept[target.url + '\n' + target.caFile];
    while (handles.size() < count) {
        CURL* h = SetUp(target);
        curl_easy_perform(h);
        handles.push_back(h);
    }
    return handles;
}

}  // namespace

void* ConnectedHandle(const Target& target) {
    CURL* h = SetUp(target);
    curl_easy_perform(h);
    return h;
}

void FreeHandle(void* handle) { curl_easy_cleanup(static_cast<CURL*>(handle)); }

bool KeepAliveCalls(void* handle, int calls) {
    bool ok = true;
    for (int i = 0; i < calls; ++i) ok = curl_easy_perform(static_cast<CURL*>(handle)) == CURLE_OK && ok;
    return ok;
}

Sample KeepAlive(const Target& target, int calls) {
    void* h = KeptHandles(target, 1)[0];
    const double cpu = ProcessCpuUs();
    const double start = NowMs();
    const bool ok = KeepAliveCalls(h, calls);
    const double ms = NowMs() - start;
    return {ok ? ms / calls : -1, (ProcessCpuUs() - cpu) / calls};
}

double FreshHandles(const Target& target, int calls) {
    FreeHandle(ConnectedHandle(target));  // libcurl's own first-use work is done
    bool ok = true;
    const double start = NowMs();
    for (int i = 0; i < calls; ++i) {
        CURL* h = SetUp(target);
        ok = curl_easy_perform(h) == CURLE_OK && ok;
        curl_easy_cleanup(h);
    }
    const double ms = NowMs() - start;
    return ok ? ms / calls : -1;
}

Sample Threads(const Target& target, int threads, int calls) {
    std::vector<CURL*>& handles = KeptHandles(target, static_cast<std::size_t>(threads));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> ok{true};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ++ready;
            while (!go) std::this_thread::yield();
            if (!KeepAliveCalls(handles[static_cast<std::size_t>(t)], calls)) ok = false;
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

double Discarding(const Target& target, std::size_t bytes) {
    std::size_t seen = 0;
    CURL* h = KeptHandles(target, 1)[0];
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &seen);
    const double start = NowMs();
    const bool ok = curl_easy_perform(h) == CURLE_OK && seen == bytes;
    const double ms = NowMs() - start;
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    return ok ? ms : -1;
}

}  // namespace vendrel::bench::raw
