#include "core/exchange.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/ca_store.hpp"
#include "core/call_report.hpp"
#include "core/curl_options.hpp"
#include "core/curl_quirks.hpp"
#include "core/schannel_turn.hpp"
#include "core/text.hpp"
#include "core/transfer_pool.hpp"
#include "vendrel.h"

namespace vendrel {

// ---------------------------------------------------------------- ResponseBuffer

#if defined(__linux__) && UINTPTR_MAX > 0xFFFFFFFFu
#define VENDREL_MAPPED_ANSWERS 1
#endif

namespace {

#ifdef VENDREL_MAPPED_ANSWERS
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Answers from this size on are mapped.
constexpr std::size_t kMappedFrom = std::size_t{8} << 20;
// A mapping holds the largest answer kept and its zero byte.
constexpr std::size_t kMappedRoom = (kAnswerCeiling + 1 + kHugePage - 1) / kHugePage * kHugePage;

std::atomic<int> gHugePageAdvice{static_cast<int>(HugePageAdvice::Auto)};

// Whether the system hands out a huge page in a fault without compacting memory there.
bool HugePagesWithoutStall() {
    static const bool withoutStall = [] {
        std::ifstream defrag("/sys/kernel/mm/transparent_hugepage/defrag");
        std::string modes;
        std::getline(defrag, modes);
        return modes.find("[defer]") != std::string::npos || modes.find("[never]") != std::string::npos;
    }();
    return withoutStall;
}

bool AdviseHugePages() {
    switch (static_cast<HugePageAdvice>(gHugePageAdvice.load())) {
        case HugePageAdvice::On: return true;
        case HugePageAdvice::Off: return false;
        case HugePageAdvice::Auto: break;
    }
    return HugePagesWithoutStall();
}
#endif

}  // namespace

void SetHugePageAdvice(HugePageAdvice advice) {
#ifdef VENDREL_MAPPED_ANSWERS
    gHugePageAdvice = static_cast<int>(advice);
#else
    (void)advice;
#endif
}

ResponseBuffer::ResponseBuffer(ResponseBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)),
      advised_(std::exchange(other.advised_, 0)) {}

ResponseBuffer& ResponseBuffer::operator=(ResponseBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
        advised_ = std::exchange(other.advised_, 0);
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
#ifdef VENDREL_MAPPED_ANSWERS
    if (mapped_) {
        munmap(data_, kMappedRoom);
    } else {
        std::free(data_);
    }
#else
    std::free(data_);
#endif
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    mapped_ = false;
    advised_ = 0;
}

bool ResponseBuffer::Reserve(std::size_t bytes) {
    if (bytes <= capacity_) return true;
    if (bytes == static_cast<std::size_t>(-1)) return false;
#ifdef VENDREL_MAPPED_ANSWERS
    if (mapped_ || bytes >= kMappedFrom) return ReserveMapped(bytes);
#endif
    char* grown = static_cast<char*>(std::realloc(data_, bytes + 1));
    if (!grown) return false;
    if (!data_) grown[0] = '\0';
    data_ = grown;
    capacity_ = bytes;
    return true;
}

bool ResponseBuffer::ReserveMapped(std::size_t bytes) {
#ifdef VENDREL_MAPPED_ANSWERS
    if (bytes >= kMappedRoom) return false;
    if (!mapped_) {
        // Mapped with room to align it to a huge page; the unaligned ends are given back.
        const std::size_t length = kMappedRoom + kHugePage;
        void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED) return false;
        char* raw = static_cast<char*>(mapped);
        const auto address = reinterpret_cast<std::uintptr_t>(raw);
        char* base = raw + ((kHugePage - address % kHugePage) % kHugePage);
        if (base != raw) munmap(raw, static_cast<std::size_t>(base - raw));
        char* end = base + kMappedRoom;
        if (end != raw + length) munmap(end, static_cast<std::size_t>(raw + length - end));
        if (data_) std::memcpy(base, data_, size_ + 1);
        std::free(data_);
        data_ = base;
        mapped_ = true;
    }
    // Huge pages only for whole 2 MiB pieces below the room asked for: the last, partly
    // used piece stays in small pages, so that no more is taken than the answer fills.
    const std::size_t whole = (bytes + 1) / kHugePage * kHugePage;
    if (whole > advised_ && AdviseHugePages()) {
        (void)madvise(data_ + advised_, whole - advised_, MADV_HUGEPAGE);  // only advice
        advised_ = whole;
    }
    capacity_ = bytes;
    return true;
