#pragma once
// Transfer handles kept between requests, so that calls on any thread reuse open
// connections, TLS sessions and the parsed CA store (each handle keeps its own), and share
// one cache of DNS answers. Everything is made under one settings
// generation: a handle or cache made under an older one is closed, never used again.
#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace vendrel {

struct SharedCaches;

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
    // The handle is closed when the Transfer goes, not kept: after a request that failed,
    // libcurl may leave it unusable (a failed allocation can leave the next TLS handshake
    // on it failing, even after curl_easy_reset).
    void Discard() const { discard_ = true; }

private:
    friend Transfer TakeTransfer(unsigned generation);
    CURL* handle_ = nullptr;
    std::shared_ptr<SharedCaches> caches_;
    unsigned generation_ = 0;
    mutable bool discard_ = false;
};

// A handle for a request made under this settings generation: an idle one (its options at
// libcurl's defaults as far as curl_easy_reset got: it gives no result, and when it cannot
// copy the built-in CA bundle and path it leaves every later option at zero; the exchange
// sets those itself), else a new one from curl_easy_init. Empty when libcurl gives
// none.
Transfer TakeTransfer(unsigned generation);

// How long a handle and its connections may sit idle before they are closed (60 s), also
// the oldest idle connection libcurl may reuse. Tests shorten it.
void SetIdleSeconds(long seconds);
long IdleSeconds();

}  // namespace vendrel
