#include "core/transfer_pool.hpp"

#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "core/schannel_turn.hpp"

namespace vendrel {

// The share object: DNS answers, one lock for each kind of data libcurl locks. Connections
// are not shared (libcurl does not support one connection cache used by concurrent
// threads), and neither are TLS sessions: libcurl hands a shared OpenSSL session to
// handshakes on other threads outside its lock (ThreadSanitizer reports the session's
// certificate stack freed under the lock while another thread copies it). Each handle keeps
// its own connections and TLS sessions (the CA store is the process's, core/ca_store), and
// idle handles are reused.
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
    std::shared_ptr<const CarriedSettings> carried;
    Clock::time_point since;
    HandleMemo memo;
    std::thread::id lastUser{};  // the thread that gave it back
};

// A handle goes before the share object it is attached to.
void Close(CURL* handle, std::shared_ptr<SharedCaches>& caches) {
    {
        SchannelTurn turn;  // closing a TLS connection is a use of Schannel too
        curl_easy_cleanup(handle);
    }
    caches.reset();
}

std::atomic<long> gIdleSeconds{60};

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

    // An idle handle carrying these values, or the caches a new one is to use (none for a
    // request that read values older than the pool's).
    bool Take(unsigned generation, const CarriedSettings& carried, IdleHandle& out) {
        std::vector<IdleHandle> closing;
        bool found = false;
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!started_ || Later(generation, generation_)) {
                if (!carried_ || *carried_ != carried) {
                    auto next = std::make_shared<const CarriedSettings>(carried);
                    CloseAllLocked(closing);
                    carried_ = std::move(next);
                }
                generation_ = generation;
                started_ = true;
            }
            SweepLocked(closing, Clock::now());
            if (*carried_ == carried) {
                if (!idle_.empty()) {
                    TakeIdleLocked(out);
                    found = true;
                } else {
                    if (!caches_) caches_ = MakeSharedCaches();
                    out = IdleHandle{nullptr, caches_, carried_, {}, {}};
                }
            } else {
                out = IdleHandle{nullptr, nullptr, nullptr, {}, {}};  // older values: nothing shared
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
    void Give(CURL* handle, std::shared_ptr<SharedCaches> caches,
              std::shared_ptr<const CarriedSettings> carried, HandleMemo memo) noexcept {
        std::vector<IdleHandle> closing;
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            // Read under the lock, so that the list stays in the order of its times.
            const Clock::time_point now = Clock::now();
            SweepLocked(closing, now);
            if (carried && carried == carried_ && idle_.size() < kMaxIdleHandles) {
                // Room first: on failure the handle is still this call's own. Then the shared
                // pointers move into the list, so that no call touches the counts every thread
                // shares.
                if (idle_.size() == idle_.capacity()) idle_.reserve(kMaxIdleHandles);
                idle_.push_back(IdleHandle{handle, std::move(caches), std::move(carried), now, memo,
                                           std::this_thread::get_id()});
                handle = nullptr;
            }
        } catch (const std::bad_alloc&) {
        }
        for (auto& idle : closing) Close(idle.handle, idle.caches);
        if (handle) Close(handle, caches);
    }

    // The settings as they are now: handles carrying other values are closed.
    void Follow(const SettingsSnapshot& settings) noexcept {
        std::vector<IdleHandle> closing;
        try {
            CarriedSettings now = CarriedBy(settings);
            std::lock_guard<std::mutex> lock(mutex_);
            if (!started_ || !carried_ || *carried_ == now) return;
            auto next = std::make_shared<const CarriedSettings>(std::move(now));
            CloseAllLocked(closing);
            carried_ = std::move(next);
            generation_ = settings.Generation();
        } catch (const std::bad_alloc&) {
            // The next request that reads the new values closes them instead.
        }
        for (auto& idle : closing) Close(idle.handle, idle.caches);
    }

private:
    // The handle this thread gave back last, else the one that went idle last. A thread
    // that keeps calling keeps its handle: the blocks libcurl and OpenSSL allocate for its
    // connection are freed into the arena of the thread that allocated them, instead of
    // moving from thread to thread (which costs each free a trip to another arena's lock and
    // leaves arenas to consolidate). The list stays in the order the handles went idle.
    void TakeIdleLocked(IdleHandle& out) {
        const std::thread::id me = std::this_thread::get_id();
        std::size_t chosen = idle_.size() - 1;
        for (std::size_t i = idle_.size(); i-- > 0;) {
            if (idle_[i].lastUser == me) {
                chosen = i;
                break;
            }
        }
        out = std::move(idle_[chosen]);
        idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(chosen));
    }

    // Every idle handle and the caches they share go (the caller closes them outside the
    // lock); nothing throws once room is made.
    void CloseAllLocked(std::vector<IdleHandle>& closing) {
        closing.reserve(closing.size() + idle_.size());
        for (auto& idle : idle_) closing.push_back(std::move(idle));
        idle_.clear();
        caches_.reset();
    }

    // The idle list is in the order the handles went idle, so those past the idle window
    // are at its front. Room is made first, so that a failed allocation leaves every handle
    // where it was.
    void SweepLocked(std::vector<IdleHandle>& closing, Clock::time_point now) {
        const auto oldest = now - std::chrono::seconds(gIdleSeconds.load());
        std::size_t old = 0;
        while (old < idle_.size() && idle_[old].since <= oldest) ++old;
        if (old == 0) return;
        closing.reserve(closing.size() + old);
        for (std::size_t i = 0; i < old; ++i) closing.push_back(std::move(idle_[i]));
        idle_.erase(idle_.begin(), idle_.begin() + static_cast<std::ptrdiff_t>(old));
    }

    std::mutex mutex_;
    bool started_ = false;
    unsigned generation_ = 0;
    std::shared_ptr<const CarriedSettings> carried_;  // what every pooled handle carries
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
      carried_(std::move(other.carried_)),
      fresh_(other.fresh_),
      memo_(other.memo_),
      discard_(other.discard_) {}

// The exchange has cleared the request's own options, so that an idle handle points at
// nothing of the request that used it.
Transfer::~Transfer() {
    if (!handle_) return;
    if (discard_) {
        Close(handle_, caches_);
        return;
    }
    ThePool().Give(handle_, std::move(caches_), std::move(carried_), memo_);
}

CURLSH* Transfer::share() const { return caches_ ? caches_->share : nullptr; }

Transfer TakeTransfer(unsigned generation, const CarriedSettings& carried) {
    Transfer transfer;
    IdleHandle taken{nullptr, nullptr, nullptr, {}, {}};
    if (!ThePool().Take(generation, carried, taken)) {
        taken.handle = curl_easy_init();
        if (!taken.handle) return transfer;
        transfer.fresh_ = true;
    }
    transfer.handle_ = taken.handle;
    transfer.caches_ = std::move(taken.caches);
    transfer.carried_ = std::move(taken.carried);
    transfer.memo_ = taken.memo;
    return transfer;
}

CarriedSettings CarriedBy(const SettingsSnapshot& settings) {
    return CarriedSettings{std::string(settings.Proxy()), std::string(settings.Get(Setting::CaBundle)),
                           std::string(settings.Get(Setting::TlsRevocation))};
}

void CloseHandlesOfChangedSettings() { ThePool().Follow(LatestSettings()); }

void SetIdleSeconds(long seconds) { gIdleSeconds = seconds > 0 ? seconds : 60; }
long IdleSeconds() { return gIdleSeconds.load(); }

}  // namespace vendrel
