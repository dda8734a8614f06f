#include "core/transfer_pool.hpp"

#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "core/schannel_turn.hpp"
#include "core/thread_exit.hpp"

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
    CURL* handle = nullptr;
    std::shared_ptr<SharedCaches> caches;
    std::shared_ptr<const CarriedSettings> carried;
    Clock::time_point since{};
    HandleMemo memo{};
    std::thread::id lastUser{};  // the thread that gave it back
    unsigned epoch = 0;          // the pool's count of carried values it was lent under
};

// A handle goes before the share object it is attached to.
void Close(CURL* handle, std::shared_ptr<SharedCaches>& caches) {
    {
        SchannelTurn turn;  // closing a TLS connection is a use of Schannel too
        curl_easy_cleanup(handle);
    }
    caches.reset();
}

void Close(std::vector<IdleHandle>& closing) {
    for (auto& idle : closing) Close(idle.handle, idle.caches);
}

// A calling thread's own slot: the handle it gave back last. The thread takes and gives it
// without the pool's lock; every other use (the idle sweep, a change of the carried values,
// a thread borrowing it, the owner's end) happens under the pool's lock. Whoever turns the
// slot busy has the handle in it to itself.
struct alignas(64) Slot {
    enum : int { kEmpty, kFull, kBusy };
    std::atomic<int> state{kEmpty};
    std::atomic<Clock::rep> since{0};  // when the handle in it went idle, read without the slot
    IdleHandle held;

    bool Lock(int from) { return state.compare_exchange_strong(from, kBusy); }
};

// The calling thread's slot, made as it first gives a handle back; freed as the thread
// ends (see core/thread_exit.hpp for why it is not a thread_local object itself).
thread_local Slot* tSlot = nullptr;
thread_local bool tNoSlot = false;  // the thread could not have one: it uses the list alone

std::atomic<long> gIdleSeconds{60};

// Whether generation a is later than b (the count may wrap).
bool Later(unsigned a, unsigned b) { return static_cast<int>(a - b) > 0; }

Clock::time_point OldestKept(Clock::time_point now) { return now - std::chrono::seconds(gIdleSeconds.load()); }

