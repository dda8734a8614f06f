// The OpenSSL peer of the SHA-1 bench, in a translation unit of its own.
// Built only where the peer is installed.
#ifdef VENDREL_BENCH_OPENSSL
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sha1_cases.hpp"
#include "keep.hpp"

namespace vendrel::bench::sha1 {

namespace {

void OpenSsl(benchmark::State& state) {
    const std::string& m = Message();
    unsigned char digest[SHA_DIGEST_LENGTH];
    for (auto _ : state) {
        SHA1(reinterpret_cast<const unsigned char*>(m.data()), m.size(), digest);
        vendrel::bench::Keep(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.size()));
    const char* cap = std::getenv("OPENSSL_ia32cap");
    state.SetLabel(cap ? std::string("OPENSSL_ia32cap=") + cap : "SHA extensions as the CPU has them");
}
BENCHMARK(OpenSsl)->Name("sha1/1MB/openssl");

}  // namespace

}  // namespace vendrel::bench::sha1
#endif  // VENDREL_BENCH_OPENSSL
