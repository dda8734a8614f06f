#pragma once
// What every request to the Twitch API shares: the client ID the host registered, the
// header lines in their fixed order, and the reading of the status; for the v3 API the
// original calls speak and for today's API ("Helix") at the same host.
#include <string>
#include <string_view>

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
// came. Today's API: its "message" as the reason and its "error" (the status's name) as the
// message; the original API's "error" as the reason and "message" as the message. Returns
// `result`.
int NoteRefusal(const Answer& answer, int result);

// "https://" + TwitchApiHost + "/helix" + path and query.
std::string HelixUrl(std::string_view pathAndQuery);

// Adds today's API head: "Authorization: Bearer <token>", then "Client-Id: <client ID>".
Request WithHelixHead(Request request, const char* accessToken);

// Today's API refuses every request without a client ID, so a call does not send one:
// -2, with the call report saying why, when none is set; else 0.
int RequireClientId();

// 0 for status 200 (and 204 when `noContentIsSuccess`, the answer of an update); otherwise
// the exchange's own code, -5 for 401, -1 for any other status, with Twitch's refusal noted.
int HelixStatusResult(const Answer& answer, bool noContentIsSuccess = false);

}  // namespace vendrel::twitch
