#pragma once
// The socket shim that the fake servers share: loopback listening and connecting, an accept
// that backs off when the system refuses, and `Stream`, one connection plain or TLS whose
// reads and writes wait on the socket (never longer than a deadline) and give up when the
// server stops. Internal to testing/fake_server.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace vendrel::fake::net {

using Clock = std::chrono::steady_clock;

// A write to a peer that has gone must fail, not end the program (SSL_write has no
// MSG_NOSIGNAL of its own): SIGPIPE is ignored from the first server on.
void IgnoreBrokenPipes();

int CloseSocket(int fd);
// Listens on 127.0.0.1:port; port 0 takes an ephemeral port and reports it back.
// std::runtime_error when it cannot.
int ListenOnLoopback(std::uint16_t& port);
int ConnectLoopback(std::uint16_t port);  // -1 when refused
std::uint16_t LocalPort(int fd);
// Another descriptor of the same socket, or -1 (where the system has no such call).
int DuplicateSocket(int fd);

// Waits for a connection while watching the stop flag; -1 once stopping. When accept fails
// (no file descriptor left, no memory) it waits a while before it tries again, rather than
// spinning on a listener that stays readable.
int AcceptOrStop(int listenFd, const std::atomic<bool>& stopping);

// Waits until `fd` has bytes to read (true), or the server stops, the deadline passes or
// nothing came for the idle limit (false).
bool WaitReadable(int fd, const std::atomic<bool>& stopping, Clock::time_point deadline = Clock::time_point::max());

// For blocking sockets: a read or a write that waits 5 s fails.
void SetTimeouts(int fd);
// Which of two sockets can be read (or has closed) within `ms`: bit 0 the first, bit 1 the
// second.
int ReadableOf(int first, int second, int ms);

// A TLS connection opens with a handshake record (content type 22); the byte stays unread.
bool OpensTlsHandshake(int fd);

// One accepted connection, plain or TLS. The socket is made non-blocking: every read and
// write waits through poll, in steps that watch the stop flag, so that no peer can hold a
// call past its deadline (a TLS record trickled in byte by byte included).
class Stream {
public:
    Stream(int fd, const std::atomic<bool>& stopping);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int fd() const { return fd_; }
    // The TLS handshake as the server, done by the deadline. False when it fails.
    bool AcceptTls(SSL_CTX* context, Clock::time_point deadline);
    // Bytes read (> 0), or 0 / -1 when the peer closed, failed, went quiet past the idle
    // limit or the deadline, or the server stops.
    long Read(char* out, std::size_t n, Clock::time_point deadline = Clock::time_point::max());
    // Bytes buffered and not yet read (TLS), so that a caller does not wait on the socket.
    bool HasPending() const;
    // All of it, or false; a peer that takes nothing for the write limit fails it.
    bool Write(const char* data, std::size_t n);
    // Closing then sends a TCP reset instead of an orderly end.
    void Abort();

private:
    bool WaitFor(short events, Clock::time_point deadline) const;

    int fd_;
    SSL* ssl_ = nullptr;
    const std::atomic<bool>& stopping_;
    bool aborted_ = false;
};

// "<temporary folder>/<name>XXXXXX" made into a new private folder; its path.
std::string MakeTempDir(const char* name);

}  // namespace vendrel::fake::net
