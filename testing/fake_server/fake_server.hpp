#pragma once
// An in-process fake HTTP/HTTPS server on 127.0.0.1 (an ephemeral port or a chosen one) and a
// fake HTTP proxy, for the tests that must see what the library really sends and for
// vendrel-sim. It knows no test framework and no service. Every connection is served on a
// thread of its own, so a client that connects and sends nothing holds up no other. The TLS
// certificates come from a throwaway CA made when the first TLS server starts (a root, and an
// intermediate that the server sends with its certificate), so peer verification stays on.
//
// By default a connection carries one exchange and is closed, as the tests of byte-level
// faults expect; with KeepAlive(true) it carries requests until the client closes, asks to
// close, goes idle, or an answer's fault ends it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vendrel::fake {

struct ReceivedRequest {
    std::string method;
    std::string target;                    // the request target as sent ("/path?query")
    std::string version;                   // "HTTP/1.1"
    std::vector<std::string> headerLines;  // "Name: value", in the order received
    std::string body;
    // The connection that carried it: a number no other connection of the program has.
    std::uint64_t connection = 0;

    // The value of the first header with this name (case-insensitive), or "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct ScriptedAnswer {
    int status = 200;
    std::string body;
    std::vector<std::string> headers;  // extra header lines
    std::size_t chunkSize = 0;         // > 0: body written in pieces of this size, one by one
    std::chrono::milliseconds chunkPause{0};
    std::chrono::milliseconds delay{0};  // wait before answering
    bool hangUp = false;                 // close the connection without answering
    // Write the head and the first half of the body, then reset the connection (TCP RST).
    bool resetMidBody = false;
    // > 0: write the head and the first half of the body, then send nothing for this long
    // and close the connection without the rest.
    std::chrono::milliseconds stall{0};
    // Transport faults: the body cut off after this many bytes (the connection then closed),
    // the close made a reset (RST), the body sent chunked instead of with Content-Length,
    // the body repeated without end (until the client goes or the server stops).
    std::size_t cutAfter = static_cast<std::size_t>(-1);
    bool reset = false;
    bool chunked = false;
    bool endless = false;

    static ScriptedAnswer Ok(std::string body) {
        ScriptedAnswer a;
        a.body = std::move(body);
        return a;
    }
    static ScriptedAnswer Status(int status, std::string body = {}) {
        ScriptedAnswer a;
        a.status = status;
        a.body = std::move(body);
        return a;
    }
};

// The most a server reads of one request: a head (request line and header lines) longer than
// `head` is answered 431, a body declared longer than `body` 413, before more is read. The
// defaults leave room for the tests' longest values; the simulator's listeners take the
// tighter `Listener()` limits.
//
// `connections` > 0 bounds the connections served at once: when all are taken, a connection
// that waits for its next request is closed to make room for the new one, and when none
// waits the new one is closed at once (never queued). `headDeadline` > 0 is the time a
// request's head may take from its first byte (from the connection's first byte for the
// first request, the TLS handshake included), however the bytes are spread; a head not
// whole by then is answered 408 and the connection closed.
struct RequestLimits {
    std::size_t head = 1024 * 1024;
    std::size_t body = 16 * 1024 * 1024;
    std::size_t connections = 0;
    std::chrono::milliseconds headDeadline{0};
    static RequestLimits Listener() { return {64 * 1024, 1024 * 1024, 256, std::chrono::seconds(10)}; }
};

// Paths of the throwaway CA: `TrustedCaFile` signed the certificates of every TLS server
// made with Tls::Trusted; servers made with Tls::Untrusted use a CA that no bundle holds.
const std::string& TrustedCaFile();

class FakeServer {
public:
    // WrongName: a certificate from the trusted CA, but for another host name.
    // Expired: a certificate from the trusted CA for localhost whose validity ended a day ago.
    // SelfSigned: a certificate for localhost signed by its own key.
    // TrustedOrNone: each connection TLS as Trusted, or plain HTTP when its first byte does
    // not open a TLS handshake (one port for a host name that the client reaches both ways).
    enum class Tls { None, Trusted, Untrusted, WrongName, TrustedOrNone, Expired, SelfSigned };
    using Handler = std::function<ScriptedAnswer(const ReceivedRequest&)>;
    // Told once an exchange is over (the answer written, or the connection closed as the
    // answer asked), with the time from the whole request read to that moment.
    using Observer =
        std::function<void(const ReceivedRequest&, const ScriptedAnswer&, std::chrono::milliseconds)>;

