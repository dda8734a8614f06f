#pragma once
// The per-thread report of the last export call: which export, which step of a chain
// failed, the last exchange's method, host, status and transport failure, the service's
// own reason and message, what a failed chain left behind, the result, and apart from the
// record the wait the service named before asking again. Exports start a
// report, the exchange and the services add to it, and the host reads it through
// GetVendrelLastCallReport. Nothing secret is written into it: the exchange notes only the
// host of a URL, and every text is cleared of the secrets the call registered (and of the
// proxy's credentials) in the forms services echo them, and of control characters. The
// releases (FreeUStreamChannelList, FreeYoutubeBroadcastList, FreeCdnRecommendationList,
// ClosePingService) leave the report of the call before them in place.
#include <string_view>

#include "vendrel.h"

namespace vendrel::report {

// Starts a new report for the calling thread: everything empty, the export's name set.
// False when the thread has no report and no memory is left to make one.
bool Begin(const char* exportName);

// The step of a chain about to run; it stays in the report only when the call fails.
void Step(const char* step);

// A value of the call that must never appear in the report (a token, a password, a code,
// a key, a secret, a ticket). Any occurrence in a text noted later, or earlier, is masked:
// as it is, percent-encoded once or twice, JSON-escaped (\uXXXX of any character too), as
// HTML character references or with its bytes 0x80-0xFF blanked, a value of hexadecimal
// digits in either case; a value of one to three characters only where it
// stands as a whole token (not next to a letter, digit, "-", "_" or ".").
void Secret(std::string_view value);

// The last exchange: its method, the host[:port] of its URL (never the path or query), the
// answer's status (0 when none came) and libcurl's result, text and error-buffer detail.
// The service's reason and message belong to one answer: a new exchange clears them.
void NoteExchange(const char* method, std::string_view url, long status, int transportCode,
              std::string_view transportText, std::string_view transportDetail);

// The wait in seconds the last exchange's answer named before asking again (0: none). A new
// exchange clears it, as it clears the service's reason and message.
void NoteWait(long seconds);

// The service's own reason and message, read from the last exchange's answer when it says
// why the service refused.
void ServiceError(std::string_view reason, std::string_view message);

// Why the library itself refused the call (a setting's rule, a value it will not send, a
// face without the export): the report's serviceMessage, with serviceReason empty. Every
// refusal of the library's own goes here, never through ServiceError.
void Refusal(std::string_view why);

// What a failed chain made and did not remove (for example a new broadcast's ID).
void LeftBehind(std::string_view what);

// Ends the report with the call's result and returns that result. A success keeps no
// failing step, reason or leftover. The texts the call noted are cleaned and masked here
// (or at a read before), once, with every secret the call registered; a text that cannot be
// cleaned for want of memory is left out.
int Finish(int result);

// A copy of the calling thread's report, every text noted so far cleaned and masked.
VendrelCallReport Copy();

// The wait the calling thread's last call was told (0 when none, or when it succeeded).
long NamedWait();

// The host[:port] part of a URL (after "scheme://", before the first "/", "?" or "#").
std::string_view UrlHost(std::string_view url);

}  // namespace vendrel::report