#else
    (void)bytes;
    return false;
#endif
}

std::size_t AppendResponseBytes(const char* bytes, std::size_t itemSize, std::size_t itemCount,
                                void* target) {
    auto* buffer = static_cast<ResponseBuffer*>(target);
    const std::size_t refused = static_cast<std::size_t>(-1);
    if (itemSize != 0 && itemCount > (refused - 1) / itemSize) return refused;
    const std::size_t n = itemSize * itemCount;
    if (n > refused - 1 - buffer->size_) return refused;
    const std::size_t needed = buffer->size_ + n;
    if (needed > buffer->capacity_) {
        const std::size_t doubled =
            buffer->capacity_ > (refused - 1) / 2 ? refused - 1 : buffer->capacity_ * 2;
        if (!buffer->Reserve(std::max(needed, std::max(doubled, std::size_t{256}))) &&
            !buffer->Reserve(needed)) {
            return refused;
        }
    }
    if (n) std::memcpy(buffer->data_ + buffer->size_, bytes, n);
    buffer->size_ = needed;
    buffer->data_[buffer->size_] = '\0';
    return n;
}

namespace {

// What the write sink collects into, and why it stopped taking bytes.
struct Collector {
    enum class Stop { None, PastCap, PastCeiling, NoMemory };
    ResponseBuffer* buffer;
    CURL* handle;
    bool capped;
    std::size_t cap;
    bool sized = false;  // the announced length was looked at
    Stop stop = Stop::None;
};

// Refusing bytes (any count but the one offered) makes libcurl abort the transfer.
std::size_t Refuse(Collector& collector, Collector::Stop why) {
    collector.stop = why;
    return static_cast<std::size_t>(-1);
}

extern "C" std::size_t WriteSink(char* bytes, std::size_t itemSize, std::size_t itemCount,
                                 void* target) {
    auto& c = *static_cast<Collector*>(target);
    ResponseBuffer& buffer = *c.buffer;
    const std::size_t n = itemSize * itemCount;  // libcurl passes itemSize 1
    if (!c.sized) {
        c.sized = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(c.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0) {
            if (static_cast<std::uint64_t>(length) > kAnswerCeiling) {
                return Refuse(c, Collector::Stop::PastCeiling);
            }
            std::size_t room = static_cast<std::size_t>(length);
            if (c.capped) room = std::min(room, c.cap);
            (void)buffer.Reserve(room);  // growth makes room later if this cannot
        }
    }
    if (n > kAnswerCeiling - buffer.size()) return Refuse(c, Collector::Stop::PastCeiling);
    if (c.capped && buffer.size() + n > c.cap) {
        const std::size_t kept = c.cap - buffer.size();
        if (AppendResponseBytes(bytes, 1, kept, &buffer) != kept) {
            return Refuse(c, Collector::Stop::NoMemory);
        }
        return Refuse(c, Collector::Stop::PastCap);
    }
    if (AppendResponseBytes(bytes, 1, n, &buffer) != n) return Refuse(c, Collector::Stop::NoMemory);
    return n;
}

// A write (POST, PUT, PATCH, DELETE) goes out once. libcurl sends a request again on a new
// connection when a reused one closes before any byte of the answer came, which is right
// for a read but may make a second stream or broadcast: the service may have acted on the
// first. libcurl calls this before each time it sends the request; the second time, for a
// write, the transfer is abandoned instead.
struct SendGuard {
    bool write;
    int sends = 0;
};

extern "C" int BeforeSending(void* target, char*, char*, int, int) {
    auto* guard = static_cast<SendGuard*>(target);
    if (!guard) return CURL_PREREQFUNC_OK;  // not within a request
    ++guard->sends;
    return guard->write && guard->sends > 1 ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// What the report says of a write that failed once it was on its way: the service may hold
// what it asked for, so that calling again may make it twice.
constexpr char kWriteMayHaveActed[] =
    "no whole answer came after the request went out; it was not sent again, and the service "
    "may have acted on it";

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

std::atomic<long> gStallSeconds{60};
std::atomic<long> gTotalSeconds{300};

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
    if (!guard) return 0;  // not within a request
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

// A libcurl failure as a result code: its own out-of-memory is ours.
int FailureCode(CURLcode result) {
    return result == CURLE_OUT_OF_MEMORY ? ResultOutOfMemory : ResultTransportFailed;
}

// libcurl 7.88 reports a server's answer head above its limit (300 KB in all) as
// CURLE_OUT_OF_MEMORY: the server's fault, not ours, where its words tell it apart. (A
// single header line above its 100 KB limit comes with no words and stays -11.)
constexpr std::string_view kHeadTooLarge = "Too large response headers";

int TransferFailureCode(CURLcode result, std::string_view detail) {
    if (result == CURLE_OUT_OF_MEMORY && detail.substr(0, kHeadTooLarge.size()) == kHeadTooLarge) {
        return ResultTransportFailed;
    }
    return FailureCode(result);
}

// The host and port of a proxy text, without its scheme, credentials or path; the port
// libcurl takes where the text names none.
std::string ProxyHostPort(std::string_view proxy) {
    const std::size_t mark = proxy.find("://");
    std::string_view scheme = mark == std::string_view::npos ? std::string_view("http") : proxy.substr(0, mark);
    std::string hostPort(report::UrlHost(proxy));
    const std::size_t bracket = hostPort.rfind(']');
    const std::size_t colon = hostPort.rfind(':');
    const bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    if (!hasPort && !hostPort.empty()) {
        const bool https = scheme.size() == 5 && (scheme[4] == 's' || scheme[4] == 'S') &&
                           (scheme[0] == 'h' || scheme[0] == 'H');
        hostPort += https ? ":443" : ":1080";
    }
    return hostPort;
}

// Whether a failure is the proxy's: it could not be found or connected to (every connection
// of a proxied request goes to the proxy first).
bool ProxyUnreachable(CURLcode result, const std::string& proxy) {
    return !proxy.empty() && (result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_COULDNT_CONNECT);
}

// Names the proxy after libcurl's own words, within the detail's room.
void NameTheProxy(char* detail, const std::string& proxy) {
    const std::size_t used = std::strlen(detail);
    std::snprintf(detail + used, CURL_ERROR_SIZE - used, "%svia proxy %s", used ? " " : "",
                  ProxyHostPort(proxy).c_str());
}

// The query and form parameters that name what a request is about, never a credential:
// their values (a broadcast's ID, the parts asked for) stay readable in the report. Every
// other parameter's value is taken for a secret.
constexpr std::string_view kPlainParameters[] = {
    "broadcastStatus", "default", "fields", "grant_type", "hl",    "id",
    "login",           "maxResults", "mine", "name",     "part",  "redirect_uri",
    "regionCode",      "scope",   "site",   "streamId",
};

bool IsPlainParameter(std::string_view name) {
    return std::find(std::begin(kPlainParameters), std::end(kPlainParameters), name) !=
           std::end(kPlainParameters);
}

// The values of a request that carry credentials, so that the call report masks them
// wherever a service's text repeats them: the credential of an Authorization line, and the
// values of the query and of a form body (as sent and as they decode), but for the plain
// parameters above.
void RegisterSecrets(const Request& request) {
    for (const std::string& line : request.headers) {
        constexpr std::string_view kAuthorization = "Authorization:";
        if (line.compare(0, kAuthorization.size(), kAuthorization) != 0) continue;
        std::string_view value = std::string_view(line).substr(kAuthorization.size());
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        const std::size_t scheme = value.find(' ');
        if (scheme != std::string_view::npos) value.remove_prefix(scheme + 1);
        report::Secret(value);
    }
    const auto registerPairs = [](std::string_view pairs) {
        while (!pairs.empty()) {
            const std::size_t end = std::min(pairs.find('&'), pairs.size());
            const std::string_view pair = pairs.substr(0, end);
            const std::size_t equals = pair.find('=');
            if (equals != std::string_view::npos && !IsPlainParameter(pair.substr(0, equals))) {
                report::Secret(pair.substr(equals + 1));
                report::Secret(UrlUnescaped(pair.substr(equals + 1)));
            }
            pairs.remove_prefix(std::min(end + 1, pairs.size()));
        }
    };
    const std::size_t query = request.url.find('?');
    if (query != std::string::npos) registerPairs(std::string_view(request.url).substr(query + 1));
    if (request.body && request.body->find('=') != std::string::npos &&
        request.body->find('{') == std::string::npos) {
        registerPairs(*request.body);
    }
}

// The response headers a request keeps, from the last response of the transfer only (an
// interim "100 Continue" has headers of its own). Fixed fields: the callback runs inside
// libcurl and must not allocate, and a longer value is not one these headers carry.
struct HeaderCatch {
    char retryAfter[64] = "";
    char ratelimitReset[32] = "";
};

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

template <std::size_t N>
void Keep(char (&field)[N], std::string_view value) {
    if (value.size() >= N) value = {};
    std::memcpy(field, value.data(), value.size());
    field[value.size()] = '\0';
}

extern "C" std::size_t CatchHeader(char* bytes, std::size_t size, std::size_t count, void* data) {
    const std::size_t n = size * count;
    auto* caught = static_cast<HeaderCatch*>(data);
    if (!caught) return n;
    const std::string_view line(bytes, n);
    if (line.rfind("HTTP/", 0) == 0) {
        *caught = HeaderCatch{};
        return n;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    const std::string_view name = Trimmed(line.substr(0, colon));
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (SameName(name, "Retry-After")) Keep(caught->retryAfter, value);
    if (SameName(name, "Ratelimit-Reset")) Keep(caught->ratelimitReset, value);
    return n;
}

// Digits only, as a count; nothing for anything else. More than 18 digits count as the
// largest such number (no wait or time is that long; the callers cut it anyway).
std::optional<long long> Digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (value < 100000000000000000LL) value = value * 10 + (c - '0');
    }
    return value;
}

// The proxy's user and password as libcurl's options take them, so that they reach the
// proxy exactly as the proxy text names them (libcurl copies the texts). Made before a
// handle is taken: nothing allocates while one is being set up.
struct ProxyLogin {
    std::string user;
    std::string password;
};
ProxyLogin HandedOver(const ProxyRoute& route) {
    if (!route.HasCredentials() || !curl_quirks::kProxyCredentialsDecoded) return {route.user, route.password};
    return {UrlEscaped(route.user), UrlEscaped(route.password)};
}

// The options a handle keeps from one request to the next: set once, when the handle is
// made, from the settings it carries (the proxy, the CA setting, the revocation rule).
CURLcode SetHandleOptions(CURL* h, CURLSH* share, const CarriedSettings& carried, const ProxyRoute& route,
                          const ProxyLogin& login) {
    CurlOptions o(h);
    o.Set(CURLOPT_WRITEFUNCTION, WriteSink)
        .Set(CURLOPT_HEADERFUNCTION, CatchHeader)
        .Set(CURLOPT_NOSIGNAL, 1L)
        .Set(CURLOPT_HEADER, 0L)
        .Set(CURLOPT_FOLLOWLOCATION, 0L)
        .Set(CURLOPT_PROTOCOLS_STR, "http,https")
        // An empty proxy text also turns off the proxies named in the environment: the
        // library reads nothing from there.
        .Set(CURLOPT_PROXY, route.address.c_str())
        .Set(CURLOPT_SSL_VERIFYPEER, 1L)
        .Set(CURLOPT_SSL_VERIFYHOST, 2L)
        // An idle connection older than the idle window is not reused (and is closed).
        .Set(CURLOPT_MAXAGE_CONN, IdleSeconds())
        // Whatever the total timeout, a stalled server (also one that never accepts the
        // connection) must not hang the host.
        .Set(CURLOPT_XFERINFOFUNCTION, StallProgress)
        .Set(CURLOPT_NOPROGRESS, 0L)
        .Set(CURLOPT_PREREQFUNCTION, BeforeSending);
    // The proxy's credentials go apart from its address, so libcurl never quotes them.
    if (route.HasCredentials()) {
        o.Set(CURLOPT_PROXYUSERNAME, login.user.c_str()).Set(CURLOPT_PROXYPASSWORD, login.password.c_str());
    }
    if (curl_quirks::kSessionCacheUnsafe) o.Set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    if (share) o.Set(CURLOPT_SHARE, share);
    if (kSharedCaStore) {
        // Every connection gets the one parsed store; libcurl's own CA options stay unset, or
        // it would parse the files again for each (and cache nothing while a folder is set).
        o.Set(CURLOPT_CAINFO, static_cast<char*>(nullptr))
            .Set(CURLOPT_CAPATH, static_cast<char*>(nullptr))
            .Set(CURLOPT_PROXY_CAINFO, static_cast<char*>(nullptr))
            .Set(CURLOPT_PROXY_CAPATH, static_cast<char*>(nullptr))
            .SetIfBuilt(CURLOPT_CA_CACHE_TIMEOUT, 0L)
            .Set(CURLOPT_SSL_CTX_FUNCTION, CaStoreHook);
    } else if (!carried.caBundle.empty()) {
        o.Set(CURLOPT_CAINFO, carried.caBundle.c_str());
    }
#ifdef _WIN32
    // Schannel fails the handshake when it cannot reach a certificate's revocation server
    // (offline networks, proxies that block CRL and OCSP). Best effort lets such a check
    // pass; a certificate known to be revoked still fails, and verification stays on. A
    // host that sets TlsRevocation=strict has the check demanded.
    if (carried.tlsRevocation != "strict") {
        o.Set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    }
#endif
    return o.failed();
}

// The options that belong to one request: every option through which libcurl holds a
// pointer into the request (its write data, progress data, CA data, header list, body and
// error buffer) or a text of it (URL, request target, method), and its method. They are set
// for every request, and those of the pointers and texts that were set are cleared before
// the handle goes idle. Of the rest, the user agent and the timeout (which differ by
// recipe) are set when they differ from what the handle has; nothing else changes between
// requests.
constexpr CURLoption kRequestPointers[] = {
    CURLOPT_URL,          CURLOPT_REQUEST_TARGET, CURLOPT_WRITEDATA,  CURLOPT_XFERINFODATA,
    CURLOPT_SSL_CTX_DATA, CURLOPT_HTTPHEADER,     CURLOPT_POSTFIELDS, CURLOPT_CUSTOMREQUEST,
    CURLOPT_ERRORBUFFER,  CURLOPT_PREREQDATA,     CURLOPT_HEADERDATA,
};

// The request's pointers and texts as they are set, cleared again when the request ends
// (clearing allocates nothing and cannot fail), so that an idle handle points at nothing
// of the request that used it. A handle whose request had a body is left set for a POST;
// the next request sets its own method.
class RequestPointers {
public:
    RequestPointers(CURL* handle, CurlOptions& options) : handle_(handle), options_(options) {}
    RequestPointers(const RequestPointers&) = delete;
    RequestPointers& operator=(const RequestPointers&) = delete;
    ~RequestPointers() {
        for (std::size_t i = 0; i < count_; ++i) (void)curl_easy_setopt(handle_, set_[i], nullptr);
    }
    // `option` is one of kRequestPointers.
    template <typename Value>
    RequestPointers& Set(CURLoption option, Value value) {
        options_.Set(option, value);
        if (count_ < std::size(set_)) set_[count_++] = option;
        return *this;
    }

private:
    CURL* handle_;
    CurlOptions& options_;
    CURLoption set_[std::size(kRequestPointers)] = {};
    std::size_t count_ = 0;
};

struct RequestOptions {
    const Request& request;
    const curl_slist* headers;
    Collector& collector;
    StallGuard& stall;
    SendGuard& sends;
    CaStoreRequest& ca;
    const std::string& target;  // empty: libcurl's own
    char* errorDetail;
    HeaderCatch& caught;
    HandleMemo& memo;
};

// CURLE_OK when every option of the request is set.
CURLcode SetRequestOptions(CurlOptions& o, RequestPointers& p, const RequestOptions& r) {
    const Request& request = r.request;
    p.Set(CURLOPT_URL, request.url.c_str())
        .Set(CURLOPT_WRITEDATA, &r.collector)
        .Set(CURLOPT_XFERINFODATA, &r.stall)
        .Set(CURLOPT_PREREQDATA, &r.sends)
        // libcurl's own words for a failure ("Could not resolve host: ...").
        .Set(CURLOPT_ERRORBUFFER, r.errorDetail)
        .Set(CURLOPT_HEADERDATA, &r.caught);
    if (kSharedCaStore) p.Set(CURLOPT_SSL_CTX_DATA, &r.ca);
    if (!r.target.empty()) p.Set(CURLOPT_REQUEST_TARGET, r.target.c_str());
    const bool userAgent = request.recipe == Recipe::Standard;
    if (r.memo.userAgent != userAgent) {
        o.Set(CURLOPT_USERAGENT, userAgent ? "libcurl-agent/1.0" : static_cast<const char*>(nullptr));
        r.memo.userAgent = userAgent;
    }
    // A request without a timeout of its own still ends: a server that trickles a byte now
    // and then keeps the stall guard quiet, not the total ceiling.
    const long total = request.timeoutSeconds > 0 ? request.timeoutSeconds : gTotalSeconds.load();
    if (r.memo.timeout != total) {
        o.Set(CURLOPT_TIMEOUT, total);
        r.memo.timeout = total;
    }
    if (r.headers) p.Set(CURLOPT_HTTPHEADER, r.headers);

    if (request.method == Method::Get || (request.method != Method::Post && !request.body)) {
        o.Set(CURLOPT_HTTPGET, 1L);
    } else if (request.body) {
        o.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        p.Set(CURLOPT_POSTFIELDS, request.body->data());
    } else {
        o.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        p.Set(CURLOPT_POSTFIELDS, "");
    }
    if (request.method != Method::Get && request.method != Method::Post) {
        p.Set(CURLOPT_CUSTOMREQUEST, MethodName(request.method));
    }
    return o.failed();
}

}  // namespace