class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // The handle in the caller's own slot, when it carries these values and has not been idle
    // past the window; no lock. One that may not serve is closed.
    bool TakeOwn(Slot& slot, const CarriedSettings& carried, IdleHandle& out) {
        if (!slot.Lock(Slot::kFull)) return false;
        IdleHandle held = std::move(slot.held);
        slot.state.store(Slot::kEmpty);
        if (held.epoch == epoch_.load() && *held.carried == carried && held.since > OldestKept(Clock::now())) {
            out = std::move(held);
            return true;
        }
        Close(held.handle, held.caches);
        return false;
    }

    // Into the caller's own slot when it is empty and the handle carries the values the pool
    // keeps; no lock. False leaves the handle to the caller.
    bool GiveOwn(Slot& slot, IdleHandle& idle) noexcept {
        const unsigned epoch = idle.epoch;
        if (!idle.carried || epoch != epoch_.load() || closed_.load()) return false;
        if (!slot.Lock(Slot::kEmpty)) return false;
        idle.since = Clock::now();
        slot.since.store(idle.since.time_since_epoch().count(), std::memory_order_relaxed);
        slot.held = std::move(idle);
        slot.state.store(Slot::kFull);
        // The carried values changed meanwhile: the change either finds the handle in the
        // slot and closes it, or is seen here, and the handle is taken back.
        if (epoch == epoch_.load()) return true;
        if (!slot.Lock(Slot::kFull)) return true;
        idle = std::move(slot.held);
        slot.state.store(Slot::kEmpty);
        return false;
    }

    // An idle handle carrying these values (the caller's own slot first, then the list, then
    // another thread's slot), or the caches a new one is to use (none for a request that
    // read values older than the pool's).
    bool Take(unsigned generation, const CarriedSettings& carried, IdleHandle& out, Slot* mine) {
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
                if ((mine && TakeFromSlotLocked(*mine, out, closing)) || TakeIdleLocked(out) ||
                    BorrowLocked(mine, out, closing)) {
                    found = true;
                } else {
                    if (!caches_) caches_ = MakeSharedCaches();
                    out = IdleHandle{nullptr, caches_, carried_};
                }
                out.epoch = epoch_.load();
            } else {
                out = IdleHandle{};  // older values: nothing shared
            }
        } catch (const std::bad_alloc&) {
            // No memory for the share object: what was taken out to close is still closed.
            Close(closing);
            throw;
        }
        Close(closing);
        return found;
    }

    // Runs from a destructor: where there is no memory to keep the handle idle, it is closed.
    void Give(IdleHandle idle) noexcept {
        std::vector<IdleHandle> closing;
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            // Read under the lock, so that the list stays in the order of its times.
            const Clock::time_point now = Clock::now();
            SweepLocked(closing, now);
            if (idle.carried && idle.carried == carried_ && !closed_.load() && idle_.size() < kMaxIdleHandles) {
                // Room first: on failure the handle is still this call's own. Then the shared
                // pointers move into the list, so that no call touches the counts every thread
                // shares.
                if (idle_.size() == idle_.capacity()) idle_.reserve(kMaxIdleHandles);
                idle.since = now;
                idle.lastUser = std::this_thread::get_id();
                idle_.push_back(std::move(idle));
                idle.handle = nullptr;
            }
        } catch (const std::bad_alloc&) {
        }
        Close(closing);
        if (idle.handle) Close(idle.handle, idle.caches);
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
        Close(closing);
    }

    bool Register(Slot* slot) noexcept {
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_.load()) return false;
            slots_.push_back(slot);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // The slot of a thread that ends (or could not ask for its end): its handle goes to the
    // list, in the order of its time (one idle too long is swept by the next call), or is
    // closed. Nothing is swept here: a thread's end does as little as it can. Once the
    // pool is closed at the end of the process the handle is left as it is.
    void Retire(Slot* slot) noexcept {
        IdleHandle held;
        bool keep = false;
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = slots_.begin(); it != slots_.end(); ++it) {
                if (*it == slot) {
                    slots_.erase(it);
                    break;
                }
            }
            // Nothing else reaches the slot now: its owner is gone, the others use the lock.
            if (slot->state.load() == Slot::kFull) held = std::move(slot->held);
            keep = closed_.load();
            if (held.handle && !keep && held.epoch == epoch_.load() && idle_.size() < kMaxIdleHandles) {
                if (idle_.size() == idle_.capacity()) idle_.reserve(kMaxIdleHandles);
                auto at = idle_.end();
                while (at != idle_.begin() && (at - 1)->since > held.since) --at;
                idle_.insert(at, std::move(held));
                keep = true;
            }
        } catch (const std::bad_alloc&) {
        }
        delete slot;
        if (held.handle && !keep) Close(held.handle, held.caches);
    }

    // At unload and at the end of the process: every idle connection is closed, and no
    // handle is kept from then on.
    void CloseAtUnload() noexcept {
        std::vector<IdleHandle> closing;
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
            CloseAllLocked(closing);
        } catch (const std::bad_alloc&) {
        }
        Close(closing);
    }

