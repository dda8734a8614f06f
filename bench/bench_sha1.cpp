// SHA-1 of 1 MB against OpenSSL's SHA1() measured in the same run. OpenSSL takes the SHA
// extensions when the processor has them; run with OPENSSL_ia32cap=":~0x20000000" to mask
// them (bit 29 of the extended feature word) and compare with its generic code.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "documents.hpp"
#include "core/sha1.hpp"
#include "ratio_reporter.hpp"

#ifdef VENDREL_BENCH_OPENSSL
#include <openssl/sha.h>
#endif

namespace {

const std::string& Message() {
    static const std::string message = vendrel::bench::Sequence().Token(1 << 20);
    return message;
}

void Ours(benchmark::State& state) {
    const std::string& m = Message();
    vendrel::Sha1Digest c;
    for (auto _ : state) {
        vendrel::Sha1Reset(c);
        vendrel::Sha1Input(c, m.data(), m.size());
        vendrel::Sha1Result(c);
        benchmark::DoNotOptimize(c.h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.size()));
}
BENCHMARK(Ours)->Name("sha1/1MB/vendrel");

#ifdef VENDREL_BENCH_OPENSSL
void OpenSsl(benchmark::State& state) {
    const std::string& m = Message();
    unsigned char digest[SHA_DIGEST_LENGTH];
    for (auto _ : state) {
        SHA1(reinterpret_cast<const unsigned char*>(m.data()), m.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.size()));
    const char* cap = std::getenv("OPENSSL_ia32cap");
    state.SetLabel(cap ? std::string("OPENSSL_ia32cap=") + cap : "SHA extensions as the CPU has them");
}
BENCHMARK(OpenSsl)->Name("sha1/1MB/openssl");
#endif

}  // namespace

int main(int argc, char** argv) { return vendrel::bench::RunWithRatios(argc, argv); }
