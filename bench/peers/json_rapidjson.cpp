// The RapidJSON peer of the JSON bench, in a translation unit of its own, at its best: built
// twice (bench/CMakeLists.txt), once with RAPIDJSON_SSE2 and once with RAPIDJSON_SSE42 and
// -msse4.2, so that its whitespace and string scans run on vectors; its SAX handlers take
// numbers as the digits the reader found (kParseNumbersAsStringsFlag), as our lookup hands
// them over, instead of converting each one.
// Built only where the peer is installed.
#ifdef VENDREL_BENCH_RAPIDJSON
#if defined(RAPIDJSON_SSE42)
#define VENDREL_RAPID_READER(kind) "rapidjson_sse42_" kind
#define VENDREL_RAPID_REGISTER RegisterRapidjsonSse42
#elif defined(RAPIDJSON_SSE2)
#define VENDREL_RAPID_READER(kind) "rapidjson_sse2_" kind
#define VENDREL_RAPID_REGISTER RegisterRapidjsonSse2
#else
#error "the RapidJSON peer is built with RAPIDJSON_SSE2 or RAPIDJSON_SSE42"
#endif
#include <string>
#include <string_view>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include "json_cases.hpp"
#include "keep.hpp"

namespace vendrel::bench::json {

namespace {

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
    bool RawNumber(const char* digits, rapidjson::SizeType length, bool) {
        if (!found || !integer) return true;
        out.assign(digits, length);
        return false;
    }
    bool Default() { return true; }
};

constexpr unsigned kSaxFlags = rapidjson::kParseNumbersAsStringsFlag;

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
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return true; }
};

void RapidSaxLookup(benchmark::State& state, const Document& d, bool integer) {
    rapidjson::Reader reader;
    RapidLookup handler;
    handler.key = integer ? d.integerKey : d.stringKey;
    handler.integer = integer;
    for (auto _ : state) {
        handler.found = false;
        handler.out.clear();
        rapidjson::StringStream in(d.body.c_str());
        reader.Parse<kSaxFlags>(in, handler);
        vendrel::bench::Keep(handler.out);
    }
    Check(state, !handler.out.empty());
    Bytes(state, d);
}
void RapidSaxString(benchmark::State& state, const Document& d) { RapidSaxLookup(state, d, false); }
void RapidSaxInteger(benchmark::State& state, const Document& d) { RapidSaxLookup(state, d, true); }
void RapidSaxWalk(benchmark::State& state, const Document& d) {
    rapidjson::Reader reader;
    for (auto _ : state) {
        RapidWalk handler;
        rapidjson::StringStream in(d.body.c_str());
        reader.Parse<kSaxFlags>(in, handler);
        vendrel::bench::Keep(handler.bytes);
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
        vendrel::bench::Keep(out);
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
        vendrel::bench::Keep(out);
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

}  // namespace

void VENDREL_RAPID_REGISTER() {
    Register("string_after_key", VENDREL_RAPID_READER("sax"), RapidSaxString);
    Register("integer_after_key", VENDREL_RAPID_READER("sax"), RapidSaxInteger);
    Register("walk_strings", VENDREL_RAPID_READER("sax"), RapidSaxWalk);
    Register("string_after_key", VENDREL_RAPID_READER("dom"), RapidDomString);
    Register("integer_after_key", VENDREL_RAPID_READER("dom"), RapidDomInteger);
    Register("walk_strings", VENDREL_RAPID_READER("dom"), RapidDomWalk);
}

}  // namespace vendrel::bench::json

#endif  // VENDREL_BENCH_RAPIDJSON