private:
    // The handle this thread gave back last, else the one that went idle last. A thread
    // that keeps calling keeps its handle: the blocks libcurl and OpenSSL allocate for its
    // connection are freed into the arena of the thread that allocated them, instead of
    // moving from thread to thread (which costs each free a trip to another arena's lock and
    // leaves arenas to consolidate). The list stays in the order the handles went idle.
    bool TakeIdleLocked(IdleHandle& out) {
        if (idle_.empty()) return false;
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
        return true;
    }

    // The handle in a slot, when it still carries the values the pool keeps (the sweep has
    // closed those idle too long); one that does not is closed. Room is made first, so that a
    // failed allocation leaves the slot as it was.
    bool TakeFromSlotLocked(Slot& slot, IdleHandle& out, std::vector<IdleHandle>& closing) {
        if (slot.state.load() != Slot::kFull) return false;
        closing.reserve(closing.size() + 1);
        if (!slot.Lock(Slot::kFull)) return false;
        IdleHandle held = std::move(slot.held);
        slot.state.store(Slot::kEmpty);
        if (held.epoch != epoch_.load()) {
            closing.push_back(std::move(held));
            return false;
        }
        out = std::move(held);
        return true;
    }

    // With the list empty, another thread's idle handle rather than a new connection, so that
    // a burst makes no more handles than there are callers.
    bool BorrowLocked(const Slot* mine, IdleHandle& out, std::vector<IdleHandle>& closing) {
        for (Slot* slot : slots_) {
            if (slot != mine && TakeFromSlotLocked(*slot, out, closing)) return true;
        }
        return false;
    }

    // Every idle handle and the caches they share go (the caller closes them outside the
    // lock); nothing throws once room is made. The count moves first, so that a thread giving
    // into its slot at the same time either is found here or sees the count and takes its
    // handle back.
    void CloseAllLocked(std::vector<IdleHandle>& closing) {
        closing.reserve(closing.size() + idle_.size() + slots_.size());
        epoch_.fetch_add(1);
        for (auto& idle : idle_) closing.push_back(std::move(idle));
        idle_.clear();
        for (Slot* slot : slots_) {
            if (!slot->Lock(Slot::kFull)) continue;
            closing.push_back(std::move(slot->held));
            slot->state.store(Slot::kEmpty);
        }
        caches_.reset();
    }

    // The list is in the order the handles went idle, so those past the idle window are at
    // its front; a slot's handle goes when its own time is past. Room is made first, so that
    // a failed allocation leaves every handle where it was.
    void SweepLocked(std::vector<IdleHandle>& closing, Clock::time_point now) {
        const auto oldest = OldestKept(now);
        std::size_t old = 0;
        while (old < idle_.size() && idle_[old].since <= oldest) ++old;
        if (old > 0) {
            closing.reserve(closing.size() + old);
            for (std::size_t i = 0; i < old; ++i) closing.push_back(std::move(idle_[i]));
            idle_.erase(idle_.begin(), idle_.begin() + static_cast<std::ptrdiff_t>(old));
        }
        for (Slot* slot : slots_) {
            if (slot->state.load() != Slot::kFull ||
                slot->since.load(std::memory_order_relaxed) > oldest.time_since_epoch().count()) {
                continue;
            }
            closing.reserve(closing.size() + 1);
            if (!slot->Lock(Slot::kFull)) continue;
            if (slot->held.since <= oldest) {
                closing.push_back(std::move(slot->held));
                slot->state.store(Slot::kEmpty);
            } else {
                slot->state.store(Slot::kFull);
            }
        }
    }

    std::mutex mutex_;
    bool started_ = false;
    unsigned generation_ = 0;
    std::shared_ptr<const CarriedSettings> carried_;  // what every pooled handle carries
    std::shared_ptr<SharedCaches> caches_;
    std::vector<IdleHandle> idle_;  // the most recently used last
    std::vector<Slot*> slots_;      // of the threads that gave a handle back and still run
    // Read by every call without the lock: a line of their own, away from the lock's.
    alignas(64) std::atomic<unsigned> epoch_{0};  // moves when the carried values change
    std::atomic<bool> closed_{false};
};

// Never destroyed, so that a thread ending at any time (even after the process's static
// objects are gone) gives its slot back to memory that is still there. On Windows nothing is
// cleaned up while the DLL is unloaded (that runs under the loader lock): the idle sweep
// closes connections instead. Elsewhere the connections are closed at unload and at exit.
Pool& ThePool() {
    static Pool* pool = new Pool;
#if !defined(_WIN32)
    struct Closer {
        ~Closer() { pool->CloseAtUnload(); }
    };
    static Closer closer;
#endif
    return *pool;
}

// At a thread's end. On Windows an unload releases every thread's values under the loader
// lock: the slot and its handle are then left (the pool is never cleaned up there).
void RetireSlot(void* slot) {
    if (thread_exit::Unloading()) return;
    ThePool().Retire(static_cast<Slot*>(slot));
}

// Null when the thread cannot have a slot (no memory, or no way to give it back at its
// end): it then uses the list alone.
Slot* ThisThreadsSlot(Pool& pool) noexcept {
    if (tSlot || tNoSlot) return tSlot;
    tNoSlot = true;
    auto* slot = new (std::nothrow) Slot;
    if (!slot) return nullptr;
    if (!pool.Register(slot)) {
        delete slot;
        return nullptr;
    }
    if (!thread_exit::ReleaseAtExit(slot, RetireSlot)) {
        pool.Retire(slot);
        return nullptr;
    }
    tNoSlot = false;
    tSlot = slot;
    return slot;
}

}  // namespace

Transfer::Transfer(Transfer&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      epoch_(other.epoch_),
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
    IdleHandle idle{handle_, std::move(caches_), std::move(carried_), {}, memo_, {}, epoch_};
    Pool& pool = ThePool();
    Slot* slot = ThisThreadsSlot(pool);
    if (slot && pool.GiveOwn(*slot, idle)) return;
    pool.Give(std::move(idle));
}

CURLSH* Transfer::share() const { return caches_ ? caches_->share : nullptr; }

Transfer TakeTransfer(unsigned generation, const CarriedSettings& carried) {
    Transfer transfer;
    Pool& pool = ThePool();
    IdleHandle taken;
    const bool found = (tSlot && pool.TakeOwn(*tSlot, carried, taken)) || pool.Take(generation, carried, taken, tSlot);
    if (!found) {
        taken.handle = curl_easy_init();
        if (!taken.handle) return transfer;
        transfer.fresh_ = true;
    }
    transfer.handle_ = taken.handle;
    transfer.epoch_ = taken.epoch;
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
