#pragma once
// A small HTTP/HTTPS server on 127.0.0.1 that keeps each connection open for further
// requests (the fake server closes every connection after one answer), counts the
// connections it accepts, and can send an answer without end. Its certificate comes from a
// throwaway CA of its own (KeepAliveCaFile()), made when the first TLS server starts.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vendrel::fake {

const std::string& KeepAliveCaFile();

class KeepAliveServer {
public:
    enum class Tls { None, Trusted };
    explicit KeepAliveServer(Tls tls = Tls::Trusted);
    ~KeepAliveServer();
    KeepAliveServer(const KeepAliveServer&) = delete;
    KeepAliveServer& operator=(const KeepAliveServer&) = delete;

    // Every request is answered 200 with this body and its Content-Length ("ok" until set);
    // a request that says "Connection: close" has its connection closed after the answer.
    void SetBody(std::string body);
    // Every request is answered 200 with no length and bytes until the client goes away.
    void SetEndless();

    std::uint16_t port() const { return port_; }
    std::string hostPort() const;  // "localhost:PORT"
    std::string origin() const;    // "https://localhost:PORT" or "http://..."
    std::size_t Connections() const { return connections_; }
    std::size_t OpenConnections() const { return open_; }  // those the client has not closed
    std::size_t Requests() const { return requests_; }

private:
    void Serve();
    void Converse(int fd);

    Tls tls_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> connections_{0};
    std::atomic<std::size_t> open_{0};
    std::atomic<std::size_t> requests_{0};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::shared_ptr<const std::string> body_ = std::make_shared<const std::string>("ok");
    bool endless_ = false;
    std::vector<std::thread> conversations_;
    void* sslContext_ = nullptr;
};

}  // namespace vendrel::fake
