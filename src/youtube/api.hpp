#pragma once
// What every request to the YouTube Data API and Google's user info shares: the caller's
// access token as a bearer credential.
#include <string>

#include "core/exchange.hpp"

namespace vendrel::youtube {

// Adds "Authorization: Bearer <token>" to the request (Exchange refuses a token holding a
// line break with -2 before anything is sent).
inline Request WithBearer(Request request, const char* accessToken) {
    request.Header(std::string("Authorization: Bearer ") + accessToken);
    return request;
}

}  // namespace vendrel::youtube
