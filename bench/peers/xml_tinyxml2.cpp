// The tinyxml2 peer of the XML bench, in a translation unit of its own.
// Built only where the peer is installed.
#ifdef VENDREL_BENCH_TINYXML2
#include <cstring>
#include <string>
#include <string_view>

#include <tinyxml2.h>

#include "xml_cases.hpp"
#include "keep.hpp"

namespace vendrel::bench::xml {

namespace {

void Tinyxml2(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        tinyxml2::XMLDocument doc;
        doc.Parse(Answer().data(), Answer().size());
        bytes = 0;
        const tinyxml2::XMLElement* results = doc.FirstChildElement("xml")->FirstChildElement("results");
        for (const tinyxml2::XMLElement* channel = results->FirstChildElement("channel"); channel;
             channel = channel->NextSiblingElement("channel")) {
            bytes += std::strlen(channel->Attribute("id"));
            const char* title = channel->FirstChildElement("title")->GetText();
            bytes += title ? std::strlen(title) : 0;
        }
        vendrel::bench::Keep(bytes);
    }
    Check(state, bytes);
    Bytes(state);
}
BENCHMARK(Tinyxml2)->Name("xml/channel_list_1MB/tinyxml2");

}  // namespace

}  // namespace vendrel::bench::xml
#endif  // VENDREL_BENCH_TINYXML2
