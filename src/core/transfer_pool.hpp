#pragma once
// Transfer handles kept between requests, so that calls on any thread reuse open
// connections and TLS sessions, and share one cache of DNS answers. A handle carries the
// settings its connections were made with (the proxy, the CA setting, the revocation
// rule): once one of those changes, the handles carrying the old values are closed at once
// and never used again. A change of any other setting leaves every connection open.
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/settings.hpp"

namespace vendrel {

struct SharedCaches;

// What the exchange last set on a handle of the options that differ only by recipe, so that
// it sets them again only when they change.
struct HandleMemo {
    long timeout = -1;
    bool userAgent = false;
};

// The settings a handle and its connections carry; a request takes only a handle that
// carries the values it read.
struct CarriedSettings {
    std::string proxy;  // the proxy text as the host set it, its credentials too
    std::string caBundle;
    std::string tlsRevocation;

    bool operator==(const CarriedSettings& other) const {
        return proxy == other.proxy && caBundle == other.caBundle && tlsRevocation == other.tlsRevocation;
    }
    bool operator!=(const CarriedSettings& other) const { return !(*this == other); }
};

// The carried values of one snapshot of the settings.
CarriedSettings CarriedBy(const SettingsSnapshot& settings);

// One handle lent to a request. It goes back to the pool when the Transfer goes; the pool
// keeps it only while its generation is current.
class Transfer {
public:
    Transfer() = default;
    Transfer(Transfer&& other) noexcept;
    Transfer& operator=(Transfer&&) = delete;
    Transfer(const Transfer&) = delete;
    ~Transfer();

    explicit operator bool() const { return handle_ != nullptr; }
    CURL* handle() const { return handle_; }
    // The shared DNS cache, or null when none could be made.
    CURLSH* share() const;
    // Whether the handle is new from curl_easy_init: its per-handle options are not set yet.
    bool fresh() const { return fresh_; }
    HandleMemo& memo() const { return memo_; }
    // The handle is closed when the Transfer goes, not kept: after a request that failed,
    // libcurl may leave it unusable (a failed allocation can leave the next TLS handshake
    // on it failing, even after curl_easy_reset).
    void Discard() const { discard_ = true; }

private:
    friend Transfer TakeTransfer(unsigned generation, const CarriedSettings& carried);
    CURL* handle_ = nullptr;
    unsigned epoch_ = 0;  // the pool's count of carried values the handle was lent under
    std::shared_ptr<SharedCaches> caches_;
    std::shared_ptr<const CarriedSettings> carried_;
    bool fresh_ = false;
    mutable HandleMemo memo_;
    mutable bool discard_ = false;
};

// A handle for a request that read `carried` from the settings of this generation (the
// count orders the requests' reads): an idle one carrying the same values (its per-request
// options cleared by the exchange before it went idle, the others as it set them), else a
// new one from curl_easy_init. Empty when libcurl gives none.
Transfer TakeTransfer(unsigned generation, const CarriedSettings& carried);

// Closes at once the idle handles that carry other values than the settings now hold
// (their sockets would otherwise wait for the next request). The setters call it.
void CloseHandlesOfChangedSettings();

// The most idle handles kept in the shared list: as many as were in use at once, up to this
// bound; each holds its connection (about 120 KiB with TLS; the CA store is shared), so at
// most about 8 MiB. Each calling thread keeps besides the one it gave back last, in a slot
// of its own that every thread can still reach; the slot goes to the list as the thread ends.
inline constexpr std::size_t kMaxIdleHandles = 64;

// How long a handle and its connections may sit idle before they are closed (60 s), also
// the oldest idle connection libcurl may reuse. Tests shorten it.
void SetIdleSeconds(long seconds);
long IdleSeconds();

}  // namespace vendrel