    // Port 0 takes an ephemeral port; any other is bound as given (std::runtime_error when
    // it is taken).
    explicit FakeServer(Tls tls = Tls::Trusted, std::uint16_t port = 0);
    // A listening socket taken over as it is: its port, and the connections waiting in its
    // queue. The server owns the descriptor.
    struct Adopted {
        int fd;
    };
    FakeServer(Tls tls, Adopted listener);
    // A second descriptor of the listening socket, which the caller owns (-1 where there is
    // none to be had): it keeps the socket listening after this server has gone, for a
    // server made anew on the same port.
    int DuplicateListener() const;
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "localhost:PORT", ready for a host setting.
    std::string hostPort() const;
    // "https://localhost:PORT" or "http://localhost:PORT".
    std::string origin() const;

    // Answers are taken in order; when none is queued the default answer is given
    // (404 with an empty body unless set).
    void Enqueue(ScriptedAnswer answer);
    void SetDefault(ScriptedAnswer answer);
    // A handler replaces the queue: it decides every answer.
    void SetHandler(Handler handler);
    void SetObserver(Observer observer);
    void SetRequestLimits(RequestLimits limits);
    // On: connections persist between requests (HTTP/1.1). Set before the first client.
    void KeepAlive(bool keep);
    // The connections accepted so far, and those refused because all were taken.
    std::size_t Accepted() const { return accepted_; }
    std::size_t Refused() const { return refused_; }
    // Off: the server keeps no record of requests (a long-running server does not grow).
    void KeepRequests(bool keep);

    std::vector<ReceivedRequest> Requests() const;
    std::size_t RequestCount() const;
    // The only request received; throws std::logic_error (which fails a test) when there
    // was not exactly one.
    ReceivedRequest OnlyRequest() const;
    void ClearRequests();

private:
    void Start();
    // Waiting for a request (the first or the next), busy with one, closed to make room, or
    // closed by its own thread.
    enum class Phase { Waiting, Busy, Evicted, Closed };
    struct Slot {
        int fd = -1;
        std::uint64_t id = 0;
        std::atomic<Phase> phase{Phase::Waiting};
        std::atomic<std::int64_t> waitingSince{0};  // steady-clock ticks
        std::atomic<bool> done{false};
    };
    struct Connection {
        std::thread thread;
        std::shared_ptr<Slot> slot;
    };
    void Serve();
    bool MakeRoom(std::size_t limit);
    void HandleConnection(Slot& slot);
    ScriptedAnswer Decide(const ReceivedRequest& request);
    void Pause(std::chrono::milliseconds pause) const;

    Tls tls_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<Connection> connections_;  // the accepting thread's, then the destructor's
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    bool keepRequests_ = true;
    RequestLimits limits_;
    bool keepAlive_ = false;
    std::mutex closingMutex_;  // between an eviction and a connection's own close
    std::atomic<std::size_t> accepted_{0};
    std::atomic<std::size_t> refused_{0};
    std::vector<ScriptedAnswer> queue_;
    ScriptedAnswer default_ = ScriptedAnswer::Status(404);
    Handler handler_;
    Observer observer_;
    void* sslContext_ = nullptr;
};

// A fake HTTP proxy: logs the first line of each request it is asked to carry
// ("CONNECT localhost:PORT HTTP/1.1" or "GET http://... HTTP/1.1") and relays the bytes.
class FakeProxy {
public:
    FakeProxy();
    ~FakeProxy();
    FakeProxy(const FakeProxy&) = delete;
    FakeProxy& operator=(const FakeProxy&) = delete;

    std::uint16_t port() const { return port_; }
    std::string address() const;  // "http://127.0.0.1:PORT"
    std::vector<std::string> RequestLines() const;

private:
    void Serve();
    void Relay(int clientFd);

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::thread> relays_;
};

// A port on 127.0.0.1 that nothing listens on.
std::uint16_t ClosedPort();

}  // namespace vendrel::fake
