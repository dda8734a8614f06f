#include "fake_server/keep_alive_server.hpp"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <direct.h>
#include <process.h>
#define MSG_NOSIGNAL 0
namespace {
struct WinsockStart { WinsockStart() { WSADATA d; WSAStartup(MAKEWORD(2, 2), &d); } } winsockStart;
inline int CloseSocket(int fd) { return ::closesocket(static_cast<SOCKET>(fd)); }
inline int PollOne(int fd, int ms) {
    WSAPOLLFD p{};
    p.fd = static_cast<SOCKET>(fd);
    p.events = POLLIN;
    return ::WSAPoll(&p, 1, ms) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}
}  // namespace
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
namespace {
inline int CloseSocket(int fd) { return ::close(fd); }
inline int PollOne(int fd, int ms) {
    pollfd p{};
    p.fd = fd;
    p.events = POLLIN;
    return ::poll(&p, 1, ms) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}
}  // namespace
#endif

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vendrel::fake {
namespace {

void Extend(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension failed");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* NewCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    if (issuer) {
        Extend(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        Extend(cert, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        Extend(cert, signer, NID_ext_key_usage, "serverAuth");
    } else {
        Extend(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        Extend(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        Extend(cert, signer, NID_subject_key_identifier, "hash");
    }
    X509_sign(cert, issuerKey, EVP_sha256());
    return cert;
}

// One key, a CA and a leaf for "localhost", kept for the whole run.
struct Identity {
    EVP_PKEY* key = nullptr;
    X509* ca = nullptr;
    X509* leaf = nullptr;
    std::string caFile;

    Identity() {
        key = EVP_RSA_gen(2048);
        if (!key) throw std::runtime_error("key generation failed");
        ca = NewCert(key, "Vendrel Keep-Alive Test CA", nullptr, key, 1);
        leaf = NewCert(key, "localhost", ca, key, 2);
        // One file per test program: programs that run side by side (ctest -j) each make a CA
        // of their own, and each removes its file when it ends.
#if defined(_WIN32)
        const char* base = std::getenv("TEMP");
        caFile = std::string(base && *base ? base : ".") + "\\vendrel-keep-alive-ca-" +
                 std::to_string(::_getpid()) + ".pem";
#else
        const char* base = std::getenv("TMPDIR");
        caFile = std::string(base && *base ? base : "/tmp") + "/vendrel-keep-alive-ca-" +
                 std::to_string(::getpid()) + ".pem";
#endif
        FILE* f = std::fopen(caFile.c_str(), "w");
        if (!f) throw std::runtime_error("cannot write the CA file");
        PEM_write_X509(f, ca);
        std::fclose(f);
    }
    ~Identity() {
        std::remove(caFile.c_str());
        X509_free(leaf);
        X509_free(ca);
        EVP_PKEY_free(key);
    }
};

Identity& TheIdentity() {
    static Identity identity;
    return identity;
}

// A plain or TLS connection with reads that give up when the server stops.
class Link {
public:
    Link(int fd, SSL* ssl, const std::atomic<bool>& stopping) : fd_(fd), ssl_(ssl), stopping_(stopping) {}
    ~Link() {
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        CloseSocket(fd_);
    }
    long Read(char* out, int n) {
        while (!(ssl_ && SSL_pending(ssl_) > 0) && !PollOne(fd_, 50)) {
            if (stopping_) return -1;
        }
        return ssl_ ? SSL_read(ssl_, out, n) : ::recv(fd_, out, n, 0);
    }
    bool Write(const char* data, std::size_t n) {
        while (n > 0) {
            const int chunk = static_cast<int>(n > 65536 ? 65536 : n);
            const long w = ssl_ ? SSL_write(ssl_, data, chunk) : ::send(fd_, data, chunk, MSG_NOSIGNAL);
            if (w <= 0) return false;
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_;
    const std::atomic<bool>& stopping_;
};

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

const std::string& KeepAliveCaFile() { return TheIdentity().caFile; }

KeepAliveServer::KeepAliveServer(Tls tls) : tls_(tls) {
#if !defined(_WIN32)
    // A client that stops reading mid-answer must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (tls_ == Tls::Trusted) {
        Identity& identity = TheIdentity();
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, identity.leaf);
        SSL_CTX_use_PrivateKey(ctx, identity.key);
        sslContext_ = ctx;
    }
    listenFd_ = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0) {
        throw std::runtime_error("bind/listen failed");
    }
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

KeepAliveServer::~KeepAliveServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& conversation : conversations_) conversation.join();
    CloseSocket(listenFd_);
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
        if (!PollOne(listenFd_, 50)) continue;
        const int fd = static_cast<int>(::accept(listenFd_, nullptr, nullptr));
        if (fd < 0) continue;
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
    SSL* ssl = nullptr;
    if (sslContext_) {
        ssl = SSL_new(static_cast<SSL_CTX*>(sslContext_));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            ERR_clear_error();
            CloseSocket(fd);
            return;
        }
    }
    Link link(fd, ssl, stopping_);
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
