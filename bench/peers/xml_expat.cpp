// The expat peer of the XML bench, in a translation unit of its own.
// Built only where the peer is installed.
#ifdef VENDREL_BENCH_EXPAT
#include <cstring>
#include <string>
#include <string_view>

#include <expat.h>

#include "xml_cases.hpp"
#include "keep.hpp"

namespace vendrel::bench::xml {

namespace {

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
        vendrel::bench::Keep(bytes);
    }
    Check(state, bytes);
    Bytes(state);
}
BENCHMARK(Expat)->Name("xml/channel_list_1MB/expat");

}  // namespace

}  // namespace vendrel::bench::xml
#endif  // VENDREL_BENCH_EXPAT
