// The JSON lookups and the string walk against the peer readers, on three answers: a
// YouTube broadcast page, an OAuth token answer and an ingest list. Every reader does the
// same job on the same bytes: the SAX peers with a handler that does our lookup, the DOM
// peers by building the tree and taking the value by its path. Each case reads the whole
// answer (the keys sit at its end).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>

#include "documents.hpp"
#include "parse/json_extract.hpp"
#include "ratio_reporter.hpp"

#ifdef VENDREL_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#endif
#ifdef VENDREL_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif
#ifdef VENDREL_BENCH_SIMDJSON
#include <simdjson.h>
#endif

namespace {

using namespace vendrel::bench;

struct Document {
    const char* name;
    std::string body;
    const char* stringKey;   // the string after it is looked up
    const char* stringPath[3];
    const char* integerKey;  // the integer after it is looked up
    const char* integerPath[3];
};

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

void Bytes(benchmark::State& state, const Document& d) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(d.body.size()));
}

void Check(benchmark::State& state, bool ok) {
    if (!ok) state.SkipWithError("wrong result");
}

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
        benchmark::DoNotOptimize(bytes);
    }
    Bytes(state, d);
}

#ifdef VENDREL_BENCH_RAPIDJSON
// The SAX peer: our lookups as a handler; returning false stops the reader.
struct RapidLookup : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RapidLookup> {
    std::string_view key;
    bool integer = false;  // look for the integer after the key, not the string
    bool found = false;
    std::string out;
    bool Text(const char* s, rapidjson::SizeType length) {
        if (found && !integer) {
            out.assign(s, length);
            return false;
        }
        if (!found && std::string_view(s, length) == key) found = true;
        return true;
    }
    bool String(const char* s, rapidjson::SizeType length, bool) { return Text(s, length); }
    bool Key(const char* s, rapidjson::SizeType length, bool) { return Text(s, length); }
    bool Number(const std::string& digits) {
        if (!found || !integer) return true;
        out = digits;
        return false;
    }
    bool Int(int i) { return Number(std::to_string(i)); }
    bool Uint(unsigned u) { return Number(std::to_string(u)); }
    bool Int64(int64_t i) { return Number(std::to_string(i)); }
    bool Uint64(uint64_t u) { return Number(std::to_string(u)); }
    bool Default() { return true; }
};

struct RapidWalk : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RapidWalk> {
    std::size_t bytes = 0;
    bool String(const char*, rapidjson::SizeType length, bool) {
        bytes += length;
        return true;
    }
    bool Key(const char*, rapidjson::SizeType length, bool) {
        bytes += length;
        return true;
    }
};

void RapidSaxLookup(benchmark::State& state, const Document& d, bool integer) {
    std::string out;
    rapidjson::Reader reader;
    for (auto _ : state) {
        RapidLookup handler;
        handler.key = integer ? d.integerKey : d.stringKey;
        handler.integer = integer;
        rapidjson::StringStream in(d.body.c_str());
        reader.Parse(in, handler);
        out = handler.out;
        benchmark::DoNotOptimize(out);
    }
    Check(state, !out.empty());
    Bytes(state, d);
}
void RapidSaxString(benchmark::State& state, const Document& d) { RapidSaxLookup(state, d, false); }
void RapidSaxInteger(benchmark::State& state, const Document& d) { RapidSaxLookup(state, d, true); }
void RapidSaxWalk(benchmark::State& state, const Document& d) {
    rapidjson::Reader reader;
    for (auto _ : state) {
        RapidWalk handler;
        rapidjson::StringStream in(d.body.c_str());
        reader.Parse(in, handler);
        benchmark::DoNotOptimize(handler.bytes);
    }
    Bytes(state, d);
}

const rapidjson::Value* RapidPath(const rapidjson::Value& root, const char* const* path) {
    const rapidjson::Value* v = &root;
    for (int i = 0; i < 3 && path[i]; ++i) {
        auto member = v->FindMember(path[i]);
        if (member == v->MemberEnd()) return nullptr;
        v = &member->value;
    }
    return v;
}
void RapidDomString(benchmark::State& state, const Document& d) {
    std::string out;
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(d.body.c_str(), d.body.size());
        const rapidjson::Value* v = RapidPath(doc, d.stringPath);
        out = v && v->IsString() ? v->GetString() : "";
        benchmark::DoNotOptimize(out);
    }
    Check(state, !out.empty());
    Bytes(state, d);
}
void RapidDomInteger(benchmark::State& state, const Document& d) {
    std::string out;
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(d.body.c_str(), d.body.size());
        const rapidjson::Value* v = RapidPath(doc, d.integerPath);
        out = v && v->IsInt64() ? std::to_string(v->GetInt64()) : "";
        benchmark::DoNotOptimize(out);
    }
    Check(state, !out.empty());
    Bytes(state, d);
}
std::size_t RapidStrings(const rapidjson::Value& v) {
    std::size_t bytes = 0;
    if (v.IsString()) return v.GetStringLength();
    if (v.IsArray())
        for (const auto& item : v.GetArray()) bytes += RapidStrings(item);
    if (v.IsObject())
        for (const auto& member : v.GetObject())
            bytes += member.name.GetStringLength() + RapidStrings(member.value);
    return bytes;
}
void RapidDomWalk(benchmark::State& state, const Document& d) {
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(d.body.c_str(), d.body.size());
        benchmark::DoNotOptimize(RapidStrings(doc));
    }
    Bytes(state, d);
}
#endif

#ifdef VENDREL_BENCH_NLOHMANN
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
        benchmark::DoNotOptimize(out);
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
        benchmark::DoNotOptimize(out);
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
#endif

#ifdef VENDREL_BENCH_SIMDJSON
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
        benchmark::DoNotOptimize(out);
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
        benchmark::DoNotOptimize(out);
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
#endif

using Fn = void (*)(benchmark::State&, const Document&);

void Register(const char* job, const char* reader, Fn fn) {
    for (int which = 0; which < 3; ++which) {
        const std::string name = std::string("json/") + Get(which).name + "/" + job + "/" + reader;
        benchmark::RegisterBenchmark(name.c_str(), [fn, which](benchmark::State& state) {
            fn(state, Get(which));
        });
    }
}

void RegisterAll() {
    Register("string_after_key", "vendrel", OursString);
    Register("integer_after_key", "vendrel", OursInteger);
    Register("walk_strings", "vendrel", OursWalk);
#ifdef VENDREL_BENCH_RAPIDJSON
    Register("string_after_key", "rapidjson_sax", RapidSaxString);
    Register("integer_after_key", "rapidjson_sax", RapidSaxInteger);
    Register("walk_strings", "rapidjson_sax", RapidSaxWalk);
    Register("string_after_key", "rapidjson_dom", RapidDomString);
    Register("integer_after_key", "rapidjson_dom", RapidDomInteger);
    Register("walk_strings", "rapidjson_dom", RapidDomWalk);
#endif
#ifdef VENDREL_BENCH_NLOHMANN
    Register("string_after_key", "nlohmann", NlohmannString);
    Register("integer_after_key", "nlohmann", NlohmannInteger);
    Register("walk_strings", "nlohmann", NlohmannWalk);
#endif
#ifdef VENDREL_BENCH_SIMDJSON
    Register("string_after_key", "simdjson", SimdString);
    Register("integer_after_key", "simdjson", SimdInteger);
    Register("walk_strings", "simdjson", SimdWalk);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    return vendrel::bench::RunWithRatios(argc, argv);
}
