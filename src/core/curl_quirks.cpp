#include "core/curl_quirks.hpp"

#include <algorithm>
#include <cctype>

namespace vendrel::curl_quirks {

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
