// The JSON field extraction against a DOM parser on answers shaped like the services'
// (a list of items with nested snippet objects). Throughput per byte should stay flat as
// answers grow: the tokenizer does constant work per byte.
#include <benchmark/benchmark.h>

#include <string>

#include "parse/json_extract.hpp"

#ifdef VENDREL_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace {

std::string Answer(int items) {
    std::string body = "{\"kind\":\"youtube#liveBroadcastListResponse\",\"items\":[";
    for (int i = 0; i < items; ++i) {
        if (i) body += ",";
        body += "{\"kind\":\"youtube#liveBroadcast\",\"id\":\"id" + std::to_string(i) +
                "\",\"snippet\":{\"title\":\"Broadcast number " + std::to_string(i) +
                "\",\"description\":\"A description with \\\"escapes\\\" and \\u00e9 in it\","
                "\"scheduledStartTime\":\"2030-01-01T10:00:00.000Z\"},"
                "\"status\":{\"lifeCycleStatus\":\"ready\",\"privacyStatus\":\"public\"},"
                "\"contentDetails\":{\"boundStreamId\":\"s" + std::to_string(i) + "\",\"enableDvr\":true}}";
    }
    body += "],\"pageInfo\":{\"totalResults\":" + std::to_string(items) + "},\"nextPageToken\":\"END\"}";
    return body;
}

// The key sits at the very end, so the whole answer is read.
void BM_StringAfterKey(benchmark::State& state) {
    const std::string body = Answer(static_cast<int>(state.range(0)));
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vendrel::JsonStringAfterKey(body, "nextPageToken", out));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
    state.counters["answer_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_StringAfterKey)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void BM_WalkStrings(benchmark::State& state) {
    const std::string body = Answer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t strings = 0;
        vendrel::JsonWalkStrings(body, [&](std::string_view, std::size_t) { ++strings; });
        benchmark::DoNotOptimize(strings);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_WalkStrings)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

#ifdef VENDREL_BENCH_NLOHMANN
// The peer: build the whole document tree, then look the value up.
void BM_NlohmannParseAndFind(benchmark::State& state) {
    const std::string body = Answer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(body);
        benchmark::DoNotOptimize(doc["nextPageToken"].get_ref<const std::string&>());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_NlohmannParseAndFind)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
#endif

}  // namespace

BENCHMARK_MAIN();
