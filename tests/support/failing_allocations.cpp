#include "support/failing_allocations.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// The allocator under the seam: the C library's (or a sanitizer's) through --wrap.
extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __real_calloc(std::size_t count, std::size_t size);
extern "C" void* __real_realloc(void* block, std::size_t size);
extern "C" char* __real_strdup(const char* text);

namespace vendrel::test::allocations {
namespace {

// Plain data, so that reading it from inside an allocator needs no initialisation.
struct Sweep {
    bool armed;
    bool failed;
    long failAt;
    long count;
};
thread_local Sweep tSweep{};

// True when this allocation is the one to fail.
bool Fails() {
    Sweep& s = tSweep;
    if (!s.armed) return false;
    if (++s.count != s.failAt) return false;
    s.failed = true;
    return true;
}

}  // namespace

void Arm(long failAt) { tSweep = Sweep{true, false, failAt, 0}; }

void Pause() { tSweep.armed = false; }
void Resume() { tSweep.armed = true; }

long Disarm() {
    tSweep.armed = false;
    return tSweep.count;
}

bool Failed() { return tSweep.failed; }

namespace {

extern "C" void* CurlMalloc(std::size_t size) { return Fails() ? nullptr : __real_malloc(size); }
extern "C" void CurlFree(void* block) { std::free(block); }
extern "C" void* CurlRealloc(void* block, std::size_t size) {
    return Fails() ? nullptr : __real_realloc(block, size);
}
extern "C" char* CurlStrdup(const char* text) { return Fails() ? nullptr : __real_strdup(text); }
extern "C" void* CurlCalloc(std::size_t count, std::size_t size) {
    return Fails() ? nullptr : __real_calloc(count, size);
}

}  // namespace

bool InstallCurlAllocators() {
    return curl_global_init_mem(CURL_GLOBAL_DEFAULT, CurlMalloc, CurlFree, CurlRealloc, CurlStrdup,
                                CurlCalloc) == CURLE_OK;
}

}  // namespace vendrel::test::allocations

using vendrel::test::allocations::Fails;

// The library's malloc and its kin, as its objects call them.
extern "C" void* __wrap_malloc(std::size_t size) { return Fails() ? nullptr : __real_malloc(size); }
extern "C" void* __wrap_calloc(std::size_t count, std::size_t size) {
    return Fails() ? nullptr : __real_calloc(count, size);
}
extern "C" void* __wrap_realloc(void* block, std::size_t size) {
    return Fails() ? nullptr : __real_realloc(block, size);
}
extern "C" char* __wrap_strdup(const char* text) { return Fails() ? nullptr : __real_strdup(text); }

// operator new and delete for the whole program, on the same allocator.
namespace {

void* New(std::size_t size) {
    if (Fails()) throw std::bad_alloc();
    void* block = __real_malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void* NewNoThrow(std::size_t size) noexcept {
    if (Fails()) return nullptr;
    return __real_malloc(size ? size : 1);
}

void* NewAligned(std::size_t size, std::align_val_t alignment) {
    if (Fails()) throw std::bad_alloc();
    void* block = nullptr;
    const std::size_t a = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    if (posix_memalign(&block, a, size ? size : 1) != 0) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return New(size); }
void* operator new[](std::size_t size) { return New(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewNoThrow(size); }
void* operator new(std::size_t size, std::align_val_t a) { return NewAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return NewAligned(size, a); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
