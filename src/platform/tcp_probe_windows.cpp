// Windows Sockets 2 and the local clock for the latency probe.
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>

#include "platform/tcp_probe.hpp"

namespace vendrel::platform {

namespace {
const std::intptr_t kNoSocket = static_cast<std::intptr_t>(INVALID_SOCKET);
}  // namespace

SocketLibrary::SocketLibrary() {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

SocketLibrary::~SocketLibrary() {
    if (started_) ::WSACleanup();
}

TcpSocket::TcpSocket()
    : handle_(static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP))) {}

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::valid() const { return handle_ != kNoSocket; }

bool TcpSocket::Connect(const char* address, std::uint16_t port) {
    if (!valid()) return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = ::htons(port);
    // inet_addr answers INADDR_NONE for a text that is not dotted IPv4; that address is the
    // limited broadcast, which no TCP connection reaches anyway.
    const unsigned long converted = ::inet_addr(address);
    if (converted == INADDR_NONE) return false;
    target.sin_addr.s_addr = converted;
    return ::connect(static_cast<SOCKET>(handle_), reinterpret_cast<const sockaddr*>(&target),
                     sizeof target) == 0;
}

void TcpSocket::Close() {
    if (handle_ == kNoSocket) return;
    ::closesocket(static_cast<SOCKET>(handle_));
    handle_ = kNoSocket;
}

std::uint64_t LocalTimeTicks() {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    FILETIME ticks;
    if (!::SystemTimeToFileTime(&local, &ticks)) return 0;
    return (static_cast<std::uint64_t>(ticks.dwHighDateTime) << 32) | ticks.dwLowDateTime;
}

}  // namespace vendrel::platform
#endif
