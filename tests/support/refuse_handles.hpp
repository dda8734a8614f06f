#pragma once
// Stands in for libcurl's curl_easy_init in the test program that includes this header (in
// one source file only): the library's objects are linked into the program, so their calls
// land here. While gRefuseHandles is set, no transfer handle can be had; otherwise the real
// function answers. Needs the ELF dynamic linker (RTLD_NEXT).
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>

namespace vendrel::test {
inline std::atomic<bool> gRefuseHandles{false};
}  // namespace vendrel::test

extern "C" CURL* curl_easy_init(void) {
    if (vendrel::test::gRefuseHandles) return nullptr;
    using Init = CURL* (*)(void);
    static const Init real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "curl_easy_init"));
    return real ? real() : nullptr;
}
