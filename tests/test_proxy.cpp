// The proxy as the host sets it: its credentials taken apart from its address when it is
// set (decoded as libcurl decodes a URL's user and password), texts that cannot be taken
// apart refused with the old value kept, and the credentials carried to the proxy on their own.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "core/call_frame.hpp"
#include "core/call_report.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "fake_server/net.hpp"
#include "support/service_test.hpp"
#include "vendrel.h"

using namespace vendrel;

namespace {

std::string StoredProxy() {
    char buffer[256];
    int size = sizeof buffer;
    EXPECT_EQ(GetVendrelProxy(buffer, &size), 0);
    return buffer;
}

TEST(ProxyText, CredentialsAreTakenApartFromTheAddress) {
    const struct {
        const char* proxy;
        const char* address;
        const char* user;
        const char* password;
    } cases[] = {
        {"http://proxy:3128", "http://proxy:3128", "", ""},
        {"proxy:3128", "proxy:3128", "", ""},
        {"http://user:pw@proxy:3128", "http://proxy:3128", "user", "pw"},
        {"user:pw@proxy:3128", "proxy:3128", "user", "pw"},
        {"socks5h://us%65r:p%40ss%2Fw@proxy:1080", "socks5h://proxy:1080", "user", "p@ss/w"},
        // Typed as it is: the credentials run to the last "@".
        {"http://user:p@ss/w?rd@proxy:3128/", "http://proxy:3128/", "user", "p@ss/w?rd"},
        {"HTTPS://user@[::1]:3128", "HTTPS://[::1]:3128", "user", ""},
        {"http://:pw@proxy", "http://proxy", "", "pw"},
        {"http://u:p:q@proxy", "http://proxy", "u", "p:q"},
        // '+' is no blank in a URL, and a '%' without two hex digits stays.
        {"http://u:a+b%zz%4@proxy", "http://proxy", "u", "a+b%zz%4"},
        {"http://u:%C3%A4@proxy", "http://proxy", "u", "\xC3\xA4"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SetVendrelProxy(c.proxy), 0) << c.proxy;
        const ProxyRoute route = GetProxyRoute();
        EXPECT_EQ(route.address, c.address) << c.proxy;
        EXPECT_EQ(route.user, c.user) << c.proxy;
        EXPECT_EQ(route.password, c.password) << c.proxy;
        // The host reads back what it set.
        EXPECT_EQ(StoredProxy(), c.proxy);
    }
    SetVendrelProxy("");
}

TEST(ProxyText, TextsThatCannotBeTakenApartAreRefusedAndTheOldValueKept) {
    ASSERT_EQ(SetVendrelProxy("http://kept:3128"), 0);
    const std::string refused[] = {
        "http://user:pw@",             // no host after the credentials
        "http://user:pw@:3128",
        "http://user:pw@/path",
        "http://user:pa\r\nss@proxy",  // control characters, raw or encoded
        "http://proxy\n:3128",
        "http://proxy:3128\t",
        "http://u:p\x7F@proxy",
        "http://u:%0Dp@proxy",
        "http://%00u:p@proxy",
        "http://" + std::string(249, 'p'),  // 256 characters
    };
    for (const std::string& text : refused) {
        EXPECT_EQ(SetVendrelProxy(text.c_str()), ResultInvalidArgument) << text;
        // The report says what a proxy text must be, and quotes nothing of it.
        VendrelCallReport r{};
        GetVendrelLastCallReport(&r);
        EXPECT_EQ(std::string(r.serviceMessage).rfind("a proxy is [scheme://]", 0), 0u) << text;
        EXPECT_EQ(std::string(r.serviceMessage).find("user:"), std::string::npos) << text;
        EXPECT_EQ(StoredProxy(), "http://kept:3128") << text;
        EXPECT_EQ(GetProxyRoute().address, "http://kept:3128") << text;
    }
    EXPECT_EQ(SetVendrelProxy(nullptr), ResultInvalidArgument);
    EXPECT_EQ(SetVendrelProxy(("http://" + std::string(248, 'p')).c_str()), 0);  // 255
    SetVendrelProxy("");
}

class ProxyCredentials : public test::OriginalServiceTest {};

// libcurl gets the user and password apart from the address: what reaches the proxy is the
// decoded pair, never a second decoding of it.
TEST_F(ProxyCredentials, ReachTheProxyDecoded) {
    fake::FakeServer proxy(fake::FakeServer::Tls::None);
    proxy.SetDefault(fake::ScriptedAnswer::Ok("through"));
    ASSERT_EQ(SetVendrelProxy(("http://us%65r:p%40ss w+rd@" + proxy.hostPort()).c_str()), 0);
    const Answer answer = Exchange(Request::PlainGet("http://target.invalid/x"));
    ASSERT_EQ(answer.code(), 0);
    EXPECT_EQ(answer.body(), "through");
    const fake::ReceivedRequest request = proxy.OnlyRequest();
    EXPECT_EQ(request.target, "http://target.invalid/x");
    // base64 of "user:p@ss w+rd"
    EXPECT_EQ(request.Header("Proxy-Authorization"), "Basic dXNlcjpwQHNzIHcrcmQ=");

    // A proxy set without credentials afterwards sends none: the handle forgot them.
    proxy.ClearRequests();
    ASSERT_EQ(SetVendrelProxy(("http://" + proxy.hostPort()).c_str()), 0);
    ASSERT_EQ(Exchange(Request::PlainGet("http://target.invalid/y")).code(), 0);
    EXPECT_FALSE(proxy.OnlyRequest().HasHeader("Proxy-Authorization"));
}

#if !defined(MSG_NOSIGNAL)
#define MSG_NOSIGNAL 0  // Windows raises no signal for a write to a closed socket
#endif

// A SOCKS5 proxy on 127.0.0.1 that asks for a user and password (RFC 1929), keeps the last
// pair it was given, and answers the one HTTP request carried to it itself.
class Socks5Proxy {
public:
    Socks5Proxy() {
        fd_ = fake::net::ListenOnLoopback(port_);
        thread_ = std::thread([this] {
            int client;
            while ((client = fake::net::AcceptOrStop(fd_, stopping_)) >= 0) {
                Converse(client);
                fake::net::CloseSocket(client);
            }
        });
    }
    ~Socks5Proxy() {
        stopping_ = true;
        thread_.join();
        fake::net::CloseSocket(fd_);
    }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::pair<std::string, std::string> Credentials() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return {user_, password_};
    }

private:
    static bool Read(int fd, void* into, std::size_t n) {
        return n == 0 || ::recv(fd, static_cast<char*>(into), static_cast<int>(n), MSG_WAITALL) ==
                             static_cast<int>(n);
    }
    static bool ReadText(int fd, std::string& text) {
        unsigned char length = 0;
        if (!Read(fd, &length, 1)) return false;
        text.assign(length, '\0');
        return Read(fd, text.data(), length);
    }
    void Converse(int fd) {
        unsigned char greeting[2];
        if (!Read(fd, greeting, 2)) return;
        std::string methods(greeting[1], '\0');
        if (!Read(fd, methods.data(), methods.size())) return;
        ::send(fd, "\x05\x02", 2, MSG_NOSIGNAL);  // user and password, please
        unsigned char version = 0;
        std::string user, password;
        if (!Read(fd, &version, 1) || !ReadText(fd, user) || !ReadText(fd, password)) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            user_ = user;
            password_ = password;
        }
        ::send(fd, "\x01\x00", 2, MSG_NOSIGNAL);
        unsigned char request[4];
        if (!Read(fd, request, 4)) return;
        std::string host;
        if (request[3] == 3) {
            if (!ReadText(fd, host)) return;
        } else {
            host.assign(request[3] == 4 ? 16 : 4, '\0');
            if (!Read(fd, host.data(), host.size())) return;
        }
        unsigned char port[2];
        if (!Read(fd, port, 2)) return;
        ::send(fd, "\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10, MSG_NOSIGNAL);
        std::string in;
        char chunk[1024];
        while (in.find("\r\n\r\n") == std::string::npos) {
            const int n = static_cast<int>(::recv(fd, chunk, sizeof chunk, 0));
            if (n <= 0) return;
            in.append(chunk, static_cast<std::size_t>(n));
        }
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nthrough";
        ::send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string user_, password_;
};

// The user and password reach an HTTP, an HTTPS and a SOCKS5 proxy exactly as the proxy
// text names them: each %XX decoded once ("%2541" is "%41", not "A"), "+" and ":" as they
// stand, and "@" typed or encoded.
TEST_F(ProxyCredentials, ReachEveryKindOfProxyAsTheTextNamesThem) {
    const struct {
        const char* login;  // user[:password] as the proxy text spells it
        const char* user;
        const char* password;
    } cases[] = {
        {"bob:pct%2541x", "bob", "pct%41x"},
        {"bob:a%40b", "bob", "a@b"},
        {"bob:a@b", "bob", "a@b"},
        {"b%3Aob:a:b%3A", "b:ob", "a:b:"},
        {"bob:a+b%2B", "bob", "a+b+"},
        {"bob:100%", "bob", "100%"},
        {"bob:%25%25", "bob", "%%"},
    };
    fake::FakeServer http(fake::FakeServer::Tls::None);
    http.SetDefault(fake::ScriptedAnswer::Ok("through"));
    fake::FakeServer https(fake::FakeServer::Tls::Trusted);
    https.SetDefault(fake::ScriptedAnswer::Ok("through"));
    Socks5Proxy socks;
    for (const auto& c : cases) {
        const std::string basic = "Basic " + Base64(std::string(c.user) + ":" + c.password);
        for (fake::FakeServer* proxy : {&http, &https}) {
            const bool tls = proxy == &https;
            SCOPED_TRACE(std::string(c.login) + (tls ? " through an HTTPS proxy" : " through an HTTP proxy"));
            proxy->ClearRequests();
            const std::string text =
                std::string(tls ? "https://" : "http://") + c.login + "@" + proxy->hostPort();
            ASSERT_EQ(SetVendrelProxy(text.c_str()), 0);
            const Answer answer = Exchange(Request::PlainGet("http://target.invalid/x"));
            ASSERT_EQ(answer.code(), 0) << report::Copy().transportDetail;
            EXPECT_EQ(answer.body(), "through");
            EXPECT_EQ(proxy->OnlyRequest().Header("Proxy-Authorization"), basic);
        }
        SCOPED_TRACE(std::string(c.login) + " through a SOCKS5 proxy");
        ASSERT_EQ(SetVendrelProxy(("socks5h://" + std::string(c.login) + "@" + socks.hostPort()).c_str()), 0);
        const Answer answer = Exchange(Request::PlainGet("http://target.invalid/x"));
        ASSERT_EQ(answer.code(), 0) << report::Copy().transportDetail;
        EXPECT_EQ(answer.body(), "through");
        EXPECT_EQ(socks.Credentials(), std::make_pair(std::string(c.user), std::string(c.password)));
    }
    SetVendrelProxy("");
}

}  // namespace
