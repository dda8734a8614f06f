#pragma once
// The peer of the latency probe: a plain TCP listener on 127.0.0.1 that takes every
// connection and closes it at once, which is all the probe measures.
#include <atomic>
#include <cstdint>
#include <thread>

namespace vendrel::sim {

class PingListener {
public:
    PingListener();  // listening when it returns; throws std::runtime_error when it cannot
    ~PingListener();
    PingListener(const PingListener&) = delete;
    PingListener& operator=(const PingListener&) = delete;

    std::uint16_t port() const { return port_; }

private:
    void Serve();

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vendrel::sim
