// Windows Sockets 2 and the local clock for the latency probe.
#if defined(_WIN32)
#include "platform/socket_system.hpp"

#include <windows.h>

#include "platform/tcp_probe.hpp"

namespace vendrel::platform {

static_assert(static_cast<std::intptr_t>(INVALID_SOCKET) == os::kNoSocket, "no socket is INVALID_SOCKET");

SocketLibrary::SocketLibrary() {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

SocketLibrary::~SocketLibrary() {
    if (started_) ::WSACleanup();
}

namespace os {

std::intptr_t OpenTcpSocket() { return static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)); }

bool ConnectSocket(std::intptr_t socket, const sockaddr_in& target) {
    return ::connect(static_cast<SOCKET>(socket), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
}

void CloseSocket(std::intptr_t socket) { ::closesocket(static_cast<SOCKET>(socket)); }

}  // namespace os

std::uint64_t LocalTimeTicks() {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    FILETIME ticks;
    if (!::SystemTimeToFileTime(&local, &ticks)) return 0;
    return (static_cast<std::uint64_t>(ticks.dwHighDateTime) << 32) | ticks.dwLowDateTime;
}

}  // namespace vendrel::platform
#endif
