#pragma once
// The exit statuses of `vendrel`, in one place: the table that `vendrel --help`, `vendrel help
// exit-codes`, the README and the man pages show, and the rules that turn a failed call into
// one of them. Pure functions over the call report, so that they can be tried with made-up
// reports; they call no export.
#include <cstddef>
#include <cstring>
#include <string>

#include "failure_text.hpp"
#include "vendrel.h"

namespace vendrel::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;       // the library or the service reported a failure
constexpr int kExitUsage = 2;        // the program was called the wrong way, or a local file
constexpr int kExitUnreachable = 3;  // the service could not be reached (transport, no client)
constexpr int kExitRefused = 4;      // the service refused the credentials

struct ExitCodeEntry {
    int status;
    const char* meaning;
};

// Every exit status with its meaning, in order. Whatever documents the statuses prints
// this table.
constexpr ExitCodeEntry kExitCodes[] = {
    {kExitOk, "the command succeeded (a check's verdict, true or false, is a success)"},
    {kExitFailed,
     "the library or the service reported a failure, or the answer could not be written; the "
     "reason is printed"},
    {kExitUsage,
     "the command line was wrong, or a file it names cannot be used (a settings, token or "
     "secret file that cannot be read, an output file that cannot be written)"},
    {kExitUnreachable,
     "the service (or the proxy) could not be reached: name lookup, connection, TLS, time-out"},
    {kExitRefused,
     "the service refused the credentials: a password, token, client or device code it does "
     "not accept, or a sign-in the user denied"},
};

namespace detail {

// Service reasons that refuse the caller's credentials, whichever call they come with
// (OAuth's error codes, Google's and Hitbox's own words, UStream's gateway).
constexpr const char* kRefusingReasons[] = {
    "invalid_grant", "invalid_client", "invalid_token", "unauthorized_client",
    "access_denied", "authError",      "auth_failed",   "invalid_login",
    "invalid_request_token", "expired_token", "authorization_declined",
};

// Calls whose "the answer lacks the expected value" is the service's way of saying no to
// the credentials: a sign-in answered without a token, a key page that knows no key for
// the login and password.
constexpr const char* kRefusalByMissingValue[] = {
    "GetHitBoxAccessTokenByAccount",
    "GetUStreamAccessToken",
    "GetJustinTVStreamKey",
    "GetUStreamUrlStreamBy3rdParty",
    // Twitch refuses the device code: expired, denied or unknown; the sign-in starts again.
    "GetTwitchDeviceAccessToken",
};

inline bool SameText(const std::string& a, const char* b) { return a == b; }

}  // namespace detail

// Whether a failed call (`function` returned `code`, the call report `report`) means that the
// service refused the credentials.
inline bool IsCredentialRefusal(const std::string& function, int code,
                                const VendrelCallReport& report) {
    if (code == ResultUnauthorized || code == ResultLoginTicketMissing) return true;
    if (code >= ResultOk) return false;
    // A failure to reach the service says nothing about the credentials.
    if (code == ResultTransportFailed || code == ResultClientUnavailable ||
        code == ResultInvalidArgument || code == ResultOutOfMemory ||
        code == ResultBufferTooSmall) {
        return false;
    }
    if (report.httpStatus == 401) return true;
    const std::string reason = ReportField(report.serviceReason);
    for (const char* refusing : detail::kRefusingReasons) {
        if (reason == refusing) return true;
    }
    if (code == ResultValueMissing) {
        for (const char* each : detail::kRefusalByMissingValue) {
            if (detail::SameText(function, each)) return true;
        }
    }
    return false;
}

// The exit status for a failed call.
inline int ExitStatusForFailure(const std::string& function, int code,
                                const VendrelCallReport& report) {
    switch (code) {
        case ResultOk:
            return kExitOk;
        case ResultTransportFailed:
        case ResultClientUnavailable:
            return kExitUnreachable;
        default:
            // An exchange that did not complete, whatever code the call made of it.
            if (report.transportCode != 0) return kExitUnreachable;
            return IsCredentialRefusal(function, code, report) ? kExitRefused : kExitFailed;
    }
}

}  // namespace vendrel::cli
