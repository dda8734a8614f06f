#include "core/thread_exit.hpp"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace vendrel::thread_exit {
namespace {

std::atomic<Release> gRelease{nullptr};

#if defined(_WIN32)
void NTAPI ReleaseSlot(void* value) {
    if (value) gRelease.load()(value);
}
#else
extern "C" void ReleaseSlot(void* value) {
    if (value) gRelease.load()(value);
}
#endif

// The key outlives every use but the unloading of the library: its destructor gives the key
// back, so that no thread ending after an unload calls into code that is gone (on Windows,
// giving back the slot releases every thread's value there and then).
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
    Release expected = nullptr;
    if (!gRelease.compare_exchange_strong(expected, release) && expected != release) return false;
    static Key key;
    return key.Set(value);
}

}  // namespace vendrel::thread_exit
