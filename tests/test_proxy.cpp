// The proxy as the host sets it: its credentials taken apart from its address when it is
// set (decoded as libcurl decodes a URL's user and password), texts that cannot be taken
// apart refused with the old value kept, and the credentials carried to the proxy on their own.
#include <gtest/gtest.h>

#include <string>

#include "core/call_frame.hpp"
#include "core/exchange.hpp"
#include "core/settings.hpp"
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

// libcurl gets the user and password apart from the address and sends them as they are:
// what reaches the proxy is the decoded pair, never a second decoding of it.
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

}  // namespace
