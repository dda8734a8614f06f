// The XML reader against pugixml, tinyxml2 and expat on a 1 MB channel list. Every reader
// parses the answer from the caller's bytes (each makes its own copy) and then reads each
// channel's id attribute and title text. Each peer lives in a
// translation unit of its own (bench/peers/xml_*.cpp).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "parse/xml_reader.hpp"
#include "ratio_reporter.hpp"
#include "xml_cases.hpp"
#include "keep.hpp"

namespace vendrel::bench::xml {

namespace {

void Ours(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        vendrel::XmlAnswer answer(Answer());
        bytes = 0;
        const vendrel::XmlElement* results = vendrel::XmlChild(answer.document(), "results");
        for (const vendrel::XmlElement* channel = vendrel::XmlChild(results, "channel"); channel;
             channel = channel->next) {
            bytes += std::strlen(vendrel::XmlAttribute(channel, "id"));
            bytes += std::strlen(vendrel::XmlChild(channel, "title")->text);
        }
        vendrel::bench::Keep(bytes);
    }
    Check(state, bytes);
    Bytes(state);
}
BENCHMARK(Ours)->Name("xml/channel_list_1MB/vendrel");

}  // namespace

}  // namespace vendrel::bench::xml

int main(int argc, char** argv) { return vendrel::bench::RunWithRatios(argc, argv); }
