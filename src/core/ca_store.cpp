#include "core/ca_store.hpp"

#ifndef _WIN32
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#endif

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>

namespace vendrel {

namespace {

std::atomic<std::size_t> gLoads{0};
std::atomic<long> gStoreSeconds{3600};

}  // namespace

std::size_t CaStoreLoads() { return gLoads.load(); }
void SetCaStoreSeconds(long seconds) { gStoreSeconds = seconds > 0 ? seconds : 3600; }

#ifndef _WIN32

namespace {

using Clock = std::chrono::steady_clock;

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using StorePtr = std::unique_ptr<X509_STORE, StoreFree>;

// libcurl's built-in CA file and folder, as a new handle has them.
const char* BuiltIn(CURL* handle, CURLINFO info) {
    char* text = nullptr;
    return curl_easy_getinfo(handle, info, &text) == CURLE_OK && text && *text ? text : nullptr;
}

// A store of the certificates in `file`, or those of the hashed `folder` where there is no
// file; the verification flags are the ones libcurl sets on its own store. Null when the
// file cannot be read (also when it holds no certificate).
StorePtr Parse(const char* file, const char* folder) {
    StorePtr store(X509_STORE_new());
    if (!store) return nullptr;
    if (file) {
        if (X509_STORE_load_file(store.get(), file) != 1) {
            ERR_clear_error();
            return nullptr;
        }
    } else if (folder) {
        // Certificates of a folder are read when a chain asks for them, under the store's
        // own lock; the folder is used only where no file names the system's store.
        if (X509_STORE_load_path(store.get(), folder) != 1) {
            ERR_clear_error();
            return nullptr;
        }
    }
    if (X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST) != 1) {
        return nullptr;
    }
    // OpenSSL fills a certificate's decoded extensions (key identifiers, constraints) the
    // first time a verification asks for them, writing into the shared certificate under a
    // lock of its own. Filled here, before the store is published, every connection's
    // verification only reads them.
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store.get());
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        if (X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i))) X509_check_purpose(cert, -1, 0);
    }
    ++gLoads;
    return store;
}

// The published store: never changed after it is made; a new setting or its age makes
// another in its place, and connections still holding the old one keep their reference.
class Stores {
public:
    ~Stores() {
        if (store_) X509_STORE_free(store_);
    }
    // A reference to the store for these files (the caller frees it), or null.
    X509_STORE* Take(const std::string& file, const char* folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = Clock::now();
        const bool fresh = store_ && file == file_ && now - made_ < std::chrono::seconds(gStoreSeconds.load());
        if (!fresh) {
            StorePtr parsed = Parse(file.empty() ? nullptr : file.c_str(), folder);
            if (!parsed) return nullptr;
            std::string key = file;  // may throw: nothing is published before it is whole
            if (store_) X509_STORE_free(store_);
            store_ = parsed.release();
            file_ = std::move(key);
            made_ = now;
        }
        if (X509_STORE_up_ref(store_) != 1) return nullptr;
        return store_;
    }

private:
    std::mutex mutex_;
    X509_STORE* store_ = nullptr;
    std::string file_;
    Clock::time_point made_;
};

Stores& TheStores() {
    static Stores* stores = new Stores;  // connections may still run while the process ends
    return *stores;
}

}  // namespace

extern "C" CURLcode CaStoreHook(CURL* handle, void* sslContext, void* target) {
    auto* request = static_cast<CaStoreRequest*>(target);
    try {
        const char* file = request->caBundle.empty() ? BuiltIn(handle, CURLINFO_CAINFO)
                                                     : request->caBundle.c_str();
        const char* folder = request->caBundle.empty() ? BuiltIn(handle, CURLINFO_CAPATH) : nullptr;
        X509_STORE* store = TheStores().Take(file ? file : "", folder);
        if (!store) {
            request->unreadable = file ? file : (folder ? folder : "");
            return CURLE_SSL_CACERT_BADFILE;
        }
        // The context takes over the reference taken for it.
        SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store);
        return CURLE_OK;
    } catch (const std::bad_alloc&) {
        return CURLE_OUT_OF_MEMORY;
    }
}

#else

extern "C" CURLcode CaStoreHook(CURL*, void*, void*) { return CURLE_OK; }

#endif

}  // namespace vendrel
