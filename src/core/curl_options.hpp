#pragma once
// Setting the options of one transfer in turn: after the first that fails no further one is
// set, and the caller does not send the request.
#include <curl/curl.h>

namespace vendrel {

class CurlOptions {
public:
    explicit CurlOptions(CURL* handle) : handle_(handle) {}
    template <typename Value>
    CurlOptions& Set(CURLoption option, Value value) {
        if (failed_ == CURLE_OK) failed_ = curl_easy_setopt(handle_, option, value);
        return *this;
    }
    // An option that only saves work, where this libcurl or its TLS backend lacks it.
    template <typename Value>
    CurlOptions& SetIfBuilt(CURLoption option, Value value) {
        if (failed_ != CURLE_OK) return *this;
        const CURLcode result = curl_easy_setopt(handle_, option, value);
        if (result != CURLE_NOT_BUILT_IN && result != CURLE_UNKNOWN_OPTION) failed_ = result;
        return *this;
    }
    CURL* handle() const { return handle_; }
    CURLcode failed() const { return failed_; }

private:
    CURL* handle_;
    CURLcode failed_ = CURLE_OK;
};

}  // namespace vendrel