const char* MethodName(Method method) {
    switch (method) {
        case Method::Get: return "GET";
        case Method::Post: return "POST";
        case Method::Put: return "PUT";
        case Method::Delete: return "DELETE";
        case Method::Patch: return "PATCH";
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
    if (!answer.Completed()) return answer.code();
    for (std::size_t i = 0; i < count; ++i) {
        if (rules[i].status == answer.status()) return rules[i].result;
    }
    return fallback;
}

// One exchange, without its report; errorDetail receives libcurl's own words.
Answer RunExchange(const Request& request, char* errorDetail);

Answer Exchange(const Request& request) {
    RegisterSecrets(request);
    char errorDetail[CURL_ERROR_SIZE] = {};
    Answer answer = RunExchange(request, errorDetail);
    const int transport = answer.transportCode_;
    report::NoteExchange(MethodName(request.method), request.url, answer.code() == ResultOk ? answer.status() : 0,
                     transport, transport ? curl_easy_strerror(static_cast<CURLcode>(transport)) : "",
                     errorDetail);
    report::NoteWait(answer.retryAfter());
    return answer;
}

Answer RunExchange(const Request& request, char* errorDetail) {
    Answer answer;
    if (!HeadersAreClean(request)) {
        answer.code_ = ResultInvalidArgument;
        return answer;
    }
    // The settings this request needs, read from one snapshot (the call's, or one taken here).
    const SettingsPin pin;
    SettingsSnapshot unpinned;
    const SettingsSnapshot& settings = ReadingSnapshot(unpinned);
    const CarriedSettings carried = CarriedBy(settings);
    const ProxyRoute route = GetProxyRoute();
    const ProxyLogin login = HandedOver(route);

    const Transfer transfer = TakeTransfer(settings.Generation(), carried);
    if (!transfer) {
        answer.code_ = ResultClientUnavailable;
        return answer;
    }
    CURL* h = transfer.handle();
    if (transfer.fresh()) {
        const CURLcode set = SetHandleOptions(h, transfer.share(), carried, route, login);
        if (set != CURLE_OK) {
            transfer.Discard();
            answer.code_ = FailureCode(set);
            answer.transportCode_ = set;
            return answer;
        }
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

    Collector collector{&answer.buffer_, h, request.recipe == Recipe::Capped, request.cap};
    StallGuard stall;
    stall.window = std::chrono::seconds(gStallSeconds.load());
    SendGuard sends{request.method != Method::Get};
    CaStoreRequest ca{carried.caBundle, {}};
    // libcurl is handed the request line's target where it could lose the URL's query.
    const std::string target = curl_quirks::kQueryCanBeLost
                                   ? curl_quirks::RequestTarget(request.url, route.address)
                                   : std::string();
    HeaderCatch caught;
    // Declared after the header list and the rest they point at, so that they are cleared
    // first.
    CurlOptions options(h);
    RequestPointers pointers(h, options);
    const CURLcode set =
        SetRequestOptions(options, pointers,
                          {request, headers.get(), collector, stall, sends, ca, target, errorDetail, caught,
                           transfer.memo()});
    if (set != CURLE_OK) {
        transfer.Discard();
        answer.buffer_.Release();
        answer.code_ = FailureCode(set);
        answer.transportCode_ = set;
        return answer;
    }

    CURLcode performed;
    {
        SchannelTurn turn;
        performed = curl_easy_perform(h);
    }
    // A capped answer that went past its cap was stopped on purpose: it completed as far as
    // the callers are concerned, who give their own code for it.
    const bool stoppedAtCap = collector.stop == Collector::Stop::PastCap;
    if (performed != CURLE_OK && !stoppedAtCap) {
        if (!ca.unreadable.empty()) {
            std::snprintf(errorDetail, CURL_ERROR_SIZE, "cannot read the CA file %s", ca.unreadable.c_str());
        }
        if (ProxyUnreachable(performed, route.address)) NameTheProxy(errorDetail, route.address);
        if (sends.write && sends.sends > 0) {
            std::snprintf(errorDetail, CURL_ERROR_SIZE, "%s", kWriteMayHaveActed);
        }
        transfer.Discard();
        answer.buffer_.Release();
        answer.code_ = collector.stop == Collector::Stop::NoMemory ? ResultOutOfMemory
                                                                    : TransferFailureCode(performed, errorDetail);
        answer.transportCode_ = performed;
        return answer;
    }
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status_) != CURLE_OK) {
        answer.status_ = 0;
    }
    answer.pastCap_ = stoppedAtCap;
    answer.retryAfter_ = NamedWait(answer.status_, caught.retryAfter, caught.ratelimitReset, std::time(nullptr));
    answer.code_ = ResultOk;
    return answer;
}

long NamedWait(long status, std::string_view retryAfter, std::string_view ratelimitReset,
               std::time_t now) {
    const auto until = [&](long long when) -> long {
        if (when <= static_cast<long long>(now)) return 0;
        return static_cast<long>(std::min<long long>(when - static_cast<long long>(now), kLongestNamedWait));
    };
    if (status >= 400 && !retryAfter.empty()) {
        if (const auto seconds = Digits(retryAfter)) {
            return static_cast<long>(std::min<long long>(*seconds, kLongestNamedWait));
        }
        // An HTTP date (IMF-fixdate, or the obsolete forms libcurl also reads); the field
        // holds at most 63 characters and is zero-terminated.
        char date[64];
        Keep(date, retryAfter);
        const std::time_t when = curl_getdate(date, nullptr);
        if (when != static_cast<std::time_t>(-1)) return until(when);
        return 0;
    }
    if (status == 429 && !ratelimitReset.empty()) {
        if (const auto when = Digits(ratelimitReset)) return until(*when);
    }
    return 0;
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
void SetTotalSeconds(long seconds) { gTotalSeconds = seconds > 0 ? seconds : 300; }

}  // namespace vendrel
