// The pugixml peer of the XML bench, in a translation unit of its own.
// Built only where the peer is installed.
#ifdef VENDREL_BENCH_PUGIXML
#include <cstring>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "xml_cases.hpp"
#include "keep.hpp"

namespace vendrel::bench::xml {

namespace {

void Pugixml(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(Answer().data(), Answer().size());
        bytes = 0;
        for (pugi::xml_node channel : doc.child("xml").child("results").children("channel")) {
            bytes += std::strlen(channel.attribute("id").value());
            bytes += std::strlen(channel.child("title").child_value());
        }
        vendrel::bench::Keep(bytes);
    }
    Check(state, bytes);
    Bytes(state);
}
BENCHMARK(Pugixml)->Name("xml/channel_list_1MB/pugixml");

}  // namespace

}  // namespace vendrel::bench::xml
#endif  // VENDREL_BENCH_PUGIXML
