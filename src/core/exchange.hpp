#pragma once
// The one way a request is sent and its answer collected. A service export describes its
// request (recipe, method, URL, header lines, body, timeout) and calls Exchange; handles,
// header lists and the response buffer live inside Exchange and its Answer, so no export
// writes a cleanup path.
#include <cstddef>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.hpp"
#include "vendrel.h"

namespace vendrel {

// The growable body of one answer: a block always followed by a zero byte. Its room grows
// geometrically (doubling), so collecting an answer costs time in proportion to its size;
// Reserve makes room for a length known in advance. On 64-bit Linux an answer of 8 MiB or
// more lives in a mapping of its own, aligned to 2 MiB and as large as the answer ceiling
// allows (its pages are taken only as they are written), so that it grows in place and can
// be backed by huge pages: a 50 MB answer otherwise takes 12,800 first-touch page faults.
class ResponseBuffer {
public:
    ResponseBuffer() = default;
    ResponseBuffer(const ResponseBuffer&) = delete;
    ResponseBuffer& operator=(const ResponseBuffer&) = delete;
    ResponseBuffer(ResponseBuffer&& other) noexcept;
    ResponseBuffer& operator=(ResponseBuffer&& other) noexcept;
    ~ResponseBuffer();

    // Sets up the initial one-byte block holding only the zero byte. False when it cannot be had.
    bool Start();
    void Release();
    // Room for at least `bytes` bytes of body (and the zero byte). False when it cannot be had.
    bool Reserve(std::size_t bytes);

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    friend std::size_t AppendResponseBytes(const char*, std::size_t, std::size_t, void*);
    bool ReserveMapped(std::size_t bytes);
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // bytes of body the block holds, not counting the zero byte
    bool mapped_ = false;       // the block is a mapping of its own, not from malloc
    std::size_t advised_ = 0;   // bytes of the mapping advised for huge pages
};

// Whether a large answer's mapping asks for huge pages: by default only where the system's
// transparent huge pages do not compact memory in the page fault that asks for one (its
// defrag mode "defer" or "never"; with "madvise", Debian's default, the first fault of a
// cold system stalls for as long as a whole 4 KiB-paged answer takes). The bench sets it
// to measure both.
enum class HugePageAdvice { Auto, Off, On };
void SetHugePageAdvice(HugePageAdvice advice);

// Appends itemSize * itemCount bytes to a ResponseBuffer and returns that count, or a
// different count (all bits set) when they cannot be stored, as libcurl's write callbacks
// answer. The exchange's own write sink (WriteSink, in exchange.cpp) adds the answer's cap
// and ceiling around it.
std::size_t AppendResponseBytes(const char* bytes, std::size_t itemSize, std::size_t itemCount,
                                void* buffer);

enum class Recipe {
    Standard,  // user agent "libcurl-agent/1.0", TLS verified, 10 s unless told otherwise
    Capped,    // no user agent, TLS verified, 30 s, a size cap on the answer
    Plain,     // no user agent, no header list, no total timeout (plain HTTP)
};

enum class Method { Get, Post, Put, Delete, Patch };

// The method's name as it goes on the request line.
const char* MethodName(Method method);

// No answer above this size is kept: past it the request fails (-3) and keeps nothing.
inline constexpr std::size_t kAnswerCeiling = std::size_t{64} << 20;

// The largest sign-in answer (a token and its companions) the capped sign-ins accept.
inline constexpr std::size_t kTokenAnswerCap = 4096;

struct Request {
    Recipe recipe = Recipe::Standard;
    Method method = Method::Get;
    std::string url;
    std::vector<std::string> headers;  // complete header lines, "Name: value"
    std::optional<std::string> body;   // sent with POST, PUT and DELETE
    long timeoutSeconds = 10;          // 0: none of its own (the stall guard and the 5-minute
                                       // total ceiling still apply)
    std::size_t cap = 0;               // Capped only: the largest answer accepted

    static Request Get(std::string url);
    static Request Post(std::string url, std::string body);
    static Request Custom(Method method, std::string url, std::optional<std::string> body);
    static Request Capped(std::string url, std::size_t cap, std::optional<std::string> body = {});
    static Request PlainGet(std::string url);

