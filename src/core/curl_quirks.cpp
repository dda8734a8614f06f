#include "core/curl_quirks.hpp"

#include <algorithm>
#include <cctype>

namespace vendrel::curl_quirks {

namespace {

// Whether `text` begins with the scheme `scheme` and "://", in any case.
bool HasScheme(std::string_view text, std::string_view scheme) {
    if (text.size() < scheme.size() + 3 || text.compare(scheme.size(), 3, "://") != 0) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) return false;
    }
    return true;
}

bool HasNoScheme(std::string_view text) { return text.find("://") == std::string_view::npos; }

bool SentToProxyAsIs(std::string_view url, std::string_view proxy) {
    if (proxy.empty()) return false;
    const bool httpProxy = HasNoScheme(proxy) || HasScheme(proxy, "http") || HasScheme(proxy, "https");
    return httpProxy && (HasNoScheme(url) || HasScheme(url, "http"));
}

}  // namespace

std::string RequestTarget(std::string_view url, std::string_view proxy) {
    url = url.substr(0, std::min(url.find('#'), url.size()));
    if (SentToProxyAsIs(url, proxy)) return std::string(url);
    const std::size_t mark = url.find("://");
    std::size_t pathStart = mark == std::string_view::npos ? 0 : mark + 3;
    while (pathStart < url.size() && url[pathStart] != '/' && url[pathStart] != '?') ++pathStart;
    const std::string_view rest = url.substr(pathStart);
    if (!rest.empty() && rest.front() == '/') return std::string(rest);
    std::string target;
    target.reserve(rest.size() + 1);
    target += '/';
    target += rest;
    return target;
}

}  // namespace vendrel::curl_quirks
