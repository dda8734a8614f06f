// BSD sockets and the wall clock for the latency probe.
#if !defined(_WIN32)
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket_system.hpp"
#include "platform/tcp_probe.hpp"

namespace vendrel::platform {

namespace {
// Seconds from 1601-01-01 (the FILETIME origin) to 1970-01-01 (the Unix epoch).
constexpr std::uint64_t kFileTimeEpochSeconds = 11644473600ULL;
constexpr std::uint64_t kTicksPerSecond = 10000000ULL;

// A blocking connect interrupted by a signal goes on in the background; wait for it to end
// and take its outcome.
bool FinishInterruptedConnect(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, -1);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    return error == 0;
}
}  // namespace

SocketLibrary::SocketLibrary() : started_(true) {}
SocketLibrary::~SocketLibrary() = default;

namespace os {

std::intptr_t OpenTcpSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

bool ConnectSocket(std::intptr_t socket, const sockaddr_in& target) {
    const int fd = static_cast<int>(socket);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return true;
    return errno == EINTR && FinishInterruptedConnect(fd);
}

void CloseSocket(std::intptr_t socket) { ::close(static_cast<int>(socket)); }

}  // namespace os

std::uint64_t LocalTimeTicks() {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
    std::tm local{};
    if (!::localtime_r(&now.tv_sec, &local)) return 0;
    // Local time, as the calendar shows it: UTC shifted by the zone's current offset.
    const long long seconds = static_cast<long long>(now.tv_sec) + local.tm_gmtoff;
    if (seconds < -static_cast<long long>(kFileTimeEpochSeconds)) return 0;
    const std::uint64_t sinceOrigin =
        static_cast<std::uint64_t>(seconds + static_cast<long long>(kFileTimeEpochSeconds));
    const std::uint64_t milliseconds = static_cast<std::uint64_t>(now.tv_nsec) / 1000000ULL;
    return sinceOrigin * kTicksPerSecond + milliseconds * kTicksPerMillisecond;
}

}  // namespace vendrel::platform
#endif
