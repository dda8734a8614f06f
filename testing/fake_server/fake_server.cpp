#include "fake_server/fake_server.hpp"

#include "fake_server/certificates.hpp"
#include "fake_server/net.hpp"

#if defined(_WIN32)
#include <winsock2.h>
#define MSG_NOSIGNAL 0
#else
#include <sys/socket.h>
#endif

#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vendrel::fake {
namespace {

using net::Clock;
using net::CloseSocket;
using net::Stream;

// Connections are numbered across the program, so that a journal that gathers several
// servers' exchanges tells them apart.
std::atomic<std::uint64_t> nextConnection{1};

std::string Lower(std::string s) {
    // The character is passed as unsigned, because tolower is undefined for negative char values.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 410: return "Gone";
        case 413: return "Content Too Large";
        case 415: return "Unsupported Media Type";
        case 421: return "Misdirected Request";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

enum class ReadOutcome { Request, Closed, Refused };

// Does the header list name this token in a Connection header ("close", any case)?
bool ConnectionSays(const ReceivedRequest& request, const char* token) {
    for (const auto& line : request.headerLines) {
        const std::string lower = Lower(line);
        if (lower.rfind("connection:", 0) == 0 && lower.find(token) != std::string::npos) return true;
    }
    return false;
}

// Reads one request head and its Content-Length body from what is left of the last request
// (`pending`) and the stream; bytes past the body stay in `pending` for the next one. A head
// that grows past its limit or is not whole by the deadline, or a body whose declared length
// is past its limit, is refused before another byte is read (`refusal` then holds the
// answer): a client must not make the server hold what it sends.
ReadOutcome ReadRequest(Stream& stream, const RequestLimits& limits, Clock::time_point deadline,
                        std::string& pending, ReceivedRequest& request, ScriptedAnswer& refusal) {
    const auto refuse = [&refusal](int status, const char* why) {
        refusal = ScriptedAnswer::Status(status, why);
        refusal.headers.push_back("Content-Type: text/plain; charset=utf-8");
        return ReadOutcome::Refused;
    };
    std::string& data = pending;
    char chunk[4096];
    std::size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > limits.head) return refuse(431, "the request head is too large\n");
        // Never more than the limit and the end of the head in one read.
        const std::size_t room = std::min(sizeof chunk, limits.head + 4 - std::min(data.size(), limits.head));
        long n = stream.Read(chunk, room, deadline);
        if (n <= 0) {
            if (Clock::now() >= deadline) return refuse(408, "the request head took too long\n");
            return ReadOutcome::Closed;
        }
        data.append(chunk, static_cast<std::size_t>(n));
    }
    if (headEnd > limits.head) return refuse(431, "the request head is too large\n");
    std::string head = data.substr(0, headEnd);
    data.erase(0, headEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    std::size_t sp1 = requestLine.find(' ');
    std::size_t sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return refuse(400, "not an HTTP request\n");
    request.method = requestLine.substr(0, sp1);
    request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    request.version = requestLine.substr(sp2 + 1);
    std::size_t contentLength = 0;
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t next = head.find("\r\n", pos);
        if (next == std::string::npos) next = head.size();
        std::string line = head.substr(pos, next - pos);
        request.headerLines.push_back(line);
        if (Lower(line).rfind("content-length:", 0) == 0) {
            const std::size_t digits = line.find_first_not_of(' ', 15);
            if (digits == std::string::npos || line.find_first_not_of("0123456789", digits) != std::string::npos ||
                line.size() - digits > 18) {
                return refuse(400, "the Content-Length is not a number\n");
            }
            contentLength = std::strtoull(line.c_str() + digits, nullptr, 10);
            if (contentLength > limits.body) return refuse(413, "the request body is too large\n");
        }
        pos = next + 2;
    }
    while (data.size() < contentLength) {
        long n = stream.Read(chunk, std::min(sizeof chunk, contentLength - data.size()));
        if (n <= 0) return ReadOutcome::Closed;
        data.append(chunk, static_cast<std::size_t>(n));
    }
    request.body = data.substr(0, contentLength);
    data.erase(0, contentLength);
    return ReadOutcome::Request;
}

