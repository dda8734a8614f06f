#pragma once
// The system's socket calls under TcpSocket (BSD sockets, or Windows Sockets 2 on Windows),
// so that the socket itself is written once (tcp_probe.cpp) and each system file holds only
// what differs.
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstdint>

namespace vendrel::platform::os {

// No socket: -1 on POSIX, and Windows' INVALID_SOCKET (all bits set) as a signed integer.
inline constexpr std::intptr_t kNoSocket = -1;

// A new IPv4 TCP stream socket (not inherited by child programs where the system can say
// so), or kNoSocket.
std::intptr_t OpenTcpSocket();

// Connects, blocking; true when the connection was made.
bool ConnectSocket(std::intptr_t socket, const sockaddr_in& target);

void CloseSocket(std::intptr_t socket);

}  // namespace vendrel::platform::os
