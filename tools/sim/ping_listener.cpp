#include "sim/ping_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace vendrel::sim {

PingListener::PingListener(std::uint16_t port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) throw std::runtime_error("cannot open the latency probe's socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listenFd_);
        // The destructor does not run for a constructor that throws, so the socket has to be
        // closed by hand before this.
        throw std::runtime_error("cannot listen for the latency probe on 127.0.0.1");
    }
    // getsockname has overwritten the address, so a requested port 0 becomes the port the system
    // picked.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

PingListener::~PingListener() {
    stopping_ = true;
    thread_.join();
    ::close(listenFd_);
}

void PingListener::Serve() {
    while (!stopping_) {
        pollfd waiting{listenFd_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0 || !(waiting.revents & POLLIN)) continue;
        const int connection = ::accept(listenFd_, nullptr, nullptr);
        if (connection >= 0) {
            ::close(connection);
        } else if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
            // No file descriptor left, or no memory: the listener stays readable, so wait
            // rather than spin until the system has room again.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

}  // namespace vendrel::sim
