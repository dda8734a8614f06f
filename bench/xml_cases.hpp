#pragma once
// The XML bench's answer, shared by our reader (bench_xml.cpp) and each peer
// (bench/peers/xml_*.cpp, each a translation unit of its own).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "documents.hpp"

namespace vendrel::bench::xml {

inline const std::string& Answer() {
    static const std::string answer = vendrel::bench::XmlChannelList();
    return answer;
}

inline void Bytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Answer().size()));
}

inline void Check(benchmark::State& state, std::size_t got) {
    if (got == 0) state.SkipWithError("nothing read");
}

}  // namespace vendrel::bench::xml