    Request& Header(std::string line) {
        headers.push_back(std::move(line));
        return *this;
    }
    Request& Timeout(long seconds) {
        timeoutSeconds = seconds;
        return *this;
    }
};

class Answer {
public:
    // 0 when the transfer completed (whatever the status), else the result code:
    // -2 a header value with a line break, -10 no handle, -11 no memory (also libcurl's),
    // -3 transfer failed (also an answer above kAnswerCeiling, or a request past its time).
    int code() const { return code_; }
    // Whether the transfer completed: an answer came, whatever its status (a 500 too).
    bool Completed() const { return code_ == 0; }
    long status() const { return status_; }

    std::string_view body() const { return {buffer_.data(), buffer_.size()}; }
    // The body in place, writable and zero-terminated (for in-place parsers).
    char* data() { return buffer_.data(); }
    std::size_t size() const { return buffer_.size(); }
    bool Contains(std::string_view fragment) const;

    // The wait in seconds the answer named before asking again (see NamedWait); 0 when none.
    long retryAfter() const { return retryAfter_; }

    // Whether the answer was larger than its request's cap (never for an uncapped request).
    // Receiving stops at the cap: the body then holds the first `cap` bytes only.
    bool PastCap() const { return pastCap_; }

private:
    friend Answer Exchange(const Request& request);
    friend Answer RunExchange(const Request& request, char* errorDetail);
    int code_ = 0;
    long status_ = 0;
    bool pastCap_ = false;
    int transportCode_ = 0;  // libcurl's result when the transfer failed
    long retryAfter_ = 0;
    ResponseBuffer buffer_;
};

// One row of a status map: an HTTP status and the result code it gives.
struct StatusRule {
    long status;
    int result;
};

// The result of an answer through a status map: the exchange's own code when the transfer
// did not complete, the code of the first row naming the status, else the fallback.
int MapStatus(const Answer& answer, const StatusRule* rules, std::size_t count, int fallback);
inline int MapStatus(const Answer& answer, std::initializer_list<StatusRule> rules, int fallback) {
    return MapStatus(answer, rules.begin(), rules.size(), fallback);
}
// A map kept as a named table (`constexpr StatusRule kApiStatus[] = {...}`).
template <std::size_t N>
int MapStatus(const Answer& answer, const StatusRule (&rules)[N], int fallback) {
    return MapStatus(answer, rules, N, fallback);
}

// The wait an answer names before the request may be sent again, in seconds from `now`:
// its Retry-After (delta-seconds or an HTTP date) on a refusal (status 400 and above),
// else, on a 429, its Ratelimit-Reset (a Unix time, as Twitch sends it). 0 when it names
// none, an unreadable one, or a time already past; at most kLongestNamedWait.
inline constexpr long kLongestNamedWait = 7L * 24 * 3600;
long NamedWait(long status, std::string_view retryAfter, std::string_view ratelimitReset,
               std::time_t now);

// Runs one request to its end on the caller's thread.
Answer Exchange(const Request& request);

// Whether a step's result is a failure of our own side, before the service had its say:
// no memory (-11), no transfer handle (-10), a value the request could not carry (-2). A
// chain that goes on past a step the service refused, as its recipe says, still ends at
// such a failure with its code.
inline bool FailedOnOurSide(int result) {
    return result == ResultOutOfMemory || result == ResultClientUnavailable ||
           result == ResultInvalidArgument;
}

// "https://" + host setting + path, and the NicoNico form "scheme://host:port/path".
std::string HttpsUrl(Setting host, std::string_view pathAndQuery);
std::string HttpUrl(Setting host, std::string_view pathAndQuery);
std::string UrlWithPort(std::string_view scheme, Setting host, Setting port,
                        std::string_view pathAndQuery);

// How long a request may see no byte move before it is aborted (60 s), and how long a
// request without a timeout of its own may run in all (300 s). Tests shorten them.
void SetStallSeconds(long seconds);
void SetTotalSeconds(long seconds);

}  // namespace vendrel
