// The RapidJSON peer of the JSON bench, in a translation unit of its own.
// Built only where the peer is installed.
#ifdef VENDREL_BENCH_RAPIDJSON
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
        vendrel::bench::Keep(out);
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

void RegisterRapidjson() {
    Register("string_after_key", "rapidjson_sax", RapidSaxString);
    Register("integer_after_key", "rapidjson_sax", RapidSaxInteger);
    Register("walk_strings", "rapidjson_sax", RapidSaxWalk);
    Register("string_after_key", "rapidjson_dom", RapidDomString);
    Register("integer_after_key", "rapidjson_dom", RapidDomInteger);
    Register("walk_strings", "rapidjson_dom", RapidDomWalk);
}

}  // namespace vendrel::bench::json

#endif  // VENDREL_BENCH_RAPIDJSON
