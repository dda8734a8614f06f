#include "fake_server/net.hpp"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <direct.h>
#define MSG_NOSIGNAL 0
namespace {
struct WinsockOnce { WinsockOnce() { WSADATA d; WSAStartup(MAKEWORD(2, 2), &d); } } winsockOnce;
inline int PollSockets(pollfd* p, unsigned long n, int ms) { return ::WSAPoll(p, n, ms); }
inline bool WouldBlock() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }
inline void MakeNonBlocking(int fd) {
    u_long on = 1;
    ::ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &on);
}
}  // namespace
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
namespace {
inline int PollSockets(pollfd* p, unsigned long n, int ms) { return ::poll(p, n, ms); }
inline bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
inline void MakeNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }
}  // namespace
#endif

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vendrel::fake::net {
namespace {

constexpr int kStepMs = 50;                                // how often a wait looks at the stop flag
constexpr auto kIdleLimit = std::chrono::seconds(60);     // a peer that sends nothing for this long
constexpr auto kWriteLimit = std::chrono::seconds(5);     // a peer that takes nothing for this long
constexpr auto kAcceptBackOff = std::chrono::milliseconds(100);

// Waits for the events on `fd` in steps; false when the stop flag is set or the time is up.
bool Wait(int fd, short events, const std::atomic<bool>& stopping, Clock::time_point until) {
    while (!stopping) {
        const auto now = Clock::now();
        if (now >= until) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        pollfd p{};
        p.fd = static_cast<decltype(p.fd)>(fd);
        p.events = events;
        if (PollSockets(&p, 1, static_cast<int>(std::min<long long>(left, kStepMs))) > 0) return true;
    }
    return false;
}

Clock::time_point Earlier(Clock::time_point deadline, Clock::duration limit) {
    return std::min(deadline, Clock::now() + limit);
}

}  // namespace

void IgnoreBrokenPipes() {
#if !defined(_WIN32)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

int CloseSocket(int fd) {
#if defined(_WIN32)
    return ::closesocket(static_cast<SOCKET>(fd));
#else
    return ::close(fd);
#endif
}

int ListenOnLoopback(std::uint16_t& port) {
    int fd = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    if (fd < 0) throw std::runtime_error("socket failed");
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        CloseSocket(fd);
        throw std::runtime_error(port == 0 ? std::string("bind/listen failed")
                                           : "cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

std::uint16_t LocalPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

int DuplicateSocket(int fd) {
#if defined(_WIN32)
    (void)fd;
    return -1;
#else
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
#endif
}

int ConnectLoopback(std::uint16_t port) {
    int fd = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        CloseSocket(fd);
        return -1;
    }
    return fd;
}

int AcceptOrStop(int listenFd, const std::atomic<bool>& stopping) {
    while (!stopping) {
        if (!Wait(listenFd, POLLIN, stopping, Clock::now() + std::chrono::milliseconds(kStepMs))) continue;
        const int fd = static_cast<int>(::accept(listenFd, nullptr, nullptr));
        if (fd >= 0) return fd;
#if !defined(_WIN32)
        // A connection that went before it was taken is no reason to wait.
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK) continue;
#endif
        const auto until = Clock::now() + kAcceptBackOff;
        while (!stopping && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

bool WaitReadable(int fd, const std::atomic<bool>& stopping, Clock::time_point deadline) {
    return Wait(fd, POLLIN, stopping, Earlier(deadline, kIdleLimit));
}

void SetTimeouts(int fd) {
#if defined(_WIN32)
    DWORD tv = 5000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&tv), sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&tv), sizeof tv);
#else
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
#endif
}

int ReadableOf(int first, int second, int ms) {
    pollfd p[2]{};
    p[0].fd = static_cast<decltype(p[0].fd)>(first);
    p[1].fd = static_cast<decltype(p[1].fd)>(second);
    p[0].events = p[1].events = POLLIN;
    if (PollSockets(p, 2, ms) <= 0) return 0;
    int ready = 0;
    for (int i = 0; i < 2; ++i) {
        if (p[i].revents & (POLLIN | POLLHUP | POLLERR)) ready |= 1 << i;
    }
    return ready;
}

bool OpensTlsHandshake(int fd) {
    unsigned char first = 0;
    return ::recv(fd, reinterpret_cast<char*>(&first), 1, MSG_PEEK) == 1 && first == 0x16;
}

Stream::Stream(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) { MakeNonBlocking(fd_); }

Stream::~Stream() {
    if (ssl_) {
        if (!aborted_) SSL_shutdown(ssl_);  // one close_notify, not waited on
        SSL_free(ssl_);
        ERR_clear_error();
    }
    CloseSocket(fd_);
}

bool Stream::WaitFor(short events, Clock::time_point deadline) const {
    return Wait(fd_, events, stopping_, deadline);
}

bool Stream::AcceptTls(SSL_CTX* context, Clock::time_point deadline) {
    ssl_ = SSL_new(context);
    if (!ssl_) return false;
    SSL_set_fd(ssl_, fd_);
    for (;;) {
        const int r = SSL_accept(ssl_);
        if (r == 1) return true;
        const int why = SSL_get_error(ssl_, r);
        // The client refused our certificate, went away or took too long.
        if ((why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) ||
            !WaitFor(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, Earlier(deadline, kIdleLimit))) {
            aborted_ = true;  // no close_notify after a failed handshake
            ERR_clear_error();
            return false;
        }
    }
}

bool Stream::HasPending() const { return ssl_ && SSL_pending(ssl_) > 0; }

long Stream::Read(char* out, std::size_t n, Clock::time_point deadline) {
    const int size = static_cast<int>(std::min<std::size_t>(n, 1 << 30));
    for (;;) {
        short waitFor = POLLIN;
        if (ssl_) {
            const int r = SSL_read(ssl_, out, size);
            if (r > 0) return r;
            const int why = SSL_get_error(ssl_, r);
            if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) {
                ERR_clear_error();
                return -1;
            }
            if (why == SSL_ERROR_WANT_WRITE) waitFor = POLLOUT;
        } else {
            const long r = ::recv(fd_, out, static_cast<std::size_t>(size), 0);
            if (r >= 0) return r;
            if (!WouldBlock()) return -1;
        }
        if (!WaitFor(waitFor, Earlier(deadline, kIdleLimit))) return -1;
    }
}

bool Stream::Write(const char* data, std::size_t n) {
    while (n > 0) {
        const int size = static_cast<int>(std::min<std::size_t>(n, 1 << 20));
        long w;
        short waitFor = POLLOUT;
        if (ssl_) {
            // A retry after WANT_WRITE passes the same bytes, as OpenSSL requires.
            w = SSL_write(ssl_, data, size);
            if (w <= 0) {
                const int why = SSL_get_error(ssl_, static_cast<int>(w));
                if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) {
                    ERR_clear_error();
                    return false;
                }
                if (why == SSL_ERROR_WANT_READ) waitFor = POLLIN;
            }
        } else {
            w = ::send(fd_, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
            if (w < 0 && !WouldBlock()) return false;
        }
        if (w > 0) {
            data += w;
            n -= static_cast<std::size_t>(w);
        } else if (!WaitFor(waitFor, Clock::now() + kWriteLimit)) {
            return false;
        }
    }
    return true;
}

void Stream::Abort() {
    linger hard{};
    hard.l_onoff = 1;
    hard.l_linger = 0;
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    aborted_ = true;
}

std::string MakeTempDir(const char* name) {
#if defined(_WIN32)
    const char* base = std::getenv("TEMP");
    std::string path = std::string(base && *base ? base : ".") + "\\" + name + "XXXXXX";
    std::vector<char> pattern(path.c_str(), path.c_str() + path.size() + 1);
    if (_mktemp_s(pattern.data(), pattern.size()) != 0 || _mkdir(pattern.data()) != 0) {
        throw std::runtime_error("cannot make a temporary folder");
    }
#else
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/" + name + "XXXXXX";
    std::vector<char> pattern(path.c_str(), path.c_str() + path.size() + 1);
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
#endif
    return pattern.data();
}

}  // namespace vendrel::fake::net
