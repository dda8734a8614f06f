#include "fake_server/fake_server.hpp"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <direct.h>
#define MSG_NOSIGNAL 0
namespace {
struct WinsockOnce { WinsockOnce() { WSADATA d; WSAStartup(MAKEWORD(2, 2), &d); } } winsockOnce;
inline int CloseSocket(int fd) { return ::closesocket(static_cast<SOCKET>(fd)); }
inline int PollSockets(pollfd* p, unsigned long n, int ms) { return ::WSAPoll(p, n, ms); }
inline char* MakeTempDir(char* pattern) {
    if (_mktemp_s(pattern, strlen(pattern) + 1) != 0) return nullptr;
    return _mkdir(pattern) == 0 ? pattern : nullptr;
}
}
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
namespace {
inline int CloseSocket(int fd) { return ::close(fd); }
inline int PollSockets(pollfd* p, unsigned long n, int ms) { return ::poll(p, n, ms); }
inline char* MakeTempDir(char* pattern) { return mkdtemp(pattern); }
}
#endif

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vendrel::fake {
namespace {

// ------------------------------------------------------------------ certificates

struct KeyAndCert {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

// One RSA key serves every certificate of the test run: generating a key is what makes
// start-up slow, and trust is decided by the issuer names and signatures, not by the keys.
EVP_PKEY* NewKey() {
    static EVP_PKEY* shared = [] {
        EVP_PKEY* key = EVP_RSA_gen(2048);
        if (!key) throw std::runtime_error("key generation failed");
        return key;
    }();
    EVP_PKEY_up_ref(shared);
    return shared;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension failed");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Valid from an hour ago for 30 days unless told otherwise (seconds from now). Without an
// issuer the certificate signs itself: a CA, or with `selfSignedLeaf` a server's own.
KeyAndCert MakeCert(const char* commonName, const KeyAndCert* issuer, long serial,
                    const char* altNames = "DNS:localhost,IP:127.0.0.1", long notBefore = -3600,
                    long notAfter = 3600L * 24 * 30, bool selfSignedLeaf = false) {
    KeyAndCert out;
    out.key = NewKey();
    out.cert = X509_new();
    X509_set_version(out.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(out.cert), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), notAfter);
    X509_set_pubkey(out.cert, out.key);
    X509_NAME* name = X509_get_subject_name(out.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* issuerCert = issuer ? issuer->cert : out.cert;
    X509_set_issuer_name(out.cert, X509_get_subject_name(issuerCert));
    if (issuer || selfSignedLeaf) {
        AddExtension(out.cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(out.cert, issuerCert, NID_subject_alt_name, altNames);
        AddExtension(out.cert, issuerCert, NID_ext_key_usage, "serverAuth");
        AddExtension(out.cert, issuerCert, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    } else {
        AddExtension(out.cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(out.cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(out.cert, issuerCert, NID_subject_key_identifier, "hash");
    }
    X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256());
    return out;
}

// "<temporary folder>/<name>" as a writable, zero-terminated pattern.
std::vector<char> TempDirPattern(const char* name) {
#if defined(_WIN32)
    const char* base = std::getenv("TEMP");
    std::string path = std::string(base && *base ? base : ".") + "\\" + name;
#else
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/" + name;
#endif
    return std::vector<char>(path.c_str(), path.c_str() + path.size() + 1);
}

struct Certificates {
    std::string dir;
    std::string trustedCaFile;
    KeyAndCert trustedCa, trustedLeaf, untrustedCa, untrustedLeaf, wrongNameLeaf, expiredLeaf,
        selfSigned;

    Certificates() {
        std::vector<char> pattern = TempDirPattern("vendrel-test-ca.XXXXXX");
        if (!MakeTempDir(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        dir = pattern.data();
        trustedCa = MakeCert("Vendrel Test CA", nullptr, 1);
        trustedLeaf = MakeCert("localhost", &trustedCa, 2);
        untrustedCa = MakeCert("Vendrel Untrusted CA", nullptr, 3);
        untrustedLeaf = MakeCert("localhost", &untrustedCa, 4);
        wrongNameLeaf = MakeCert("wrong-name.invalid", &trustedCa, 5, "DNS:wrong-name.invalid");
        expiredLeaf = MakeCert("localhost", &trustedCa, 6, "DNS:localhost,IP:127.0.0.1",
                               -3600L * 24 * 31, -3600L * 24);
        selfSigned = MakeCert("localhost", nullptr, 7, "DNS:localhost,IP:127.0.0.1", -3600,
                              3600L * 24 * 30, true);
        trustedCaFile = dir + "/ca.pem";
        FILE* f = std::fopen(trustedCaFile.c_str(), "w");
        if (!f) throw std::runtime_error("cannot write the CA file");
        PEM_write_X509(f, trustedCa.cert);
        std::fclose(f);
    }
    ~Certificates() {
        std::remove(trustedCaFile.c_str());
        ::rmdir(dir.c_str());
        for (auto* kc : {&trustedCa, &trustedLeaf, &untrustedCa, &untrustedLeaf, &wrongNameLeaf,
                         &expiredLeaf, &selfSigned}) {
            X509_free(kc->cert);
            EVP_PKEY_free(kc->key);
        }
    }
};

Certificates& Certs() {
    static Certificates certs;
    return certs;
}

// ------------------------------------------------------------------ sockets

// Listens on 127.0.0.1:port; port 0 takes an ephemeral port and reports it back.
int ListenOnLoopback(std::uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        CloseSocket(fd);
        throw std::runtime_error(port == 0 ? std::string("bind/listen failed")
                                           : "cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

int ConnectLoopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        CloseSocket(fd);
        return -1;
    }
    return fd;
}

// A poll entry that waits for `fd` to be readable (a SOCKET on Windows, an int elsewhere).
pollfd Readable(int fd) {
    pollfd p{};
    p.fd = static_cast<decltype(p.fd)>(fd);
    p.events = POLLIN;
    return p;
}

// Waits for a connection while watching the stop flag.
int AcceptOrStop(int listenFd, const std::atomic<bool>& stopping) {
    while (!stopping) {
        pollfd p = Readable(listenFd);
        int r = PollSockets(&p, 1, 50);
        if (r > 0 && (p.revents & POLLIN)) {
            int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd >= 0) return fd;
        }
    }
    return -1;
}

void SetTimeouts(int fd) {
#if defined(_WIN32)
    DWORD tv = 5000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&tv), sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&tv), sizeof tv);
#else
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
#endif
}

// Waits until `fd` has bytes to read (true), or the server stops or the client has sent
// nothing for a long while (false). A connection that idles costs its own thread only.
bool WaitReadable(int fd, const std::atomic<bool>& stopping) {
    constexpr int kIdleLimitMs = 60000;
    for (int waited = 0; !stopping && waited < kIdleLimitMs; waited += 50) {
        pollfd p = Readable(fd);
        if (PollSockets(&p, 1, 50) > 0) return true;
    }
    return false;
}

// A TLS connection opens with a handshake record (content type 22); the byte stays unread.
bool OpensTlsHandshake(int fd) {
    unsigned char first = 0;
    return ::recv(fd, reinterpret_cast<char*>(&first), 1, MSG_PEEK) == 1 && first == 0x16;
}

// A connection that is either plain or TLS.
class Stream {
public:
    Stream(int fd, SSL* ssl, const std::atomic<bool>& stopping) : fd_(fd), ssl_(ssl), stopping_(stopping) {}
    ~Stream() {
        if (ssl_) {
            if (!aborted_) SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        CloseSocket(fd_);
    }
    long Read(char* out, std::size_t n) {
        const bool buffered = ssl_ && SSL_pending(ssl_) > 0;
        if (!buffered && !WaitReadable(fd_, stopping_)) return -1;
        if (ssl_) return SSL_read(ssl_, out, static_cast<int>(n));
        return ::recv(fd_, out, n, 0);
    }
    bool Write(const char* data, std::size_t n) {
        while (n > 0) {
            long w = ssl_ ? SSL_write(ssl_, data, static_cast<int>(n))
                          : ::send(fd_, data, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }
    // Closing then sends a TCP reset instead of an orderly end.
    void Abort() {
        linger hard{};
        hard.l_onoff = 1;
        hard.l_linger = 0;
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
        aborted_ = true;
    }

private:
    int fd_;
    SSL* ssl_;
    const std::atomic<bool>& stopping_;
    bool aborted_ = false;
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 410: return "Gone";
        case 413: return "Content Too Large";
        case 415: return "Unsupported Media Type";
        case 421: return "Misdirected Request";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

enum class ReadOutcome { Request, Closed, Refused };

// Reads one request head and its Content-Length body. A head that grows past its limit, or
// a body whose declared length is past its limit, is refused before another byte is read
// (`refusal` then holds the answer): a client must not make the server hold what it sends.
ReadOutcome ReadRequest(Stream& stream, const RequestLimits& limits, ReceivedRequest& request,
                        ScriptedAnswer& refusal) {
    const auto refuse = [&refusal](int status, const char* why) {
        refusal = ScriptedAnswer::Status(status, why);
        refusal.headers.push_back("Content-Type: text/plain; charset=utf-8");
        return ReadOutcome::Refused;
    };
    std::string data;
    char chunk[4096];
    std::size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > limits.head) return refuse(431, "the request head is too large\n");
        // Never more than the limit and the end of the head in one read.
        const std::size_t room = std::min(sizeof chunk, limits.head + 4 - std::min(data.size(), limits.head));
        long n = stream.Read(chunk, room);
        if (n <= 0) return ReadOutcome::Closed;
        data.append(chunk, static_cast<std::size_t>(n));
    }
    if (headEnd > limits.head) return refuse(431, "the request head is too large\n");
    std::string head = data.substr(0, headEnd);
    std::string rest = data.substr(headEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    std::size_t sp1 = requestLine.find(' ');
    std::size_t sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return refuse(400, "not an HTTP request\n");
    request.method = requestLine.substr(0, sp1);
    request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t contentLength = 0;
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t next = head.find("\r\n", pos);
        if (next == std::string::npos) next = head.size();
        std::string line = head.substr(pos, next - pos);
        request.headerLines.push_back(line);
        if (Lower(line).rfind("content-length:", 0) == 0) {
            const std::size_t digits = line.find_first_not_of(' ', 15);
            if (digits == std::string::npos || line.find_first_not_of("0123456789", digits) != std::string::npos ||
                line.size() - digits > 18) {
                return refuse(400, "the Content-Length is not a number\n");
            }
            contentLength = std::strtoull(line.c_str() + digits, nullptr, 10);
            if (contentLength > limits.body) return refuse(413, "the request body is too large\n");
        }
        pos = next + 2;
    }
    while (rest.size() < contentLength) {
        long n = stream.Read(chunk, std::min(sizeof chunk, contentLength - rest.size()));
        if (n <= 0) return ReadOutcome::Closed;
        rest.append(chunk, static_cast<std::size_t>(n));
    }
    request.body = rest.substr(0, contentLength);
    return ReadOutcome::Request;
}

// Sleeps in small steps so that a server being torn down does not wait out a pause.
void PauseUnlessStopping(std::chrono::milliseconds pause, const std::atomic<bool>& stopping) {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (!stopping && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Writes the answer as it asks: whole, in paced pieces, cut off or not at all.
void WriteAnswer(Stream& stream, const ScriptedAnswer& answer, const std::atomic<bool>& stopping) {
    const auto Pause = [&stopping](std::chrono::milliseconds pause) { PauseUnlessStopping(pause, stopping); };
    Pause(answer.delay);
    if (answer.hangUp) return;
    // Closing with a zero linger time sends a reset instead of an orderly end.
    if (answer.reset) stream.Abort();
    const bool chunked = answer.chunked;
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) + "\r\n";
    if (chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (!answer.endless) {
        head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n";
    for (const auto& line : answer.headers) head += line + "\r\n";
    head += "\r\n";
    if (!stream.Write(head.data(), head.size())) return;
    if (answer.resetMidBody || answer.stall.count() > 0) {
        stream.Write(answer.body.data(), answer.body.size() / 2);
        if (answer.resetMidBody) {
            stream.Abort();
        } else {
            Pause(answer.stall);
        }
        return;
    }
    // One piece of body, framed as a chunk when chunked.
    const auto send = [&](const char* data, std::size_t n) {
        if (!chunked) return stream.Write(data, n);
        char size[24];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        return stream.Write(size, std::strlen(size)) && stream.Write(data, n) && stream.Write("\r\n", 2);
    };
    const std::size_t piece = answer.chunkSize ? answer.chunkSize : std::max<std::size_t>(answer.body.size(), 1);
    std::size_t sent = 0;
    do {
        for (std::size_t at = 0; at < answer.body.size() && !stopping; at += piece) {
            std::size_t n = std::min(piece, answer.body.size() - at);
            if (sent + n > answer.cutAfter) n = answer.cutAfter - sent;
            if (n > 0 && !send(answer.body.data() + at, n)) return;
            sent += n;
            if (sent >= answer.cutAfter) return;
            if (answer.chunkSize) Pause(answer.chunkPause);
        }
    } while (answer.endless && !stopping && !answer.body.empty());
    if (chunked) stream.Write("0\r\n\r\n", 5);
}

}  // namespace

const std::string& TrustedCaFile() { return Certs().trustedCaFile; }

std::string ReceivedRequest::Header(const std::string& name) const {
    const std::string prefix = Lower(name) + ":";
    for (const auto& line : headerLines) {
        if (Lower(line).rfind(prefix, 0) == 0) {
            std::size_t start = prefix.size();
            while (start < line.size() && line[start] == ' ') ++start;
            return line.substr(start);
        }
    }
    return {};
}

bool ReceivedRequest::HasHeader(const std::string& name) const {
    const std::string prefix = Lower(name) + ":";
    for (const auto& line : headerLines) {
        if (Lower(line).rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// ------------------------------------------------------------------ FakeServer

FakeServer::FakeServer(Tls tls, std::uint16_t port) : tls_(tls), port_(port) {
    if (tls_ != Tls::None) {
        Certificates& certs = Certs();
        const KeyAndCert& leaf = tls_ == Tls::Trusted || tls_ == Tls::TrustedOrNone ? certs.trustedLeaf
                                 : tls_ == Tls::WrongName                          ? certs.wrongNameLeaf
                                 : tls_ == Tls::Expired                            ? certs.expiredLeaf
                                 : tls_ == Tls::SelfSigned                         ? certs.selfSigned
                                                                                   : certs.untrustedLeaf;
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, leaf.cert);
        SSL_CTX_use_PrivateKey(ctx, leaf.key);
        sslContext_ = ctx;
    }
    try {
        listenFd_ = ListenOnLoopback(port_);
    } catch (...) {  // a port that is taken: the destructor will not run
        SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
        throw;
    }
    thread_ = std::thread([this] { Serve(); });
}

FakeServer::~FakeServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (Connection& connection : connections_) connection.thread.join();
    CloseSocket(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
}

std::string FakeServer::hostPort() const { return "localhost:" + std::to_string(port_); }

std::string FakeServer::origin() const {
    return std::string(tls_ == Tls::None ? "http://" : "https://") + hostPort();
}

void FakeServer::Enqueue(ScriptedAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(answer));
}

void FakeServer::SetDefault(ScriptedAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    default_ = std::move(answer);
}

void FakeServer::SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

void FakeServer::SetObserver(Observer observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

void FakeServer::SetRequestLimits(RequestLimits limits) {
    std::lock_guard<std::mutex> lock(mutex_);
    limits_ = limits;
}

void FakeServer::KeepRequests(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keepRequests_ = keep;
    if (!keep) requests_.clear();
}

std::vector<ReceivedRequest> FakeServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::size_t FakeServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

ReceivedRequest FakeServer::OnlyRequest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (requests_.size() != 1) {
        throw std::logic_error("expected exactly one request, received " +
                               std::to_string(requests_.size()));
    }
    return requests_.front();
}

void FakeServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

ScriptedAnswer FakeServer::Decide(const ReceivedRequest& request) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (keepRequests_) requests_.push_back(request);
        handler = handler_;
        if (!handler) {
            if (queue_.empty()) return default_;
            ScriptedAnswer next = std::move(queue_.front());
            queue_.erase(queue_.begin());
            return next;
        }
    }
    return handler(request);
}

void FakeServer::Serve() {
    while (!stopping_) {
        int fd = AcceptOrStop(listenFd_, stopping_);
        if (fd < 0) break;
        // Threads whose connection is over are joined as new ones come.
        connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                          [](Connection& c) {
                                              if (!*c.done) return false;
                                              c.thread.join();
                                              return true;
                                          }),
                           connections_.end());
        auto done = std::make_shared<std::atomic<bool>>(false);
        connections_.push_back({std::thread([this, fd, done] {
                                    HandleConnection(fd);
                                    *done = true;
                                }),
                                done});
    }
}

void FakeServer::Pause(std::chrono::milliseconds pause) const { PauseUnlessStopping(pause, stopping_); }

void FakeServer::HandleConnection(int fd) {
    SetTimeouts(fd);
    SSL* ssl = nullptr;
    if (sslContext_) {
        if (!WaitReadable(fd, stopping_)) {
            CloseSocket(fd);
            return;
        }
        if (tls_ != Tls::TrustedOrNone || OpensTlsHandshake(fd)) {
            ssl = SSL_new(static_cast<SSL_CTX*>(sslContext_));
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) != 1) {  // the client refused our certificate, or went away
                SSL_free(ssl);
                ERR_clear_error();
                CloseSocket(fd);
                return;
            }
        }
    }
    Stream stream(fd, ssl, stopping_);
    ReceivedRequest request;
    ScriptedAnswer refusal;
    RequestLimits limits;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        limits = limits_;
    }
    const ReadOutcome read = ReadRequest(stream, limits, request, refusal);
    if (read == ReadOutcome::Refused) WriteAnswer(stream, refusal, stopping_);
    if (read != ReadOutcome::Request) return;
    const auto start = std::chrono::steady_clock::now();
    const ScriptedAnswer answer = Decide(request);
    WriteAnswer(stream, answer, stopping_);
    Observer observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        observer = observer_;
    }
    if (observer) {
        observer(request, answer,
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
    }
}

// ------------------------------------------------------------------ FakeProxy

FakeProxy::FakeProxy() {
    listenFd_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

FakeProxy::~FakeProxy() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& relay : relays_) relay.join();
    CloseSocket(listenFd_);
}

std::string FakeProxy::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> FakeProxy::RequestLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void FakeProxy::Serve() {
    while (!stopping_) {
        int fd = AcceptOrStop(listenFd_, stopping_);
        if (fd < 0) break;
        relays_.emplace_back([this, fd] { Relay(fd); });
    }
}

void FakeProxy::Relay(int clientFd) {
    SetTimeouts(clientFd);
    std::string head;
    char buf[8192];
    while (head.find("\r\n\r\n") == std::string::npos) {
        long n = ::recv(clientFd, buf, sizeof buf, 0);
        if (n <= 0) {
            CloseSocket(clientFd);
            return;
        }
        head.append(buf, static_cast<std::size_t>(n));
    }
    const std::string firstLine = head.substr(0, head.find("\r\n"));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(firstLine);
    }
    // The target's port: "CONNECT host:port HTTP/1.1" or "GET http://host:port/... HTTP/1.1".
    const bool tunnel = firstLine.rfind("CONNECT ", 0) == 0;
    std::string authority = firstLine.substr(firstLine.find(' ') + 1);
    authority = authority.substr(0, authority.find(' '));
    if (!tunnel) {
        std::size_t scheme = authority.find("://");
        if (scheme != std::string::npos) authority = authority.substr(scheme + 3);
        authority = authority.substr(0, authority.find('/'));
    }
    std::size_t colon = authority.rfind(':');
    const auto port = static_cast<std::uint16_t>(
        colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1));
    int upstream = ConnectLoopback(port);
    if (upstream < 0) {
        const char refused[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        ::send(clientFd, refused, sizeof refused - 1, MSG_NOSIGNAL);
        CloseSocket(clientFd);
        return;
    }
    if (tunnel) {
        const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
        ::send(clientFd, ok, sizeof ok - 1, MSG_NOSIGNAL);
    } else {
        ::send(upstream, head.data(), head.size(), MSG_NOSIGNAL);
    }
    pollfd fds[2] = {Readable(clientFd), Readable(upstream)};
    bool open = true;
    while (open && !stopping_) {
        int r = PollSockets(fds, 2, 50);
        if (r <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            long n = ::recv(fds[i].fd, buf, sizeof buf, 0);
            if (n <= 0 || ::send(fds[1 - i].fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) < 0) {
                open = false;
            }
        }
    }
    CloseSocket(upstream);
    CloseSocket(clientFd);
}

// ------------------------------------------------------------------ helpers

std::uint16_t ClosedPort() {
    std::uint16_t port = 0;
    int fd = ListenOnLoopback(port);
    CloseSocket(fd);
    return port;
}

}  // namespace vendrel::fake