// Another request may follow on the connection: the client speaks HTTP/1.1 and has not
// asked to close, the body's end was known (a chunked request body is not read here), and
// the answer is one whole, framed answer.
bool Persists(const ReceivedRequest& request, const ScriptedAnswer& answer) {
    if (request.version != "HTTP/1.1" || ConnectionSays(request, "close") || request.HasHeader("Transfer-Encoding")) {
        return false;
    }
    if (answer.hangUp || answer.reset || answer.resetMidBody || answer.stall.count() > 0 || answer.endless ||
        answer.cutAfter != static_cast<std::size_t>(-1)) {
        return false;
    }
    for (const auto& line : answer.headers) {
        const std::string lower = Lower(line);
        if (lower.rfind("connection:", 0) == 0 && lower.find("close") != std::string::npos) return false;
    }
    return true;
}

// Sleeps in small steps so that a server being torn down does not wait out a pause.
void PauseUnlessStopping(std::chrono::milliseconds pause, const std::atomic<bool>& stopping) {
    // A fixed deadline keeps the total right even when single sleeps last longer than asked.
    const auto until = std::chrono::steady_clock::now() + pause;
    while (!stopping && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Writes the answer as it asks: whole, in paced pieces, cut off or not at all. `persist`:
// the connection stays open after it, so the head does not say "Connection: close".
void WriteAnswer(Stream& stream, const ScriptedAnswer& answer, const std::atomic<bool>& stopping, bool persist) {
    const auto Pause = [&stopping](std::chrono::milliseconds pause) { PauseUnlessStopping(pause, stopping); };
    Pause(answer.delay);
    if (answer.hangUp) return;
    // Closing with a zero linger time sends a reset instead of an orderly end.
    if (answer.reset) stream.Abort();
    const bool chunked = answer.chunked;
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) + "\r\n";
    if (chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (!answer.endless) {
        head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    if (!persist) head += "Connection: close\r\n";
    for (const auto& line : answer.headers) head += line + "\r\n";
    head += "\r\n";
    if (!stream.Write(head.data(), head.size())) return;
    if (answer.resetMidBody || answer.stall.count() > 0) {
        stream.Write(answer.body.data(), answer.body.size() / 2);
        if (answer.resetMidBody) {
            stream.Abort();
        } else {
            Pause(answer.stall);
        }
        return;
    }
    // One piece of body, framed as a chunk when chunked.
    const auto send = [&](const char* data, std::size_t n) {
        if (!chunked) return stream.Write(data, n);
        char size[24];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        return stream.Write(size, std::strlen(size)) && stream.Write(data, n) && stream.Write("\r\n", 2);
    };
    const std::size_t piece = answer.chunkSize ? answer.chunkSize : std::max<std::size_t>(answer.body.size(), 1);
    std::size_t sent = 0;
    do {
        for (std::size_t at = 0; at < answer.body.size() && !stopping; at += piece) {
            std::size_t n = std::min(piece, answer.body.size() - at);
            if (sent + n > answer.cutAfter) n = answer.cutAfter - sent;
            if (n > 0 && !send(answer.body.data() + at, n)) return;
            sent += n;
            if (sent >= answer.cutAfter) return;
            if (answer.chunkSize) Pause(answer.chunkPause);
        }
    } while (answer.endless && !stopping && !answer.body.empty());
    if (chunked) stream.Write("0\r\n\r\n", 5);
}

}  // namespace

const std::string& TrustedCaFile() { return certificates::TrustedRootFile(); }

std::string ReceivedRequest::Header(const std::string& name) const {
    // The colon belongs to the prefix, so asking for "Content" does not match "Content-Type".
    const std::string prefix = Lower(name) + ":";
    for (const auto& line : headerLines) {
        if (Lower(line).rfind(prefix, 0) == 0) {
            std::size_t start = prefix.size();
            while (start < line.size() && line[start] == ' ') ++start;
            return line.substr(start);
        }
    }
    return {};
}

// Tells an absent header from one with an empty value, for both of which Header returns "".
bool ReceivedRequest::HasHeader(const std::string& name) const {
    const std::string prefix = Lower(name) + ":";
    for (const auto& line : headerLines) {
        if (Lower(line).rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// ------------------------------------------------------------------ FakeServer

FakeServer::FakeServer(Tls tls, std::uint16_t port) : tls_(tls), port_(port) {
    listenFd_ = net::ListenOnLoopback(port_);
    Start();
}

FakeServer::FakeServer(Tls tls, Adopted listener) : tls_(tls), listenFd_(listener.fd) {
    port_ = net::LocalPort(listenFd_);
    Start();
}

int FakeServer::DuplicateListener() const { return net::DuplicateSocket(listenFd_); }

void FakeServer::Start() {
    net::IgnoreBrokenPipes();
    try {
        if (tls_ != Tls::None) {
            sslContext_ = certificates::NewServerContext(
                tls_ == Tls::Trusted || tls_ == Tls::TrustedOrNone ? certificates::Leaf::Trusted
                : tls_ == Tls::WrongName                          ? certificates::Leaf::WrongName
                : tls_ == Tls::Expired                            ? certificates::Leaf::Expired
                : tls_ == Tls::SelfSigned                         ? certificates::Leaf::SelfSigned
                                                                  : certificates::Leaf::Untrusted);
        }
        thread_ = std::thread([this] { Serve(); });
    } catch (...) {  // the destructor will not run
        SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
        CloseSocket(listenFd_);
        throw;
    }
}

// The order matters. The accepting thread is joined first, as it alone changes connections_; then
// the connection threads, which use the TLS context; only then are the socket and the context
// released.
FakeServer::~FakeServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (Connection& connection : connections_) connection.thread.join();
    CloseSocket(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
}

// Uses the name rather than the address, matching the name in the trusted certificate.
std::string FakeServer::hostPort() const { return "localhost:" + std::to_string(port_); }

std::string FakeServer::origin() const {
    return std::string(tls_ == Tls::None ? "http://" : "https://") + hostPort();
}

void FakeServer::Enqueue(ScriptedAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(answer));
}

void FakeServer::SetDefault(ScriptedAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    default_ = std::move(answer);
}

// Queued answers stay untouched while a handler is set; an empty handler brings the queue back
// into use.
void FakeServer::SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

void FakeServer::SetObserver(Observer observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

void FakeServer::KeepAlive(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keepAlive_ = keep;
}

void FakeServer::SetRequestLimits(RequestLimits limits) {
    std::lock_guard<std::mutex> lock(mutex_);
    limits_ = limits;
}

void FakeServer::KeepRequests(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keepRequests_ = keep;
    // Turning the record off also drops what was recorded so far.
    if (!keep) requests_.clear();
}

std::vector<ReceivedRequest> FakeServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy, so the caller can look through it while connection threads add more.
    return requests_;
}

std::size_t FakeServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

ReceivedRequest FakeServer::OnlyRequest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (requests_.size() != 1) {
        throw std::logic_error("expected exactly one request, received " +
                               std::to_string(requests_.size()));
    }
    return requests_.front();
}

void FakeServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

// The handler is copied under the lock but called outside it, so it may call the server's own
// methods without a deadlock. Connection threads can run it at the same time, so state it shares
// needs its own protection.
ScriptedAnswer FakeServer::Decide(const ReceivedRequest& request) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the answer is written, so a client that has its answer finds the request
        // already counted.
        if (keepRequests_) requests_.push_back(request);
        handler = handler_;
        if (!handler) {
            if (queue_.empty()) return default_;
            ScriptedAnswer next = std::move(queue_.front());
            queue_.erase(queue_.begin());
            return next;
        }
    }
    return handler(request);
}

void FakeServer::Serve() {
    while (!stopping_) {
        const int fd = net::AcceptOrStop(listenFd_, stopping_);
        if (fd < 0) break;
        // Threads whose connection is over are joined as new ones come.
        connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                          [](Connection& c) {
                                              if (!c.slot->done) return false;
                                              c.thread.join();
                                              return true;
                                          }),
                           connections_.end());
        std::size_t limit;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            limit = limits_.connections;
        }
        if (limit > 0 && connections_.size() >= limit && !MakeRoom(limit)) {
            ++refused_;
            CloseSocket(fd);
            continue;
        }
        auto slot = std::make_shared<Slot>();
        slot->fd = fd;
        slot->id = nextConnection++;
        slot->waitingSince = Clock::now().time_since_epoch().count();
        try {
            connections_.push_back({std::thread([this, slot] {
                                        HandleConnection(*slot);
                                        slot->done = true;
                                    }),
                                    slot});
        } catch (const std::system_error&) {
            // No thread to be had (a process or user limit, no room for a stack): this client
            // is closed at once, as when the cap is reached, and the server goes on.
            ++refused_;
            CloseSocket(fd);
            continue;
        }
        ++accepted_;
    }
}

