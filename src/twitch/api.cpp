// The Twitch client identity and the request head shared by the Twitch API calls.
#include "twitch/api.hpp"

#include "core/record_fields.hpp"
#include "vendrel.h"

namespace vendrel::twitch {
namespace {

constexpr std::size_t kClientIdCapacity = 256;

// Set before requests run and not changed while they run (like the proxy): no lock.
char gClientId[kClientIdCapacity] = {};

}  // namespace

std::string CurrentClientId() { return std::string(gClientId); }

Request WithApiHead(Request request, const char* accessToken, bool jsonBody) {
    request.Header("Accept: application/vnd.twitchtv.v3+json");
    if (jsonBody) request.Header("Content-Type: application/json");
    request.Header("Client-ID: " + CurrentClientId());
    if (accessToken) request.Header(std::string("Authorization: OAuth ") + accessToken);
    return request;
}

int ApiStatusResult(const Answer& answer) {
    return MapStatus(answer, {{200, ResultOk}, {401, ResultUnauthorized}}, ResultFailed);
}

}  // namespace vendrel::twitch

extern "C" VENDREL_API int VENDREL_CALL SetTwitchClientId(const char* clientId) {
    return vendrel::ReplaceWhole(vendrel::twitch::gClientId, clientId) ? ResultOk
                                                                       : ResultInvalidArgument;
}
