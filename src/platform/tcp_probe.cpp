// The latency probe's socket, once for every system, over the calls of socket_system.hpp.
#include "platform/tcp_probe.hpp"

#include "platform/socket_system.hpp"

namespace vendrel::platform {

TcpSocket::TcpSocket() : handle_(os::OpenTcpSocket()) {}

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::valid() const { return handle_ != os::kNoSocket; }

bool TcpSocket::Connect(const char* address, std::uint16_t port) {
    if (!valid()) return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    // inet_addr answers INADDR_NONE for a text that is not dotted IPv4; that address is the
    // limited broadcast, which no TCP connection reaches anyway.
    const auto converted = ::inet_addr(address);
    if (converted == INADDR_NONE) return false;
    target.sin_addr.s_addr = converted;
    return os::ConnectSocket(handle_, target);
}

void TcpSocket::Close() {
    if (handle_ == os::kNoSocket) return;
    os::CloseSocket(handle_);
    handle_ = os::kNoSocket;
}

}  // namespace vendrel::platform
