#include "core/exchange.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/text.hpp"
#include "vendrel.h"

namespace vendrel {

// ---------------------------------------------------------------- ResponseBuffer

ResponseBuffer::ResponseBuffer(ResponseBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

ResponseBuffer& ResponseBuffer::operator=(ResponseBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

ResponseBuffer::~ResponseBuffer() { Release(); }

bool ResponseBuffer::Start() {
    Release();
    data_ = static_cast<char*>(std::malloc(1));
    if (!data_) return false;
    data_[0] = '\0';
    return true;
}

void ResponseBuffer::Release() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

std::size_t AppendResponseBytes(const char* bytes, std::size_t itemSize, std::size_t itemCount,
                                void* target) {
    auto* buffer = static_cast<ResponseBuffer*>(target);
    const std::size_t refused = static_cast<std::size_t>(-1);
    if (itemSize != 0 && itemCount > (refused - 1) / itemSize) return refused;
    const std::size_t n = itemSize * itemCount;
    if (n > refused - 1 - buffer->size_) return refused;
    char* grown = static_cast<char*>(std::malloc(buffer->size_ + n + 1));
    if (!grown) return refused;
    if (buffer->size_) std::memcpy(grown, buffer->data_, buffer->size_);
    std::free(buffer->data_);
    if (n) std::memcpy(grown + buffer->size_, bytes, n);
    buffer->data_ = grown;
    buffer->size_ += n;
    buffer->data_[buffer->size_] = '\0';
    return n;
}

namespace {

extern "C" std::size_t WriteSink(char* bytes, std::size_t itemSize, std::size_t itemCount,
                                 void* target) {
    return AppendResponseBytes(bytes, itemSize, itemCount, target);
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

long gStallSeconds = 60;

// Aborts a transfer once no byte has moved, in either direction, for the stall window.
// libcurl's low-speed limit would also cut off a server that still sends, only slowly.
struct StallGuard {
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    curl_off_t lastBytes = 0;
    std::chrono::seconds window;
};

extern "C" int StallProgress(void* target, curl_off_t, curl_off_t downloaded, curl_off_t,
                             curl_off_t uploaded) {
    auto* guard = static_cast<StallGuard*>(target);
    const auto now = std::chrono::steady_clock::now();
    if (downloaded + uploaded != guard->lastBytes) {
        guard->lastBytes = downloaded + uploaded;
        guard->lastMove = now;
        return 0;
    }
    return now - guard->lastMove >= guard->window ? 1 : 0;
}

bool HeadersAreClean(const Request& request) {
    for (const auto& line : request.headers) {
        if (HasLineBreak(line)) return false;
    }
    return true;
}

// Builds the header list; false when curl cannot allocate it.
bool BuildHeaderList(const Request& request, HeaderList& list) {
    if (request.recipe == Recipe::Plain) return true;  // the plain recipe sends none
    auto append = [&list](const char* line) {
        curl_slist* grown = curl_slist_append(list.get(), line);
        if (!grown) return false;
        (void)list.release();
        list.reset(grown);
        return true;
    };
    for (const auto& line : request.headers) {
        if (!append(line.c_str())) return false;
    }
    // A body above 1 KiB would otherwise wait for a "100 Continue" that few servers send.
    if (request.body && !append("Expect:")) return false;
    return true;
}

}  // namespace

const char* MethodName(Method method) {
    switch (method) {
        case Method::Get: return "GET";
        case Method::Post: return "POST";
        case Method::Put: return "PUT";
        case Method::Delete: return "DELETE";
    }
    return "GET";
}

Request Request::Get(std::string url) {
    Request r;
    r.url = std::move(url);
    return r;
}

Request Request::Post(std::string url, std::string body) {
    Request r;
    r.method = Method::Post;
    r.url = std::move(url);
    r.body = std::move(body);
    return r;
}

Request Request::Custom(Method method, std::string url, std::optional<std::string> body) {
    Request r;
    r.method = method;
    r.url = std::move(url);
    r.body = std::move(body);
    return r;
}

Request Request::Capped(std::string url, std::size_t cap, std::optional<std::string> body) {
    Request r;
    r.recipe = Recipe::Capped;
    r.method = body ? Method::Post : Method::Get;
    r.url = std::move(url);
    r.body = std::move(body);
    r.timeoutSeconds = 30;
    r.cap = cap;
    return r;
}

Request Request::PlainGet(std::string url) {
    Request r;
    r.recipe = Recipe::Plain;
    r.url = std::move(url);
    r.timeoutSeconds = 0;
    return r;
}

bool Answer::Contains(std::string_view fragment) const {
    return body().find(fragment) != std::string_view::npos;
}

int MapStatus(const Answer& answer, const StatusRule* rules, std::size_t count, int fallback) {
    if (!answer) return answer.code();
    for (std::size_t i = 0; i < count; ++i) {
        if (rules[i].status == answer.status()) return rules[i].result;
    }
    return fallback;
}

Answer Exchange(const Request& request) {
    Answer answer;
    if (!HeadersAreClean(request)) {
        answer.code_ = ResultInvalidArgument;
        return answer;
    }
    CurlHandle handle(curl_easy_init());
    if (!handle) {
        answer.code_ = ResultClientUnavailable;
        return answer;
    }
    if (!answer.buffer_.Start()) {
        answer.code_ = ResultOutOfMemory;
        return answer;
    }
    HeaderList headers;
    if (!BuildHeaderList(request, headers)) {
        answer.code_ = ResultOutOfMemory;
        return answer;
    }

    CURL* h = handle.get();
    const std::string proxy = GetProxy();
    const std::string caBundle = GetSetting(Setting::CaBundle);

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteSink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.buffer_);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HEADER, 0L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // An empty proxy text also turns off the proxies named in the environment: the library
    // reads nothing from there.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caBundle.c_str());
#ifdef _WIN32
    // Schannel fails the handshake when it cannot reach a certificate's revocation server
    // (offline networks, proxies that block CRL and OCSP). Best effort lets such a check
    // pass; a certificate known to be revoked still fails, and verification stays on.
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
    if (request.recipe == Recipe::Standard) {
        curl_easy_setopt(h, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    }
    if (request.timeoutSeconds > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT, request.timeoutSeconds);
    // Whatever the total timeout, a stalled server (also one that never accepts the
    // connection) must not hang the host.
    StallGuard stall;
    stall.window = std::chrono::seconds(gStallSeconds);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, StallProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &stall);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    if (request.method == Method::Get) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method != Method::Post) {
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, MethodName(request.method));
        }
        if (request.body) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
        } else if (request.method == Method::Post) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        }
    }

    if (curl_easy_perform(h) != CURLE_OK) {
        answer.buffer_.Release();
        answer.code_ = ResultTransportFailed;
        return answer;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status_);
    answer.pastCap_ = request.recipe == Recipe::Capped && answer.size() > request.cap;
    answer.code_ = ResultOk;
    return answer;
}

std::string HttpsUrl(Setting host, std::string_view pathAndQuery) {
    std::string url = "https://" + GetSetting(host);
    url.append(pathAndQuery);
    return url;
}

std::string HttpUrl(Setting host, std::string_view pathAndQuery) {
    std::string url = "http://" + GetSetting(host);
    url.append(pathAndQuery);
    return url;
}

std::string UrlWithPort(std::string_view scheme, Setting host, Setting port,
                        std::string_view pathAndQuery) {
    std::string url(scheme);
    url += "://" + GetSetting(host) + ":" + GetSetting(port);
    url.append(pathAndQuery);
    return url;
}

void SetStallSeconds(long seconds) { gStallSeconds = seconds > 0 ? seconds : 60; }

}  // namespace vendrel
