// The names and plain-language texts of the result codes, for hosts that show their user
// why a call failed. A text holds for every export that gives its code; the second sense a
// few by-position lookups give a code ("the index is past the list") is in their own docs. A switch over ResultCode, so that a new code without a name does not
// compile quietly.
#include "vendrel.h"

namespace {

struct ResultWords {
    const char* name;
    const char* text;
};

constexpr ResultWords kUnknown = {"unknown result code", "unknown result code"};

ResultWords WordsFor(int result) {
    switch (static_cast<ResultCode>(result)) {
        case ResultSlowDown:
            return {"ResultSlowDown", "polling too fast: wait longer between polls"};
        case ResultPending:
            return {"ResultPending", "waiting for the user to approve the sign-in"};
        case ResultOk:
            return {"ResultOk", "success"};
        case ResultFailed:
            return {"ResultFailed",
                    "the call failed: the service answered with an unexpected status or without "
                    "a verdict, or a local step failed"};
        case ResultInvalidArgument:
            return {"ResultInvalidArgument",
                    "invalid argument: a null pointer, a bad index, an unknown name or a value "
                    "that cannot be sent"};
        case ResultTransportFailed:
            return {"ResultTransportFailed",
                    "the exchange did not complete (name lookup, connection, TLS, time-out or "
                    "an answer too large)"};
        case ResultValueMissing:
            return {"ResultValueMissing",
                    "the answer did not hold the expected value, or came with an unexpected status"};
        case ResultUnauthorized:
            return {"ResultUnauthorized",
                    "the credentials or the token were refused"};
        case ResultBufferTooSmall:
            return {"ResultBufferTooSmall",
                    "a buffer is too small for the value, or the answer is larger than the call takes"};
        case ResultForbidden:
            return {"ResultForbidden", "the service forbids the request"};
        case ResultLoginTicketMissing:
            return {"ResultLoginTicketMissing", "the sign-in gave no ticket"};
        case ResultClientUnavailable:
            return {"ResultClientUnavailable", "no HTTP transfer handle could be had"};
        case ResultOutOfMemory:
            return {"ResultOutOfMemory", "the library ran out of memory"};
        case ResultStartTimeRejected:
            return {"ResultStartTimeRejected", "the service refused the scheduled start time"};
        case ResultEndTimeRejected:
            return {"ResultEndTimeRejected", "the service refused the scheduled end time"};
        case ResultValueRejected:
            return {"ResultValueRejected", "the service refused a value of the request"};
        case ResultStreamKeyMissing:
            return {"ResultStreamKeyMissing", "the answer carries no stream key"};
        case ResultEmbedSettingRejected:
            return {"ResultEmbedSettingRejected", "the service refused the embed setting"};
        case ResultRateLimited:
            return {"ResultRateLimited",
                    "the service refused the request for its rate or quota: try again later"};
        case ResultStreamingNotEnabled:
            return {"ResultStreamingNotEnabled",
                    "the channel cannot stream live: live streaming is not enabled for it"};
    }
    return kUnknown;
}

}  // namespace

extern "C" {

VENDREL_API const char* VENDREL_CALL VendrelResultName(int result) { return WordsFor(result).name; }

VENDREL_API const char* VENDREL_CALL VendrelResultText(int result) { return WordsFor(result).text; }

VENDREL_API const char* VENDREL_CALL GetVendrelVersion(int* major, int* minor, int* patch) {
    if (major) *major = VENDREL_VERSION_MAJOR;
    if (minor) *minor = VENDREL_VERSION_MINOR;
    if (patch) *patch = VENDREL_VERSION_PATCH;
    return VENDREL_VERSION_STRING;
}

}  // extern "C"
