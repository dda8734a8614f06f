// The Twitch client identity and the request head shared by the Twitch API calls.
#include "twitch/api.hpp"

#include <cstring>

#include "vendrel.h"

namespace vendrel::twitch {
namespace {

constexpr std::size_t kClientIdCapacity = 256;

// Set before requests run and not changed while they run (like the proxy): no lock.
char TwitchClientId[kClientIdCapacity] = {};

}  // namespace

std::string CurrentClientId() { return std::string(TwitchClientId); }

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
    using vendrel::twitch::TwitchClientId;
    // A null or over-long text is refused and the old value kept: copying it would crash
    // or leave an ID cut at an arbitrary byte.
    if (!clientId) return ResultInvalidArgument;
    const std::size_t length = std::strlen(clientId);
    if (length >= sizeof TwitchClientId) return ResultInvalidArgument;
    std::memset(TwitchClientId, 0, sizeof TwitchClientId);
    std::memcpy(TwitchClientId, clientId, length);
    return ResultOk;
}
