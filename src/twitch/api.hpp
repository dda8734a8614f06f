#pragma once
// What the requests to Twitch share: the reading of the status and of a refusal, and
// today's API ("Helix") head with the client ID the host registered.
#include <string>
#include <string_view>

#include "core/exchange.hpp"

namespace vendrel::twitch {

// 0 for an answer with status 200; otherwise the call's result: the exchange's own code
// when the transfer did not complete, -5 for 401, -1 for any other status.
int ApiStatusResult(const Answer& answer);

// Notes in the call report why Twitch refused, when `result` is a failure and an answer
// came, read where the call's face puts them (twitch/face.hpp). Returns `result`.
int NoteRefusal(const Answer& answer, int result);

// Reads the string after the key into `text`; whether the answer named the key.
bool StringFound(const Answer& answer, const char* key, std::string& text);

// A form body of name=value pairs, each value percent-encoded.
class Form {
public:
    Form& Add(const char* name, std::string_view value);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// POSTs the form to "https://" + TwitchIdHost + path (the identity service's token, device,
// validation and revocation endpoints).
Answer PostToId(const char* path, const Form& form);

// "https://" + TwitchApiHost + "/helix" + path and query.
std::string HelixUrl(std::string_view pathAndQuery);

// Adds today's API head: "Authorization: Bearer <token>", then "Client-Id: <client ID>".
Request WithHelixHead(Request request, const char* accessToken);

// -2, with the call report naming the argument, when a token or code the call sends holds a
// line break or another control character (most often a trailing newline kept from a file):
// Twitch would only refuse it, or the request could not carry it. Else 0.
int RefuseControlCharacters(const char* argument, const char* value);
// Whether the text holds a byte below 0x20 or 0x7F.
bool HasControlCharacter(const char* text);

// Today's API refuses every request without a client ID, so a call does not send one:
// -2, with the call report saying why, when none is set; else 0.
int RequireClientId();

// 0 for status 200 (and 204 when `noContentIsSuccess`, the answer of an update); otherwise
// the exchange's own code, -5 for 401, -18 for 429 (the rate limit spent), -1 for any other
// status, with Twitch's refusal noted.
int HelixStatusResult(const Answer& answer, bool noContentIsSuccess = false);

// The Helix GET of one path and query with the token, its status read by HelixStatusResult.
struct HelixAnswer {
    Answer answer;
    int result;
};
HelixAnswer HelixGet(const std::string& pathAndQuery, const char* accessToken);

}  // namespace vendrel::twitch
