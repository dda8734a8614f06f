// SHA-1 of 1 MB against OpenSSL's SHA1() measured in the same run. OpenSSL takes the SHA
// extensions when the processor has them; run with OPENSSL_ia32cap=":~0x20000000" to mask
// them (bit 29 of the extended feature word) and compare with its generic code. The peer lives
// in a translation unit of its own (bench/peers/sha1_openssl.cpp).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/sha1.hpp"
#include "ratio_reporter.hpp"
#include "sha1_cases.hpp"
#include "keep.hpp"

namespace vendrel::bench::sha1 {

namespace {

void Ours(benchmark::State& state) {
    const std::string& m = Message();
    vendrel::Sha1Digest c;
    for (auto _ : state) {
        vendrel::Sha1Reset(c);
        vendrel::Sha1Input(c, m.data(), m.size());
        vendrel::Sha1Result(c);
        vendrel::bench::Keep(c.h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.size()));
}
BENCHMARK(Ours)->Name("sha1/1MB/vendrel");

}  // namespace

}  // namespace vendrel::bench::sha1

int main(int argc, char** argv) { return vendrel::bench::RunWithRatios(argc, argv); }
