#pragma once
// The JSON bench's documents and cases, shared by our reader (bench_json.cpp) and each peer
// (bench/peers/json_*.cpp, each a translation unit of its own).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace vendrel::bench::json {

struct Document {
    const char* name;
    std::string body;
    const char* stringKey;   // the string after it is looked up
    const char* stringPath[3];
    const char* integerKey;  // the integer after it is looked up
    const char* integerPath[3];
};

// The three documents: 0 a YouTube broadcast page, 1 a token answer, 2 an ingest list.
const Document& Get(int which);

inline void Bytes(benchmark::State& state, const Document& d) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(d.body.size()));
}

inline void Check(benchmark::State& state, bool ok) {
    if (!ok) state.SkipWithError("wrong result");
}

using Fn = void (*)(benchmark::State&, const Document&);

// Registers "json/<document>/<job>/<reader>" for each of the three documents.
void Register(const char* job, const char* reader, Fn fn);

// Each peer registers its cases (defined only where the peer is installed).
void RegisterRapidjsonSse2();
void RegisterRapidjsonSse42();
void RegisterNlohmann();
void RegisterSimdjson();

}  // namespace vendrel::bench::json
