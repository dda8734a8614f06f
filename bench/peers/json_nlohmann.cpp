// The nlohmann::json peer of the JSON bench, in a translation unit of its own.
// Built only where the peer is installed.
#ifdef VENDREL_BENCH_NLOHMANN
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json_cases.hpp"
#include "keep.hpp"

namespace vendrel::bench::json {

namespace {

const nlohmann::json* NlohmannPath(const nlohmann::json& root, const char* const* path) {
    const nlohmann::json* v = &root;
    for (int i = 0; i < 3 && path[i]; ++i) {
        auto member = v->find(path[i]);
        if (member == v->end()) return nullptr;
        v = &*member;
    }
    return v;
}
void NlohmannString(benchmark::State& state, const Document& d) {
    std::string out;
    for (auto _ : state) {
        const auto doc = nlohmann::json::parse(d.body);
        const nlohmann::json* v = NlohmannPath(doc, d.stringPath);
        out = v && v->is_string() ? v->get<std::string>() : "";
        vendrel::bench::Keep(out);
    }
    Check(state, !out.empty());
    Bytes(state, d);
}
void NlohmannInteger(benchmark::State& state, const Document& d) {
    std::string out;
    for (auto _ : state) {
        const auto doc = nlohmann::json::parse(d.body);
        const nlohmann::json* v = NlohmannPath(doc, d.integerPath);
        out = v && v->is_number_integer() ? std::to_string(v->get<long long>()) : "";
        vendrel::bench::Keep(out);
    }
    Check(state, !out.empty());
    Bytes(state, d);
}
std::size_t NlohmannStrings(const nlohmann::json& v) {
    if (v.is_string()) return v.get_ref<const std::string&>().size();
    std::size_t bytes = 0;
    if (v.is_array())
        for (const auto& item : v) bytes += NlohmannStrings(item);
    if (v.is_object())
        for (const auto& member : v.items()) bytes += member.key().size() + NlohmannStrings(member.value());
    return bytes;
}
void NlohmannWalk(benchmark::State& state, const Document& d) {
    for (auto _ : state) {
        const auto doc = nlohmann::json::parse(d.body);
        benchmark::DoNotOptimize(NlohmannStrings(doc));
    }
    Bytes(state, d);
}

}  // namespace

void RegisterNlohmann() {
    Register("string_after_key", "nlohmann", NlohmannString);
    Register("integer_after_key", "nlohmann", NlohmannInteger);
    Register("walk_strings", "nlohmann", NlohmannWalk);
}

}  // namespace vendrel::bench::json

#endif  // VENDREL_BENCH_NLOHMANN