// Every connection is taken: the one that has waited longest for a request, with no byte of
// one sent yet, is closed to make room. None waits (each is reading a head, which its
// deadline bounds, or answering): false.
bool FakeServer::MakeRoom(std::size_t limit) {
    std::vector<Slot*> waiting;
    std::size_t live = 0;
    for (Connection& c : connections_) {
        if (c.slot->done || c.slot->phase == Phase::Evicted || c.slot->phase == Phase::Closed) continue;
        ++live;
        if (c.slot->phase == Phase::Waiting) waiting.push_back(c.slot.get());
    }
    if (live < limit) return true;  // those on their way out leave room enough
    std::sort(waiting.begin(), waiting.end(), [](const Slot* a, const Slot* b) { return a->waitingSince < b->waitingSince; });
    // A connection's thread takes this lock to mark its slot closed before it closes the
    // socket: under it, a waiting slot's descriptor is still its own.
    std::lock_guard<std::mutex> lock(closingMutex_);
    for (Slot* slot : waiting) {
        if (slot->phase != Phase::Waiting) continue;
        // Bytes already there: its thread is about to read a request.
        if (net::ReadableOf(slot->fd, slot->fd, 0) != 0) continue;
        Phase expected = Phase::Waiting;
        if (!slot->phase.compare_exchange_strong(expected, Phase::Evicted)) continue;
        // Its thread sees the end at once, closes the socket and ends.
#if defined(_WIN32)
        ::shutdown(static_cast<SOCKET>(slot->fd), SD_BOTH);
#else
        ::shutdown(slot->fd, SHUT_RDWR);
#endif
        return true;
    }
    return false;
}

