#pragma once
// One parsed store of trusted CA certificates for every TLS connection of the process, the
// system's or the host's own file (the CaBundle setting). libcurl 7.88 keeps a parsed store
// per handle at best (and none at all while a CA folder is set), so each new handle parsed
// the whole bundle again: 20 ms and 0.9 MB for the system store. The store is handed to each
// connection through CURLOPT_SSL_CTX_FUNCTION instead, with libcurl's own CA options unset.
//
// Only the OpenSSL backend has that hook: the Windows build (Schannel) keeps libcurl's own
// CA options, where the system store is Windows' own (shared by the process already) and a
// CaBundle file is read by libcurl for each new connection.
#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace vendrel {

#ifndef _WIN32
inline constexpr bool kSharedCaStore = true;
#else
inline constexpr bool kSharedCaStore = false;
#endif

// What a request hands to CaStoreHook: the CA setting it was set up with, and after a
// failed handshake set-up the file that could not be read.
struct CaStoreRequest {
    std::string caBundle;     // empty: the system's store (libcurl's built-in CA file)
    std::string unreadable;   // the file that could not be read, when none could be made
};

// The CURLOPT_SSL_CTX_FUNCTION of every request (its data a CaStoreRequest): hands the
// connection's TLS context the shared store (also for an HTTPS proxy's TLS), made first
// where there is none for this setting or where it is older than an hour. A store that
// cannot be made fails the connection with CURLE_SSL_CACERT_BADFILE.
extern "C" CURLcode CaStoreHook(CURL* handle, void* sslContext, void* request);

// How many stores were parsed since the process started (tests see sharing through it).
std::size_t CaStoreLoads();

// How long a store is kept before its files are read again (an hour). Tests shorten it.
void SetCaStoreSeconds(long seconds);

}  // namespace vendrel
