// Commands about the library itself: its greeting and the proxy it uses.
#include <cstdio>

#include "cli.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

int Hello(const Arguments&) {
    // The library writes through its own C runtime on some systems: ours goes out first.
    std::fflush(stdout);
    const int written = HelloWorld();
    if (written < 0) return ReportFailure("HelloWorld", written);
    return kExitOk;
}

int ProxyShow(const Arguments&) {
    char proxy[256] = {};
    int proxySize = static_cast<int>(sizeof proxy);
    const int result = GetVendrelProxy(proxy, &proxySize);
    if (result != ResultOk) return ReportFailure("GetVendrelProxy", result);
    if (proxy[0] == '\0') {
        std::printf("no proxy: requests go straight to the services\n");
    } else {
        std::printf("proxy %s\n", MaskProxyPassword(proxy).c_str());
    }
    return kExitOk;
}

}  // namespace

const Family& HelloFamily() {
    static const Family family{
        "hello",
        "Print the library's greeting",
        {{"", "", 0, 0, {}, "print the library's greeting (HelloWorld)",
          "Calls HelloWorld, which writes one line to standard output: a quick check that\n"
          "the library loads and its exports can be called.\n",
          Hello}},
    };
    return family;
}

const Family& ProxyFamily() {
    static const Family family{
        "proxy",
        "The proxy that the library sends its requests through",
        {{"show", "", 0, 0, {}, "show the proxy the library uses (GetVendrelProxy)",
          "Shows the proxy address that the library holds after the global options have\n"
          "been applied: set one with 'vendrel --proxy URL proxy show'. A password in the\n"
          "address is shown as ****.\n",
          ProxyShow}},
    };
    return family;
}

}  // namespace vendrel::cli
