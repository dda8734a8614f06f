#include "fake_server/keep_alive_server.hpp"

#include "fake_server/certificates.hpp"
#include "fake_server/net.hpp"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <openssl/ssl.h>

#include <cstdlib>
#include <stdexcept>

namespace vendrel::fake {
namespace {

using Link = net::Stream;

// Reads one request (head and Content-Length body) from `pending` and the link; false when
// the client went away. `closing` tells whether the client asked to close after the answer.
bool ReadRequest(Link& link, std::string& pending, bool& closing) {
    char chunk[8192];
    std::size_t headEnd;
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        const long n = link.Read(chunk, sizeof chunk);
        if (n <= 0) return false;
        pending.append(chunk, static_cast<std::size_t>(n));
    }
    std::size_t length = 0;
    for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
        const std::size_t at = pending.find(name);
        if (at != std::string::npos && at < headEnd) length = std::strtoul(pending.c_str() + at + 17, nullptr, 10);
    }
    while (pending.size() < headEnd + 4 + length) {
        const long n = link.Read(chunk, sizeof chunk);
        if (n <= 0) return false;
        pending.append(chunk, static_cast<std::size_t>(n));
    }
    closing = false;
    for (const char* name : {"\r\nConnection: close", "\r\nconnection: close"}) {
        const std::size_t at = pending.find(name);
        if (at != std::string::npos && at < headEnd) closing = true;
    }
    pending.erase(0, headEnd + 4 + length);
    return true;
}

}  // namespace

const std::string& KeepAliveCaFile() { return certificates::TrustedRootFile(); }

KeepAliveServer::KeepAliveServer(Tls tls) : tls_(tls) {
    net::IgnoreBrokenPipes();
    if (tls_ == Tls::Trusted) sslContext_ = certificates::NewServerContext(certificates::Leaf::Trusted);
    try {
        listenFd_ = net::ListenOnLoopback(port_);
    } catch (...) {
        SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
        throw;
    }
    thread_ = std::thread([this] { Serve(); });
}

KeepAliveServer::~KeepAliveServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& conversation : conversations_) conversation.join();
    net::CloseSocket(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
}

void KeepAliveServer::SetBody(std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = std::make_shared<const std::string>(std::move(body));
    endless_ = false;
}

void KeepAliveServer::SetEndless() {
    std::lock_guard<std::mutex> lock(mutex_);
    endless_ = true;
}

std::string KeepAliveServer::hostPort() const { return "localhost:" + std::to_string(port_); }

std::string KeepAliveServer::origin() const {
    return std::string(tls_ == Tls::None ? "http://" : "https://") + hostPort();
}

void KeepAliveServer::Serve() {
    while (!stopping_) {
        const int fd = net::AcceptOrStop(listenFd_, stopping_);
        if (fd < 0) break;
        // A head and a body written apart must not wait for the client's delayed ACK.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        ++connections_;
        ++open_;
        conversations_.emplace_back([this, fd] {
            Converse(fd);
            --open_;
        });
    }
}

void KeepAliveServer::Converse(int fd) {
    Link link(fd, stopping_);
    if (sslContext_ && !link.AcceptTls(static_cast<SSL_CTX*>(sslContext_), net::Clock::time_point::max())) return;
    std::string pending;
    bool closing = false;
    while (!stopping_ && ReadRequest(link, pending, closing)) {
        ++requests_;
        std::shared_ptr<const std::string> body;
        bool endless;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            body = body_;
            endless = endless_;
        }
        if (endless) {
            const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
            const std::string block(65536, 'e');
            if (!link.Write(head.data(), head.size())) return;
            while (!stopping_ && link.Write(block.data(), block.size())) {
            }
            return;
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body->size()) +
                                 (closing ? "\r\nConnection: close" : "") + "\r\n\r\n";
        if (!link.Write(head.data(), head.size()) || !link.Write(body->data(), body->size())) return;
        if (closing) return;
    }
}

}  // namespace vendrel::fake
