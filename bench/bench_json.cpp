// The JSON lookups and the string walk against the peer readers, on three answers: a
// YouTube broadcast page, an OAuth token answer and an ingest list. Every reader does the
// same job on the same bytes: the SAX peers with a handler that does our lookup, the DOM
// peers by building the tree and taking the value by its path. Each case reads the whole
// answer (the keys sit at its end). Each peer lives in a translation unit of its own
// (bench/peers/json_*.cpp).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>

#include "documents.hpp"
#include "json_cases.hpp"
#include "parse/json_extract.hpp"
#include "ratio_reporter.hpp"
#include "keep.hpp"

namespace vendrel::bench::json {

const Document& Get(int which) {
    static const Document documents[] = {
        {"youtube_page", YouTubeBroadcastPage(), "nextPageToken", {"nextPageToken"},
         "totalResults", {"pageInfo", "totalResults"}},
        {"oauth_token", OAuthTokenAnswer(), "token_type", {"token_type"}, "expires_in",
         {"expires_in"}},
        {"ingest_list", IngestList(), "self", {"_links", "self"}, "_total", {"_total"}},
    };
    return documents[which];
}

void Register(const char* job, const char* reader, Fn fn) {
    for (int which = 0; which < 3; ++which) {
        const std::string name = std::string("json/") + Get(which).name + "/" + job + "/" + reader;
        benchmark::RegisterBenchmark(name.c_str(), [fn, which](benchmark::State& state) {
            fn(state, Get(which));
        });
    }
}

namespace {

// Ours.
void OursString(benchmark::State& state, const Document& d) {
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vendrel::JsonStringAfterKey(d.body, d.stringKey, out));
    }
    Check(state, !out.empty());
    Bytes(state, d);
}
void OursInteger(benchmark::State& state, const Document& d) {
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vendrel::JsonIntegerAfterKey(d.body, d.integerKey, out));
    }
    Check(state, !out.empty());
    Bytes(state, d);
}
void OursWalk(benchmark::State& state, const Document& d) {
    for (auto _ : state) {
        std::size_t bytes = 0;
        vendrel::JsonWalkStrings(d.body, [&](std::string_view text, std::size_t) { bytes += text.size(); });
        vendrel::bench::Keep(bytes);
    }
    Bytes(state, d);
}

void RegisterAll() {
    Register("string_after_key", "vendrel", OursString);
    Register("integer_after_key", "vendrel", OursInteger);
    Register("walk_strings", "vendrel", OursWalk);
#ifdef VENDREL_BENCH_RAPIDJSON
    RegisterRapidjsonSse2();
    RegisterRapidjsonSse42();
#endif
#ifdef VENDREL_BENCH_NLOHMANN
    RegisterNlohmann();
#endif
#ifdef VENDREL_BENCH_SIMDJSON
    RegisterSimdjson();
#endif
}

}  // namespace

}  // namespace vendrel::bench::json

int main(int argc, char** argv) {
    vendrel::bench::json::RegisterAll();
    return vendrel::bench::RunWithRatios(argc, argv);
}
