#pragma once
// The peer of the latency probe: a plain TCP listener on 127.0.0.1 that takes every
// connection and closes it at once, which is all the probe measures.
#include <atomic>
#include <cstdint>
#include <thread>

namespace vendrel::sim {

class PingListener {
public:
    // Listening when it returns (port 0: an ephemeral one); throws std::runtime_error when it
    // cannot.
    explicit PingListener(std::uint16_t port = 0);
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
