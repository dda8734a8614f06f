// The simdjson peer of the JSON bench, in a translation unit of its own.
// Built only where the peer is installed.
#ifdef VENDREL_BENCH_SIMDJSON
#include <string>
#include <string_view>

#include <simdjson.h>

#include "json_cases.hpp"
#include "keep.hpp"

namespace vendrel::bench::json {

namespace {

simdjson::dom::element SimdPath(simdjson::dom::element root, const char* const* path) {
    for (int i = 0; i < 3 && path[i]; ++i) root = root[path[i]].value_unsafe();
    return root;
}
void SimdString(benchmark::State& state, const Document& d) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(d.body);
    std::string out;
    for (auto _ : state) {
        simdjson::dom::element doc = parser.parse(padded).value_unsafe();
        out = std::string(SimdPath(doc, d.stringPath).get_string().value_unsafe());
        vendrel::bench::Keep(out);
    }
    Check(state, !out.empty());
    Bytes(state, d);
}
void SimdInteger(benchmark::State& state, const Document& d) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(d.body);
    std::string out;
    for (auto _ : state) {
        simdjson::dom::element doc = parser.parse(padded).value_unsafe();
        out = std::to_string(SimdPath(doc, d.integerPath).get_int64().value_unsafe());
        vendrel::bench::Keep(out);
    }
    Check(state, !out.empty());
    Bytes(state, d);
}
std::size_t SimdStrings(simdjson::dom::element v) {
    std::size_t bytes = 0;
    std::string_view text;
    simdjson::dom::array array;
    simdjson::dom::object object;
    if (v.get(text) == simdjson::SUCCESS) return text.size();
    if (v.get(array) == simdjson::SUCCESS)
        for (simdjson::dom::element item : array) bytes += SimdStrings(item);
    if (v.get(object) == simdjson::SUCCESS)
        for (simdjson::dom::key_value_pair member : object)
            bytes += member.key.size() + SimdStrings(member.value);
    return bytes;
}
void SimdWalk(benchmark::State& state, const Document& d) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(d.body);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SimdStrings(parser.parse(padded).value_unsafe()));
    }
    Bytes(state, d);
}

// On-Demand, the fastest way simdjson offers to take one value: it reads only as far as the
// value's path, so it stands as the limit, not as a like-for-like peer.
void OnDemandString(benchmark::State& state, const Document& d) {
    simdjson::ondemand::parser parser;
    const simdjson::padded_string padded(d.body);
    std::string pointer;
    for (const char* const* key = d.stringPath; key < d.stringPath + 3 && *key; ++key) pointer += std::string("/") + *key;
    std::string out;
    for (auto _ : state) {
        auto doc = parser.iterate(padded);
        std::string_view text;
        out = doc.at_pointer(pointer).get(text) == simdjson::SUCCESS ? std::string(text) : "";
        vendrel::bench::Keep(out);
    }
    Check(state, !out.empty());
    Bytes(state, d);
}
void OnDemandInteger(benchmark::State& state, const Document& d) {
    simdjson::ondemand::parser parser;
    const simdjson::padded_string padded(d.body);
    std::string pointer;
    for (const char* const* key = d.integerPath; key < d.integerPath + 3 && *key; ++key) pointer += std::string("/") + *key;
    std::string out;
    for (auto _ : state) {
        auto doc = parser.iterate(padded);
        int64_t value = 0;
        out = doc.at_pointer(pointer).get(value) == simdjson::SUCCESS ? std::to_string(value) : "";
        vendrel::bench::Keep(out);
    }
    Check(state, !out.empty());
    Bytes(state, d);
}

}  // namespace

void RegisterSimdjson() {
    Register("string_after_key", "simdjson_ondemand", OnDemandString);
    Register("integer_after_key", "simdjson_ondemand", OnDemandInteger);
    Register("string_after_key", "simdjson", SimdString);
    Register("integer_after_key", "simdjson", SimdInteger);
    Register("walk_strings", "simdjson", SimdWalk);
}

}  // namespace vendrel::bench::json

#endif  // VENDREL_BENCH_SIMDJSON
