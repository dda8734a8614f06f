// Commands about the library itself: its greeting and the proxy it uses.
#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

// Standard output led to standard error for as long as it lives, so that what the library
// prints itself does not break the one JSON object on standard output.
class StdoutToStderr {
public:
    StdoutToStderr() {
        std::fflush(stdout);
#if defined(_WIN32)
        saved_ = _dup(1);
        if (saved_ >= 0) _dup2(2, 1);
#else
        saved_ = dup(1);
        if (saved_ >= 0) dup2(2, 1);
#endif
    }
    ~StdoutToStderr() {
        std::fflush(stdout);
        if (saved_ < 0) return;
#if defined(_WIN32)
        _dup2(saved_, 1);
        _close(saved_);
#else
        dup2(saved_, 1);
        close(saved_);
#endif
    }
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

private:
    int saved_ = -1;
};

int Hello(const Arguments&) {
    int written = 0;
    if (JsonMode()) {
        const StdoutToStderr aside;
        written = HelloWorld();
    } else {
        // The library writes through its own C runtime on some systems: ours goes out first.
        std::fflush(stdout);
        written = HelloWorld();
    }
    if (written < 0) return ReportFailure("HelloWorld", written);
    Data()["written"] = written;
    return kExitOk;
}

int ProxyShow(const Arguments&) {
    char proxy[256] = {};
    int proxySize = static_cast<int>(sizeof proxy);
    const int result = GetVendrelProxy(proxy, &proxySize);
    if (result != ResultOk) return ReportFailure("GetVendrelProxy", result);
    const std::string shown = MaskProxyPassword(proxy);
    Data()["proxy"] = shown;
    Say(shown.empty() ? "no proxy: requests go straight to the services" : "proxy " + shown);
    return kExitOk;
}

}  // namespace

const Family& HelloFamily() {
    static const Family family{
        "hello",
        "Print the library's greeting",
        {{"", "", 0, 0, {}, "print the library's greeting (HelloWorld)",
          "Calls HelloWorld, which writes one line to standard output: a quick check that\n"
          "the library loads and its exports can be called. With --json the greeting goes\n"
          "to standard error.\n",
          "written (the characters the greeting took)", Hello}},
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
          "proxy (the address, its password as ****; \"\" for none)", ProxyShow}},
    };
    return family;
}

}  // namespace vendrel::cli