void FakeServer::Pause(std::chrono::milliseconds pause) const { PauseUnlessStopping(pause, stopping_); }

void FakeServer::HandleConnection(Slot& slot) {
    Stream stream(slot.fd, stopping_);
    // Marked closed before the stream closes the socket, so that no eviction shuts down a
    // descriptor that may already be someone else's.
    struct MarkClosed {
        Slot& slot;
        std::mutex& mutex;
        ~MarkClosed() {
            std::lock_guard<std::mutex> lock(mutex);
            slot.phase = Phase::Closed;
        }
    } markClosed{slot, closingMutex_};
    RequestLimits limits;
    bool keepAlive;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        limits = limits_;
        keepAlive = keepAlive_;
    }
    // Waiting (and open to eviction) until a request's first byte is there; busy from then on
    // until its answer is out. Evicted while waiting: closed.
    const auto startRequest = [&slot] {
        Phase waiting = Phase::Waiting;
        return slot.phase.compare_exchange_strong(waiting, Phase::Busy);
    };
    const auto deadlineFromNow = [&limits] {
        return limits.headDeadline.count() > 0 ? Clock::now() + limits.headDeadline : Clock::time_point::max();
    };
    if (!net::WaitReadable(slot.fd, stopping_) || !startRequest()) return;
    Clock::time_point deadline = deadlineFromNow();
    if (sslContext_ && (tls_ != Tls::TrustedOrNone || net::OpensTlsHandshake(slot.fd)) &&
        !stream.AcceptTls(static_cast<SSL_CTX*>(sslContext_), deadline)) {
        return;  // the client refused our certificate, went away or took too long
    }
    std::string pending;
    for (bool first = true;; first = false) {
        if (!first) {
            slot.waitingSince = Clock::now().time_since_epoch().count();
            slot.phase = Phase::Waiting;
            if ((pending.empty() && !stream.HasPending() && !net::WaitReadable(slot.fd, stopping_)) || !startRequest()) {
                return;
            }
            deadline = deadlineFromNow();
        }
        ReceivedRequest request;
        request.connection = slot.id;
        ScriptedAnswer refusal;
        const ReadOutcome read = ReadRequest(stream, limits, deadline, pending, request, refusal);
        if (read == ReadOutcome::Refused) WriteAnswer(stream, refusal, stopping_, false);
        if (read != ReadOutcome::Request) return;
        const auto start = std::chrono::steady_clock::now();
        const ScriptedAnswer answer = Decide(request);
        const bool persist = keepAlive && !stopping_ && Persists(request, answer);
        WriteAnswer(stream, answer, stopping_, persist);
        Observer observer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            observer = observer_;
        }
        if (observer) {
            observer(request, answer,
                     std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
        }
        if (!persist) return;
    }
}

