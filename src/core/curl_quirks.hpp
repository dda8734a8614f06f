#pragma once
// The repairs the exchange makes around faults of the libcurl it is built with. Each names
// the versions it is for and what fixed it upstream, so that it can go once the oldest
// libcurl we build with has the fix. Nothing else of the exchange works around libcurl.
#include <curl/curl.h>

#include <string>
#include <string_view>

namespace vendrel::curl_quirks {

// Pooled handles are not passed through curl_easy_reset: in 7.88.1 it gives no result, and
// when it cannot copy the built-in CA strings (an allocation fails) it stops there, leaving
// the defaults it sets after them at zero (a receive buffer of 0 bytes fails the next TLS
// handshake). The exchange clears the options of a finished request itself instead.

// Whether the TLS session-ID cache must stay off. In 7.88.1, when libcurl cannot copy the
// TLS configuration while it stores a new session (an allocation fails), it frees the host
// name it had put in the cache slot but leaves the slot pointing at it; the next session
// stored there (TLS 1.3 sends two tickets per handshake; the pooled handle's next
// connection) frees it again. The session cache was written anew in 8.12.0. Connections
// stay open and are reused through pooled handles, so only resumption on a new connection
// is given up.
inline constexpr bool kSessionCacheUnsafe = LIBCURL_VERSION_NUM < 0x080c00;

// libcurl up to 8.17 (url.c: `(void)curl_url_get(... CURLUPART_QUERY ...)`, fixed in
// 8.18.0) drops the query of a URL when an allocation fails while it takes the URL apart,
// then sends the rest and reports success. Handing libcurl the request target itself means
// it never uses its own copy of the query.
inline constexpr bool kQueryCanBeLost = LIBCURL_VERSION_NUM < 0x081200;

// Whether libcurl percent-decodes what CURLOPT_PROXYUSERNAME and CURLOPT_PROXYPASSWORD hold,
// which they document as taken as they are: up to 8.7 (url.c, parse_proxy_auth; fixed in
// 8.8.0, curl/curl#13265). The exchange then hands them over percent-encoded, so that the
// proxy receives the user and password the proxy text names, decoded once.
inline constexpr bool kProxyCredentialsDecoded = LIBCURL_VERSION_NUM < 0x080800;

// The request target libcurl would send for `url` through `proxy` (empty: none): the
// absolute form (the URL without its fragment) for plain HTTP through an HTTP or HTTPS
// proxy, which libcurl does not tunnel; else the origin form (path and query, "/" for an
// empty path), also for HTTPS tunnelled through an HTTP proxy and through SOCKS proxies.
// A proxy text without a scheme names an HTTP proxy, as libcurl reads it.
std::string RequestTarget(std::string_view url, std::string_view proxy);

}  // namespace vendrel::curl_quirks
