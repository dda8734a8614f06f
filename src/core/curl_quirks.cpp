#include "core/curl_quirks.hpp"

#include <algorithm>
#include <cctype>

#include "core/ca_store.hpp"

namespace vendrel::curl_quirks {

void RepairResetDefaults(CurlOptions& o, const std::string& caBundle) {
    o.Set(CURLOPT_TCP_NODELAY, 1L)
        .Set(CURLOPT_SSL_ENABLE_ALPN, 1L)
        .Set(CURLOPT_EXPECT_100_TIMEOUT_MS, 1000L)
        .Set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE))
        .Set(CURLOPT_BUFFERSIZE, static_cast<long>(CURL_MAX_WRITE_SIZE))
        .Set(CURLOPT_UPLOAD_BUFFERSIZE, 65536L)
        .Set(CURLOPT_HAPPY_EYEBALLS_TIMEOUT_MS, CURL_HET_DEFAULT)
        .Set(CURLOPT_UPKEEP_INTERVAL_MS, CURL_UPKEEP_INTERVAL_DEFAULT)
        .Set(CURLOPT_MAXCONNECTS, 5L)
        .Set(CURLOPT_MAXLIFETIME_CONN, 0L)
        .Set(CURLOPT_HTTP09_ALLOWED, 0L);
#if LIBCURL_VERSION_NUM >= 0x075400
    // The built-in CA bundle and path (none on Schannel builds), as a new handle has them;
    // where the exchange hands every connection the shared store, it unsets them itself.
    if (kSharedCaStore) return;
    CURL* h = o.handle();
    const auto builtIn = [h](CURLINFO info) -> const char* {
        char* text = nullptr;
        return curl_easy_getinfo(h, info, &text) == CURLE_OK ? text : nullptr;
    };
    if (const char* file = builtIn(CURLINFO_CAINFO)) {
        if (caBundle.empty()) o.Set(CURLOPT_CAINFO, file);
        o.Set(CURLOPT_PROXY_CAINFO, file);
    }
    if (const char* path = builtIn(CURLINFO_CAPATH)) {
        o.Set(CURLOPT_CAPATH, path).Set(CURLOPT_PROXY_CAPATH, path);
    }
#else
    (void)caBundle;
#endif
}

namespace {

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// The scheme of a URL or proxy text, lower-cased; empty when it names none.
std::string SchemeOf(std::string_view text) {
    const std::size_t mark = text.find("://");
    return mark == std::string_view::npos ? std::string() : Lowered(text.substr(0, mark));
}

bool SentToProxyAsIs(std::string_view url, std::string_view proxy) {
    if (proxy.empty()) return false;
    const std::string proxyScheme = SchemeOf(proxy);
    const bool httpProxy = proxyScheme.empty() || proxyScheme == "http" || proxyScheme == "https";
    const std::string urlScheme = SchemeOf(url);
    return httpProxy && (urlScheme.empty() || urlScheme == "http");
}

}  // namespace

std::string RequestTarget(std::string_view url, std::string_view proxy) {
    url = url.substr(0, std::min(url.find('#'), url.size()));
    if (SentToProxyAsIs(url, proxy)) return std::string(url);
    const std::size_t mark = url.find("://");
    const std::size_t authority = mark == std::string_view::npos ? 0 : mark + 3;
    const std::size_t pathStart = std::min(url.find_first_of("/?", authority), url.size());
    std::string target(url.substr(pathStart));
    if (target.empty() || target.front() != '/') target.insert(0, 1, '/');
    return target;
}

}  // namespace vendrel::curl_quirks