// ------------------------------------------------------------------ FakeProxy

FakeProxy::FakeProxy() {
    net::IgnoreBrokenPipes();
    listenFd_ = net::ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

// Only the accepting thread adds to relays_, so once it is joined the list is final. Finished
// relays are joined here too, not earlier.
FakeProxy::~FakeProxy() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& relay : relays_) relay.join();
    CloseSocket(listenFd_);
}

std::string FakeProxy::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> FakeProxy::RequestLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void FakeProxy::Serve() {
    while (!stopping_) {
        int fd = net::AcceptOrStop(listenFd_, stopping_);
        if (fd < 0) break;
        relays_.emplace_back([this, fd] { Relay(fd); });
    }
}

void FakeProxy::Relay(int clientFd) {
    net::SetTimeouts(clientFd);
    std::string head;
    char buf[8192];
    while (head.find("\r\n\r\n") == std::string::npos) {
        long n = ::recv(clientFd, buf, sizeof buf, 0);
        if (n <= 0) {
            CloseSocket(clientFd);
            return;
        }
        head.append(buf, static_cast<std::size_t>(n));
    }
    const std::string firstLine = head.substr(0, head.find("\r\n"));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(firstLine);
    }
    // The target's port: "CONNECT host:port HTTP/1.1" or "GET http://host:port/... HTTP/1.1".
    const bool tunnel = firstLine.rfind("CONNECT ", 0) == 0;
    std::string authority = firstLine.substr(firstLine.find(' ') + 1);
    authority = authority.substr(0, authority.find(' '));
    if (!tunnel) {
        std::size_t scheme = authority.find("://");
        if (scheme != std::string::npos) authority = authority.substr(scheme + 3);
        authority = authority.substr(0, authority.find('/'));
    }
    std::size_t colon = authority.rfind(':');
    const auto port = static_cast<std::uint16_t>(
        colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1));
    int upstream = net::ConnectLoopback(port);
    if (upstream < 0) {
        const char refused[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        ::send(clientFd, refused, sizeof refused - 1, MSG_NOSIGNAL);
        CloseSocket(clientFd);
        return;
    }
    if (tunnel) {
        const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
        ::send(clientFd, ok, sizeof ok - 1, MSG_NOSIGNAL);
    } else {
        ::send(upstream, head.data(), head.size(), MSG_NOSIGNAL);
    }
    const int ends[2] = {clientFd, upstream};
    bool open = true;
    while (open && !stopping_) {
        const int ready = net::ReadableOf(clientFd, upstream, 50);
        for (int i = 0; i < 2 && open; ++i) {
            if (!(ready & (1 << i))) continue;
            long n = ::recv(ends[i], buf, sizeof buf, 0);
            if (n <= 0 || ::send(ends[1 - i], buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) < 0) open = false;
        }
    }
    CloseSocket(upstream);
    CloseSocket(clientFd);
}

// ------------------------------------------------------------------ helpers

std::uint16_t ClosedPort() {
    std::uint16_t port = 0;
    int fd = net::ListenOnLoopback(port);
    CloseSocket(fd);
    return port;
}

}  // namespace vendrel::fake
