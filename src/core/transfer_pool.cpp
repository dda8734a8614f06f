#include "core/transfer_pool.hpp"

#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace vendrel {

// The share object: DNS answers, one lock for each kind of data libcurl locks. Connections
// are not shared (libcurl does not support one connection cache used by concurrent
// threads), and neither are TLS sessions: libcurl hands a shared OpenSSL session to
// handshakes on other threads outside its lock (ThreadSanitizer reports the session's
// certificate stack freed under the lock while another thread copies it). Each handle keeps
// its own connections, TLS sessions and parsed CA store, and idle handles are reused.
struct SharedCaches {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    SharedCaches() = default;
    SharedCaches(const SharedCaches&) = delete;
    SharedCaches& operator=(const SharedCaches&) = delete;
    ~SharedCaches() {
        if (share) curl_share_cleanup(share);
    }
};

namespace {

extern "C" void LockShared(CURL*, curl_lock_data data, curl_lock_access, void* caches) {
    static_cast<SharedCaches*>(caches)->locks[static_cast<std::size_t>(data)].lock();
}

extern "C" void UnlockShared(CURL*, curl_lock_data data, void* caches) {
    static_cast<SharedCaches*>(caches)->locks[static_cast<std::size_t>(data)].unlock();
}

// Null when the share object or one of its options cannot be had: requests then go
// without it (each handle still keeps its own connections and caches).
std::shared_ptr<SharedCaches> MakeSharedCaches() {
    auto caches = std::make_shared<SharedCaches>();
    caches->share = curl_share_init();
    if (!caches->share) return nullptr;
    CURLSH* s = caches->share;
    const bool ready =
        curl_share_setopt(s, CURLSHOPT_LOCKFUNC, LockShared) == CURLSHE_OK &&
        curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, UnlockShared) == CURLSHE_OK &&
        curl_share_setopt(s, CURLSHOPT_USERDATA, caches.get()) == CURLSHE_OK &&
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    return ready ? caches : nullptr;
}

using Clock = std::chrono::steady_clock;

struct IdleHandle {
    CURL* handle;
    std::shared_ptr<SharedCaches> caches;
    Clock::time_point since;
};

// A handle goes before the share object it is attached to.
void Close(CURL* handle, std::shared_ptr<SharedCaches>& caches) {
    curl_easy_cleanup(handle);
    caches.reset();
}

std::atomic<long> gIdleSeconds{60};

// A few idle handles are enough for a host's calls; more simultaneous calls make new ones.
constexpr std::size_t kMaxIdle = 8;

// Whether generation a is later than b (the count may wrap).
bool Later(unsigned a, unsigned b) { return static_cast<int>(a - b) > 0; }

class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    // At unload: every idle connection is closed.
    ~Pool() {
        for (auto& idle : idle_) Close(idle.handle, idle.caches);
    }

    // An idle handle of this generation, or the caches a new one is to use.
    bool Take(unsigned generation, IdleHandle& out) {
        std::vector<IdleHandle> closing;
        bool found = false;
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!started_ || Later(generation, generation_)) {
                closing.swap(idle_);
                caches_.reset();
                generation_ = generation;
                started_ = true;
            }
            SweepLocked(closing);
            if (generation == generation_) {
                if (!idle_.empty()) {
                    out = std::move(idle_.back());
                    idle_.pop_back();
                    found = true;
                } else {
                    if (!caches_) caches_ = MakeSharedCaches();
                    out.handle = nullptr;
                    out.caches = caches_;
                }
            } else {
                out = IdleHandle{nullptr, nullptr, {}};  // an older request: nothing shared
            }
        } catch (const std::bad_alloc&) {
            // No memory for the share object: what was taken out to close is still closed.
            for (auto& idle : closing) Close(idle.handle, idle.caches);
            throw;
        }
        for (auto& idle : closing) Close(idle.handle, idle.caches);
        return found;
    }

    // Runs from a destructor: where there is no memory to keep the handle idle, it is closed.
    void Give(CURL* handle, std::shared_ptr<SharedCaches> caches, unsigned generation) noexcept {
        std::vector<IdleHandle> closing;
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            SweepLocked(closing);
            if (started_ && generation == generation_ && idle_.size() < kMaxIdle) {
                const IdleHandle idle{handle, caches, Clock::now()};
                idle_.push_back(idle);  // on failure the handle is still this call's own
                handle = nullptr;
            }
        } catch (const std::bad_alloc&) {
        }
        for (auto& idle : closing) Close(idle.handle, idle.caches);
        if (handle) Close(handle, caches);
    }

private:
    // Room is made first, so that a failed allocation leaves every handle where it was.
    void SweepLocked(std::vector<IdleHandle>& closing) {
        closing.reserve(closing.size() + idle_.size());
        const auto oldest = Clock::now() - std::chrono::seconds(gIdleSeconds.load());
        for (std::size_t i = 0; i < idle_.size();) {
            if (idle_[i].since <= oldest) {
                closing.push_back(std::move(idle_[i]));
                idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }

    std::mutex mutex_;
    bool started_ = false;
    unsigned generation_ = 0;
    std::shared_ptr<SharedCaches> caches_;
    std::vector<IdleHandle> idle_;  // the most recently used last
};

Pool& ThePool() {
#if defined(_WIN32)
    // Nothing is cleaned up while the DLL is unloaded (that runs under the loader lock); the
    // idle sweep closes connections instead.
    static Pool* pool = new Pool;
    return *pool;
#else
    static Pool pool;
    return pool;
#endif
}

}  // namespace

Transfer::Transfer(Transfer&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      caches_(std::move(other.caches_)),
      generation_(other.generation_),
      discard_(other.discard_) {}

// Reset before it goes idle, so that an idle handle points at nothing of the request
// that used it.
Transfer::~Transfer() {
    if (!handle_) return;
    if (discard_) {
        Close(handle_, caches_);
        return;
    }
    curl_easy_reset(handle_);
    ThePool().Give(handle_, std::move(caches_), generation_);
}

CURLSH* Transfer::share() const { return caches_ ? caches_->share : nullptr; }

Transfer TakeTransfer(unsigned generation) {
    Transfer transfer;
    IdleHandle taken{nullptr, nullptr, {}};
    if (!ThePool().Take(generation, taken)) {
        taken.handle = curl_easy_init();
        if (!taken.handle) return transfer;
    }
    transfer.handle_ = taken.handle;
    transfer.caches_ = std::move(taken.caches);
    transfer.generation_ = generation;
    return transfer;
}

void SetIdleSeconds(long seconds) { gIdleSeconds = seconds > 0 ? seconds : 60; }
long IdleSeconds() { return gIdleSeconds.load(); }

}  // namespace vendrel
