#include "core/thread_exit.hpp"

#include <atomic>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace vendrel::thread_exit {
namespace {

// A thread's values to release, on the heap: the key holds it, and the thread reaches it
// through a trivially destructible pointer.
struct Releases {
    int count = 0;
    void* values[kMaxReleases] = {};
    Release releases[kMaxReleases] = {};
};

thread_local Releases* tReleases = nullptr;

std::atomic<bool> gUnloading{false};

// Reads nothing of the thread's TLS, which may already be gone.
void ReleaseAll(void* list) {
    if (!list) return;
    auto* releases = static_cast<Releases*>(list);
    for (int i = releases->count; i-- > 0;) releases->releases[i](releases->values[i]);
    delete releases;
}

#if defined(_WIN32)
void NTAPI ReleaseSlot(void* list) { ReleaseAll(list); }
#else
extern "C" void ReleaseSlot(void* list) { ReleaseAll(list); }
#endif

// The key outlives every use but the unloading of the library: its destructor gives the key
// back, so that no thread ending after an unload calls into code that is gone (on Windows,
// giving back the slot releases every thread's values there and then).
class Key {
public:
    Key() {
#if defined(_WIN32)
        slot_ = FlsAlloc(ReleaseSlot);
        ready_ = slot_ != FLS_OUT_OF_INDEXES;
#else
        ready_ = pthread_key_create(&key_, ReleaseSlot) == 0;
#endif
    }
    ~Key() {
        gUnloading = true;
        if (!ready_) return;
        ready_ = false;
#if defined(_WIN32)
        FlsFree(slot_);
#else
        pthread_key_delete(key_);
#endif
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    bool Set(void* value) {
        if (!ready_) return false;
#if defined(_WIN32)
        return FlsSetValue(slot_, value) != 0;
#else
        return pthread_setspecific(key_, value) == 0;
#endif
    }

private:
    std::atomic<bool> ready_{false};
#if defined(_WIN32)
    DWORD slot_ = FLS_OUT_OF_INDEXES;
#else
    pthread_key_t key_{};
#endif
};

}  // namespace

bool ReleaseAtExit(void* value, Release release) {
    static Key key;
    Releases* releases = tReleases;
    if (!releases) {
        releases = new (std::nothrow) Releases;
        if (!releases) return false;
        if (!key.Set(releases)) {
            delete releases;
            return false;
        }
        tReleases = releases;
    }
    if (releases->count == kMaxReleases || gUnloading.load()) return false;
    releases->values[releases->count] = value;
    releases->releases[releases->count] = release;
    ++releases->count;
    return true;
}

bool Unloading() { return gUnloading.load(); }

}  // namespace vendrel::thread_exit
