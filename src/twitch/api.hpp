#pragma once
// What every request to the Twitch API shares: the client ID the host registered, the
// header lines in their fixed order, and the reading of the status.
#include <string>

#include "core/exchange.hpp"

namespace vendrel::twitch {

// The stored client ID (empty until the host sets one).
std::string CurrentClientId();

// Adds the Twitch API head to a request, in this order: the v3 Accept line, the JSON
// content type when the request carries a JSON body, the client ID, and the OAuth
// authorization when an access token is given.
Request WithApiHead(Request request, const char* accessToken = nullptr, bool jsonBody = false);

// 0 for an answer with status 200; otherwise the call's result: the exchange's own code
// when the transfer did not complete, -5 for 401, -1 for any other status.
int ApiStatusResult(const Answer& answer);

// Notes in the call report why Twitch refused, when `result` is a failure and an answer
// came: its "error" (the status's name) and its "message". Returns `result`.
int NoteRefusal(const Answer& answer, int result);

}  // namespace vendrel::twitch
