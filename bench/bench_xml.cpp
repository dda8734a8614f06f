// The XML reader against pugixml, tinyxml2 and expat on a 1 MB channel list. Every reader
// parses the answer from the caller's bytes (each makes its own copy) and then reads each
// channel's id attribute and title text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>

#include "documents.hpp"
#include "parse/xml_reader.hpp"
#include "ratio_reporter.hpp"

#ifdef VENDREL_BENCH_PUGIXML
#include <pugixml.hpp>
#endif
#ifdef VENDREL_BENCH_TINYXML2
#include <tinyxml2.h>
#endif
#ifdef VENDREL_BENCH_EXPAT
#include <expat.h>
#endif

namespace {

const std::string& Answer() {
    static const std::string answer = vendrel::bench::XmlChannelList();
    return answer;
}

void Bytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Answer().size()));
}

void Check(benchmark::State& state, std::size_t got) {
    if (got == 0) state.SkipWithError("nothing read");
}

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
        benchmark::DoNotOptimize(bytes);
    }
    Check(state, bytes);
    Bytes(state);
}
BENCHMARK(Ours)->Name("xml/channel_list_1MB/vendrel");

#ifdef VENDREL_BENCH_PUGIXML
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
        benchmark::DoNotOptimize(bytes);
    }
    Check(state, bytes);
    Bytes(state);
}
BENCHMARK(Pugixml)->Name("xml/channel_list_1MB/pugixml");
#endif

#ifdef VENDREL_BENCH_TINYXML2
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
        benchmark::DoNotOptimize(bytes);
    }
    Check(state, bytes);
    Bytes(state);
}
BENCHMARK(Tinyxml2)->Name("xml/channel_list_1MB/tinyxml2");
#endif

#ifdef VENDREL_BENCH_EXPAT
// Expat reads events: the same values are gathered by a handler.
struct ExpatJob {
    std::size_t bytes = 0;
    int depth = 0;
    bool inTitle = false;
};
void Expat(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        ExpatJob job;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &job);
        XML_SetElementHandler(
            parser,
            [](void* data, const XML_Char* name, const XML_Char** attributes) {
                auto* j = static_cast<ExpatJob*>(data);
                ++j->depth;
                if (j->depth == 3 && std::strcmp(name, "channel") == 0) {
                    for (int i = 0; attributes[i]; i += 2)
                        if (std::strcmp(attributes[i], "id") == 0) {
                            j->bytes += std::strlen(attributes[i + 1]);
                            break;
                        }
                }
                j->inTitle = j->depth == 4 && std::strcmp(name, "title") == 0;
            },
            [](void* data, const XML_Char*) {
                auto* j = static_cast<ExpatJob*>(data);
                --j->depth;
                j->inTitle = false;
            });
        XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char*, int length) {
            auto* j = static_cast<ExpatJob*>(data);
            if (j->inTitle) j->bytes += static_cast<std::size_t>(length);
        });
        XML_Parse(parser, Answer().data(), static_cast<int>(Answer().size()), 1);
        XML_ParserFree(parser);
        bytes = job.bytes;
        benchmark::DoNotOptimize(bytes);
    }
    Check(state, bytes);
    Bytes(state);
}
BENCHMARK(Expat)->Name("xml/channel_list_1MB/expat");
#endif

}  // namespace

int main(int argc, char** argv) { return vendrel::bench::RunWithRatios(argc, argv); }
