/**
 * @file vendrel.h
 * @brief The public C interface of Vendrel (Vendrel.dll / libvendrel.so).
 *
 * Every function runs synchronously on the caller's thread and returns a result code
 * (see ResultCode) unless its comment says otherwise; the library starts no threads.
 * Strings are 8-bit and zero-terminated; no character-set conversion takes place.
 * VendrelResultName and VendrelResultText turn a result code into words for a log or a
 * user.
 *
 * @section vendrel_common_results Results every service call may give
 *
 * Besides the codes each function lists, any call that talks to a service may return
 * ResultOutOfMemory when the library runs out of memory, and ResultInvalidArgument for a
 * value that goes into a request header (a token, a client ID) and holds a carriage return
 * or a line feed; nothing is sent then. (The settings that go into requests refuse such
 * values when they are set: see SetVendrelSetting.) TLS certificates and host names are
 * always verified.
 *
 * @section vendrel_time_limits Time and size limits of a request
 *
 * A request has a time-out of 10 seconds unless its function says otherwise: some take 30
 * seconds, and a few plain-HTTP requests have none of their own. A request with no time-out
 * of its own is aborted when it has run for 5 minutes in all. Every request also has a stall
 * guard: a transfer in which no byte moves for 60 seconds is aborted. No answer above 64 MiB
 * is kept: receiving stops there. Each of these gives ResultTransportFailed, and a chain of
 * requests stops at the step that failed.
 *
 * Two lookups by position use a code in a second sense, "the index is past the list":
 * ResultTransportFailed from GetYoutubeBroadcastInfo and GetCdnRecommendation (an index
 * not below the list's count), and ResultUnauthorized from UStream's by-position lookups
 * GetUStreamChannelInfo and GetUStreamChannelNameBy3rdParty (an index past the end of a
 * list that holds at least one channel). In those calls the code says nothing about the
 * network or about credentials. Hosts have always been handed these codes, so they stay;
 * VendrelResultText gives the common sense only.
 *
 * @section vendrel_buffers Caller buffers
 *
 * A text leaves the library through a character buffer and a pointer to its capacity in
 * bytes. A value of n characters fits when the capacity is at least n + 1; only a value
 * that fits is copied, always with its terminating zero. What is written back through the
 * size pointer depends on the function, which names its form:
 *   - "length on success": fits: copy, write n, ResultOk; too small: ResultBufferTooSmall,
 *     nothing written.
 *   - "needed on shortfall": fits: copy, size untouched, ResultOk; too small: write n + 1,
 *     ResultBufferTooSmall.
 *   - "both or neither": two values; both fit: copy both, ResultOk; either too small:
 *     write each value's n + 1 to its own size, copy neither, ResultBufferTooSmall.
 *   - "length always": n is written first; then copy and ResultOk, or
 *     ResultBufferTooSmall.
 *   - "verdict": the buffer (at least 6 bytes) receives "true" or "false"; the size
 *     pointer is output only and receives 4 or 5.
 *   - "fixed capacity": the capacity must reach a fixed figure the function names, else
 *     ResultBufferTooSmall; the size is never written.
 *
 * Records are plain C structures shared with the host: fields follow each other in the
 * order declared, integers on their natural 4-byte alignment. The static assertions at
 * the end of this file hold for 32-bit Windows and 64-bit Linux alike. Text fields that
 * the library fills are always zero-terminated within the field.
 *
 * @section vendrel_ownership Who frees what
 *
 * The library keeps no token, password or credential between calls: the host brings them
 * on every call and keeps what comes back. Strings passed in stay the caller's and are
 * copied when kept (the proxy, the Twitch client ID, the settings). Four calls hand out
 * memory that the host releases with the matching call, and with no other means:
 *   - GetYoutubeBroadcastList: FreeYoutubeBroadcastList.
 *   - GetCdnRecommendationList: FreeCdnRecommendationList.
 *   - GetUStreamChannelList: FreeUStreamChannelList (also after a failure once the array
 *     was allocated).
 *   - InitPingService: ClosePingService.
 *
 * The texts returned by VendrelResultName, VendrelResultText and GetVendrelVersion are
 * static; they are never freed.
 *
 * @section vendrel_threads Threads
 *
 * Every function may run on several threads at once. The library-wide state (the
 * settings, the proxy, the Twitch client ID: SetVendrelSetting, SetVendrelProxy,
 * SetTwitchClientId) may be changed while requests run on other threads: a call reads it
 * as one snapshot, taken at its first use, and sees each value whole, the old one or the
 * new one. An ingest count call (GetTwitchIngestServerCount, GetHITBOXIngestServerCount)
 * keeps its list in place while its request runs and replaces it in one step once the answer
 * is read (or empties it when the call fails), so a reader of the same list on another thread
 * sees the list before the refresh or after it, whole, never half-filled and never empty
 * while a refresh that succeeds is running.
 * Probes through one PingService handle take turns; a handle must not be closed while
 * another thread still uses it, and a list is not read on one thread while another frees
 * it. The call report (GetVendrelLastCallReport) is kept per thread.
 * Under Wine the Windows DLL makes its transfers one at a time, whichever threads call it:
 * Wine's Schannel (seen in 8.0) is not safe for TLS connections on several threads at once.
 */
#ifndef VENDREL_H
#define VENDREL_H

#include <stddef.h>

#include "vendrel_version.h"

/**
 * @def VENDREL_CALL
 * @brief The calling convention of every export: __cdecl on 32-bit Windows, the platform's
 *        default elsewhere.
 */
/**
 * @def VENDREL_API
 * @brief Marks a function as exported by the library (dllexport while building the DLL,
 *        dllimport for its hosts, default visibility for the shared library).
 */
#if defined(_WIN32) && !defined(_WIN64)
#  define VENDREL_CALL __cdecl
#else
#  define VENDREL_CALL
#endif

#if defined(_WIN32)
#  if defined(VENDREL_BUILDING)
#    define VENDREL_API __declspec(dllexport)
#  else
#    define VENDREL_API __declspec(dllimport)
#  endif
#elif defined(VENDREL_BUILDING) && (defined(__GNUC__) || defined(__clang__))
#  define VENDREL_API __attribute__((visibility("default")))
#else
#  define VENDREL_API
#endif

/**
 * @def VENDREL_STATIC_ASSERT
 * @brief Compile-time check that works in C++, C11 and C99 alike: stops the compilation
 *        when condition is false; tag names the check in the compiler's message.
 */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#  define VENDREL_STATIC_ASSERT(condition, tag) static_assert(condition, #tag)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define VENDREL_STATIC_ASSERT(condition, tag) _Static_assert(condition, #tag)
#else
#  define VENDREL_STATIC_ASSERT(condition, tag) \
     typedef char vendrel_static_assert_##tag[(condition) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------------------ */
/* Result codes                                                                         */
/* ------------------------------------------------------------------------------------ */

/**
 * @brief The result codes: every int function of this header returns one of these values.
 *
 * Positive values are device-flow states, ResultOk is success and negative values are
 * failures. -7 and -12 are never returned. VendrelResultName and VendrelResultText give a
 * code's name and a sentence for it. Two codes carry a second sense, "the index is past the
 * list", in four by-position lookups: see @ref vendrel_common_results.
 */
typedef enum ResultCode {
    /** Device-flow polling (GetYoutubeAccessToken): polled too often; wait longer between
        polls. */
    ResultSlowDown = 2,              /* device-flow polling: poll less often */
    /** Device-flow polling (GetYoutubeAccessToken): the user has not approved the sign-in
        yet. */
    ResultPending = 1,               /* device-flow polling: not approved yet */
    /** Success. */
    ResultOk = 0,
    /** The service answered with an unexpected HTTP status or without a verdict; also a
        failed probe and a few local failures each function names. */
    ResultFailed = -1,               /* unexpected HTTP status or answer without a verdict */
    /** A null pointer, a bad index or unknown type code, an unknown setting, a value out of
        range, or a request-header value that holds a line break. */
    ResultInvalidArgument = -2,      /* null pointer, bad index or unknown type code */
    /** The exchange did not complete: name lookup, connection, TLS, time-out or a stalled
        transfer. Also "index past the list" for GetYoutubeBroadcastInfo and
        GetCdnRecommendation: an index not below the list's count. */
    ResultTransportFailed = -3,      /* the exchange did not complete; index past a list */
    /** The answer lacks the expected value (some services' refusals arrive this way; each
        function says when). From a device-flow poll (GetYoutubeAccessToken,
        GetTwitchDeviceAccessToken): the sign-in was denied or has expired: ask the user to
        sign in again. */
    ResultValueMissing = -4,         /* the answer lacks the expected value */
    /** The service refused the credentials or the token (mostly HTTP 401). Also "index past
        the list" for UStream's by-position lookups GetUStreamChannelInfo and
        GetUStreamChannelNameBy3rdParty: an index past the end of a non-empty list. */
    ResultUnauthorized = -5,         /* credentials or token refused */
    /** A caller buffer is too small for the value (see @ref vendrel_buffers), or a value is
        too long for the library's own limit. */
    ResultBufferTooSmall = -6,       /* a caller buffer or an answer cap is too small */
    /** HTTP 403 from the YouTube API or Google's user information. */
    ResultForbidden = -8,            /* HTTP 403 from the YouTube API */
    /** The NicoNico login gave no ticket. */
    ResultLoginTicketMissing = -9,   /* NicoNico login gave no ticket */
    /** No HTTP transfer handle could be had. */
    ResultClientUnavailable = -10,   /* no HTTP transfer handle */
    /** The library ran out of memory; any call that talks to a service may give it. It can
        also mean that a server sent a single response header line over 100 KB (libcurl
        reports that as its own lack of memory); a response head over 300 KB in all gives
        ResultTransportFailed. */
    ResultOutOfMemory = -11,
    /** YouTube (HTTP 400): the scheduled start time is not in the future. */
    ResultStartTimeRejected = -13,   /* scheduled start not in the future */
    /** YouTube (HTTP 400): the scheduled end time is not after the scheduled start. */
    ResultEndTimeRejected = -14,     /* scheduled end not after the start */
    /** YouTube (HTTP 400 with the reason "invalid"): a value of the request was refused. */
    ResultValueRejected = -15,       /* YouTube: 400 with reason "invalid" */
    /** The Hitbox stream-key answer carries no key. */
    ResultStreamKeyMissing = -16,    /* Hitbox stream-key answer without a key */
    /** YouTube (HTTP 400): the embed setting was refused. */
    ResultEmbedSettingRejected = -17, /* YouTube refused the embed setting */
    /** The service refused the request for its rate or quota: HTTP 429, or Google's quota
        and rate refusals, where a function lists this code (the report's serviceReason tells
        "quotaExceeded", the project's daily units spent, from "rateLimitExceeded" and the
        like, too many requests in a short time). GetVendrelLastCallRetryAfter gives the
        wait the service named, if it named one. Retry later, not at once. */
    ResultRateLimited = -18,         /* HTTP 429 or a quota or rate refusal */
    /** YouTube: the channel cannot stream live (the reason "liveStreamingNotEnabled": live
        streaming is not enabled for the channel, or it is restricted). The user enables it
        at youtube.com/features; signing in again does not help. CheckYoutubeAccessTokenValid
        cannot tell it (a token of such a channel passes); the live calls give it. */
    ResultStreamingNotEnabled = -19  /* the channel cannot stream live */
} ResultCode;

/* ------------------------------------------------------------------------------------ */
/* Records shared with the host                                                         */
/* ------------------------------------------------------------------------------------ */

/**
 * @brief One ingest server of Twitch or Hitbox, in the layout the ingest caches keep.
 *
 * GetTwitchIngestServer and GetHITBOXIngestServer copy the two texts into the caller's
 * buffers; a host may keep them in this record, as each fits its field.
 */
typedef struct IngestServerEntry {
    /** Display name (Twitch) or ingest location (Hitbox), at most 127 characters. */
    char name[128]; /* display name, at most 127 characters */
    /** RTMP base URL, at most 127 characters. */
    char url[128];  /* RTMP base URL, at most 127 characters */
} IngestServerEntry;

/**
 * @brief One UStream channel of the array GetUStreamChannelList hands out.
 */
typedef struct UStreamChannelEntry {
    /** The channel's title, at most 255 characters. */
    char title[256];
    /** The channel's key, at most 19 characters. */
    char key[20];
} UStreamChannelEntry;

/**
 * @brief A latency probe for one ingest server; opaque to the host.
 *
 * Made by InitPingService, run by DoTwitchPing, released by ClosePingService. It keeps the
 * server's address and port and the last 100 connect times.
 */
typedef struct PingService PingService;

/**
 * @brief The host's OAuth client for Google, passed to the YouTube calls.
 *
 * The library reads it on each call and keeps nothing of it. Several calls only test it for
 * null (their comments say so).
 */
typedef struct YoutubeOauth2Client {
    /** The OAuth client ID. */
    char clientId[256];
    /** The OAuth client secret; sent only in the token requests' form. */
    char clientSecret[256];
    /** Never read. */
    char reserved[256];     /* never read */
    /** The grant GetYoutubeAccessToken uses: 0 or 4 the device grant; any other value the
        authorization-code grant. */
    int flowKind;           /* 0 or 4: device grant; other: authorization-code grant */
} YoutubeOauth2Client;

/**
 * @brief Answer of a device-code request (SendYoutubeOauth2Request,
 *        SendYoutubeUploadOauth2Request).
 */
typedef struct YoutubeDeviceCode {
    /** The device code to poll GetYoutubeAccessToken with. */
    char deviceCode[256];
    /** The code the user types in at verificationUrl. */
    char userCode[20];
    /** Where the user approves the sign-in. */
    char verificationUrl[256];
    /** Seconds until the codes expire (0 when the answer names none). */
    int expiresIn;          /* seconds */
    /** Seconds to wait between polls (0 when the answer names none). */
    int interval;           /* seconds between polls */
} YoutubeDeviceCode;

/** A capacity that always holds a Google access token with its terminating zero: Google
    issues access tokens of up to 2048 bytes
    (https://developers.google.com/identity/protocols/oauth2, "Token size").
    GetYoutubeAccessToken refuses less in `current`. */
#define VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY 2049
/** A capacity that always holds a Google refresh token with its terminating zero (Google
    issues them of up to 512 bytes); GetYoutubeAccessToken refuses less in `current`. */
#define VENDREL_GOOGLE_REFRESH_TOKEN_CAPACITY 513

/**
 * @brief Answer of a Twitch device-code request (SendTwitchDeviceCodeRequest); the layout
 *        of YoutubeDeviceCode.
 */
typedef struct TwitchDeviceCode {
    /** The device code to poll GetTwitchDeviceAccessToken with. */
    char deviceCode[256];
    /** The code the user types in at verificationUri. */
    char userCode[20];
    /** Where the user approves the sign-in (the code already filled in). */
    char verificationUri[256];
    /** Seconds until the codes expire (0 when the answer names none). */
    int expiresIn;          /* seconds */
    /** Seconds to wait between polls (0 when the answer names none). */
    int interval;           /* seconds between polls */
} TwitchDeviceCode;

/**
 * @brief One category (game) of a Twitch category search (SearchTwitchCategories).
 */
typedef struct TwitchCategory {
    /** Twitch's ID for the category (digits). */
    char id[32];
    /** The category's name as Twitch spells it, the name SetTwitchChannelInfo takes; cut at
        the last whole UTF-8 character that fits. */
    char name[256];
} TwitchCategory;

/**
 * @brief A Twitch channel's stream, as GetTwitchStreamStatus reads it.
 */
typedef struct TwitchStreamStatus {
    /** 1 while the channel is live, else 0 (and every other field is empty or 0). */
    int live;
    /** The viewers watching now. */
    int viewerCount;
    /** When the stream started, UTC in Twitch's form (e.g. "2021-03-10T15:04:21Z"). */
    char startedAt[32];
    /** The stream's title; cut at the last whole UTF-8 character that fits. */
    char title[256];
    /** The category being played; cut at the last whole UTF-8 character that fits. */
    char gameName[256];
} TwitchStreamStatus;

/** A capacity that always holds a Twitch access or refresh token with its terminating zero
    (GetTwitchDeviceAccessToken and RefreshTwitchAccessToken refuse less). */
#define VENDREL_TWITCH_TOKEN_CAPACITY 512

/**
 * @brief One YouTube broadcast: what a list holds, and what a write sends.
 */
typedef struct YoutubeBroadcastInfo {
    /** The broadcast's ID. */
    char id[256];
    /** The ID of the stream bound to it; empty when none is bound. */
    char boundStreamId[256]; /* empty when no stream is bound */
    /** The broadcast's title. */
    char title[256];
    /** The broadcast's description. */
    char description[10240];
    /** The privacy status as the service names it, e.g. "private". */
    char privacyStatus[12];
    /** 1 when the broadcast may be embedded, else 0. */
    int enableEmbed;         /* 1 or 0 */
    /** 1 when viewers may pause and rewind, else 0. */
    int enableDvr;           /* 1 or 0 */
    /** 1 when the broadcast is recorded from its start, else 0. */
    int recordFromStart;     /* 1 or 0 */
} YoutubeBroadcastInfo;

/**
 * @brief A broadcast list handed out by GetYoutubeBroadcastList; released with
 *        FreeYoutubeBroadcastList.
 *
 * Read its records with GetYoutubeBroadcastInfo.
 */
typedef struct YoutubeBroadcastList {
    /** The number of records. */
    int count;
    /** count records; null when count is 0. */
    YoutubeBroadcastInfo* items; /* count records; null when count is 0 */
} YoutubeBroadcastList;

/**
 * @brief A live stream's format and ingest settings.
 */
typedef struct YoutubeStreamInfo {
    /** The video format word, e.g. "720p". */
    char format[10];         /* video format word, e.g. "720p" */
    /** The RTMP ingest address. */
    char ingestionAddress[1024];
    /** The stream name to push under. */
    char streamName[1024];
    /** The backup RTMP ingest address. */
    char backupIngestionAddress[1024];
} YoutubeStreamInfo;

/**
 * @brief A live stream's health as YouTube reports it (GetYoutubeStreamHealth).
 */
typedef struct YoutubeStreamHealth {
    /** status.streamStatus: "active", "created", "error", "inactive" or "ready". */
    char streamStatus[16];
    /** status.healthStatus.status: "good", "ok", "bad", "noData" or "revoked". */
    char healthStatus[16];
    /** The reasons of status.healthStatus.configurationIssues, separated by ";" (those that
     *  fit whole; empty when there are none). */
    char issues[512];
} YoutubeStreamHealth;

/**
 * @brief A video's metadata.
 */
typedef struct YoutubeVideoInfo {
    /** The video's title. */
    char title[256];
    /** The tags, one per line, separated by single line feeds. */
    char tags[256];          /* one tag per line, separated by single line feeds */
    /** The video category's ID (see GetYoutubeCategoryList). */
    char categoryId[10];
} YoutubeVideoInfo;

/**
 * @brief One video category of GetYoutubeCategoryList.
 */
typedef struct YoutubeCategory {
    /** The category's ID. */
    char id[10];
    /** The category's title in the language asked for. */
    char title[256];
} YoutubeCategory;

/**
 * @brief A broadcast to create with its own schedule (CreateYoutubeBroadcastEventEx).
 */
typedef struct YoutubeBroadcastEvent {
    /** Out: the new broadcast's ID. */
    char id[256];            /* out: the new broadcast's ID */
    /** Out: the new stream's ID. */
    char boundStreamId[256]; /* out: the new stream's ID */
    /** The broadcast's title. */
    char title[256];
    /** The broadcast's description. */
    char description[10240];
    /** The privacy status as the service names it, e.g. "private". */
    char privacyStatus[10];
    /** The scheduled start, sent as given, e.g. "2030-01-01T10:00:00.000Z". */
    char scheduledStartTime[128]; /* sent as given, e.g. "2030-01-01T10:00:00.000Z" */
    /** The scheduled end, sent as given. */
    char scheduledEndTime[128];
    /** Nonzero when the broadcast may be embedded. */
    int enableEmbed;         /* nonzero for true */
    /** Nonzero when viewers may pause and rewind. */
    int enableDvr;
    /** Nonzero when the broadcast is recorded from its start. */
    int recordFromStart;
} YoutubeBroadcastEvent;

/**
 * @brief One recommended encoder setting.
 */
typedef struct CdnRecommendationItem {
    /** 1 when the service prescribes the setting; 0 when it is a suggestion. */
    int required;            /* 1: prescribed by the service; 0: suggested */
    /** The setting's key, e.g. "video_max_bitrate". */
    char name[128];          /* setting key, e.g. "video_max_bitrate" */
    /** How to read value: 0 a number; 1 a bit set; 2 an on/off switch. */
    int valueType;           /* 0: number; 1: bit set; 2: on/off switch */
    /** The recommended value. */
    int value;
} CdnRecommendationItem;

/**
 * @brief A recommendation list handed out by GetCdnRecommendationList; released with
 *        FreeCdnRecommendationList.
 *
 * Read its items with GetCdnRecommendation.
 */
typedef struct CdnRecommendationList {
    /** The number of filled items. */
    int count;                      /* filled items */
    /** 50 slots, the first count filled, the rest zero. */
    CdnRecommendationItem* items;   /* 50 slots, the first count filled, the rest zero */
} CdnRecommendationList;

/**
 * @brief What the calling thread's last export call did, for a host to tell its user why
 *        it failed; read with GetVendrelLastCallReport.
 *
 * Texts are zero-terminated and cut to fit their fields; a text that does not apply is
 * empty; in every text field (step included) control characters (bytes below 0x20, and
 * 0x7F) are written as blanks. The report
 * never holds a token, password, code, key, client secret, ticket or the proxy's user and
 * password, nor the path or query of a request (which carry them): values of the call that
 * are secret are masked as "***" wherever a service's or libcurl's text repeats them, as
 * they are, percent-encoded (either case of hex digits, "+" for a blank), JSON-escaped, with
 * their bytes 0x80 to 0xFF blanked (as NicoNico's answers are read), and a value of hex
 * digits (a digest) in either case. A secret of one to three characters is masked where it
 * stands as a whole token: at the start or end of the text or next to a character that is
 * not a letter, digit, "-", "_" or "."; inside a longer word it stays.
 *
 * The exports that write a report are every export except GetVendrelLastCallReport,
 * GetVendrelLastCallRetryAfter, VendrelResultName, VendrelResultText, GetVendrelVersion and
 * the releases FreeUStreamChannelList, FreeYoutubeBroadcastList, FreeCdnRecommendationList and
 * ClosePingService: a host can free a failed call's list first and read why it failed after.
 * SetVendrelSetting and GetVendrelSetting report too; for a refusal serviceMessage says why
 * ("unknown setting NAME (the closest is NAME)", or the setting's rule), never the value.
 *
 * serviceReason and serviceMessage hold one of two things. When a service refused, its own
 * reason and message, read from the answer of the last exchange (httpStatus is that answer's
 * status). When the library itself refused the call (a setting's rule, a value it will not
 * send, a buffer too small to ask with, an export the ServiceApi mode does not have),
 * serviceReason is empty and serviceMessage says why in the library's words; step names
 * the check when there is more than one. Every export follows this rule.
 *
 * The wait a refusing service named (Retry-After, Twitch's Ratelimit-Reset) is read apart
 * from the record, with GetVendrelLastCallRetryAfter.
 */
typedef struct VendrelCallReport {
    char exportName[64];       /**< The export called, e.g. "CreateStreamNow". */
    char step[64];             /**< The step of a chain that failed, e.g. "bind"; empty on success. */
    char method[8];            /**< The HTTP method of the call's last exchange. */
    char host[256];            /**< The host (and port) of the call's last exchange. */
    int httpStatus;            /**< The status of the last answer; 0 when none came. */
    int transportCode;         /**< libcurl's result code of the last exchange; 0 when it completed. */
    char transportText[128];   /**< libcurl's text for transportCode. */
    /** libcurl's own detail, e.g. "Could not resolve host: ...". A write (POST, PUT, PATCH,
        DELETE) is never sent twice: when its connection ends after it went out and before
        its answer, the call gives ResultTransportFailed and this says the service may have
        acted on it (look before writing again). A read may be sent again on a new
        connection. */
    char transportDetail[256];
    char serviceReason[128];   /**< The service's own error reason, e.g. "invalidTransition"; empty when the library refused. */
    char serviceMessage[512];  /**< The service's own error message, or why the library refused the call. */
    char leftBehind[256];      /**< What a failed chain made and left, e.g. a new broadcast's ID. */
    int result;                /**< The result code the call returned. */
} VendrelCallReport;

/* ------------------------------------------------------------------------------------ */
/* Library                                                                              */
/* ------------------------------------------------------------------------------------ */
/**
 * @defgroup vendrel_library Library
 * The proxy, the settings, result names and texts, and the version.
 */

/**
 * @brief Sets the proxy for all later requests.
 * @ingroup vendrel_library
 *
 * The user and password are taken apart from the address when the proxy is set and handed
 * to libcurl on their own, so that no error text of libcurl quotes them; they are
 * percent-decoded as libcurl decodes a URL's user and password (%XX is a byte, "+" stays).
 * The credentials run to the last "@" of the text, so a password typed with "@", "/" or "?"
 * stays whole; the user ends at the first ":". They are masked in every call report.
 * Storing the proxy already set changes nothing; a changed proxy closes the library's idle
 * connections at once. A proxy that cannot be reached is named in the report's
 * transportDetail ("via proxy HOST:PORT", without its credentials).
 *
 * @param[in] proxy  The proxy as libcurl takes it, [scheme://][user[:password]@]host[:port],
 *                   or "" for none; at most 255 characters. Copied. An empty proxy also turns
 *                   off the proxies named in the environment: the library reads nothing there.
 * @retval ResultOk              the proxy is stored.
 * @retval ResultInvalidArgument proxy is null, longer than 255 characters, holds a control
 *                               character, names no host after its credentials, or has a
 *                               user or password that decodes to a control character; the
 *                               old value is kept, and the call report's serviceMessage says
 *                               what a proxy text must be (quoting nothing of it).
 *
 * @sa @ref vendrel_threads (a library-wide setting)
 */
VENDREL_API int VENDREL_CALL SetVendrelProxy(const char* proxy);

/**
 * @brief Copies the proxy text that later requests use.
 * @ingroup vendrel_library
 *
 * The text is the one SetVendrelProxy stored, as the host gave it, credentials included: it
 * is the host's own value (the library never puts it in a report). A host that shows it to
 * its user masks the password itself.
 *
 * @param[out] proxy     Receives the proxy with its terminator ("" when none is set).
 * @param[in] proxySize  Fixed capacity: *proxySize must be at least 256. Never written.
 * @retval ResultOk              copied.
 * @retval ResultInvalidArgument proxy or proxySize is null.
 * @retval ResultBufferTooSmall  *proxySize is below 256; nothing copied.
 */
VENDREL_API int VENDREL_CALL GetVendrelProxy(char* proxy, int* proxySize);

/**
 * @brief Prints the greeting line "Hello World from DLL!" to standard output.
 * @ingroup vendrel_library
 *
 * @return The number of characters written (22), or the output routine's negative error; not a
 *         ResultCode.
 */
VENDREL_API int VENDREL_CALL HelloWorld(void);

/**
 * @brief Sets a named setting for the requests that follow.
 * @ingroup vendrel_library
 *
 * @param[in] name   One of the service hosts GoogleAccountsHost, GoogleApisHost,
 *                   GoogleOAuthHost, TwitchApiHost, TwitchWebHost, TwitchIngestHost,
 *                   TwitchIdHost, HitboxApiHost, UStreamWebHost, UStreamApiHost,
 *                   UStreamGatewayHost, NicoSecureHost, NicoLiveHost (each host[:port]); the
 *                   ports NicoSecurePort, NicoLivePort; DeviceGrantType; the service
 *                   credentials UStreamClientId, UStreamClientCredential, HitboxAppToken,
 *                   HitboxAppHash; CaBundle (a PEM file of CA certificates; empty means the
 *                   system's store); ServiceApi; TlsRevocation; IngestProtocol;
 *                   YoutubeLatency; YoutubeMadeForKids.
 *
 * ServiceApi is "current" (the default: the services as they answer today) or "original"
 * (every request exactly as first written). Which settings each mode reads: current —
 * GoogleOAuthHost (Google's sign-in), GoogleApisHost, TwitchApiHost (Helix),
 * TwitchIngestHost, TwitchIdHost; original — GoogleAccountsHost and DeviceGrantType (Google's
 * sign-in), GoogleApisHost, TwitchApiHost (kraken), TwitchWebHost. TwitchIdHost serves the
 * Twitch device sign-in in both modes; Hitbox, UStream and NicoNico read their own hosts in
 * both. A host that points the host settings at a test server must point those of the mode
 * it uses, or the calls reach the production services.
 *
 * TlsRevocation is "best-effort" (the default) or "strict". On Windows, best-effort counts a
 * revocation check that cannot be made (no CRL or OCSP server reachable) as passed, while a
 * certificate known to be revoked still fails; strict fails such a connection
 * (ResultTransportFailed). On Linux the setting is accepted and changes nothing: the OpenSSL
 * build makes no revocation check.
 *
 * IngestProtocol is "rtmp" (the default) or "rtmps": which address of an ingest server the
 * current mode hands out. With rtmps, GetTwitchIngestServer gives the base of Twitch's
 * url_template_secure (rtmps://...) and YouTube's stream records their RTMPS ingestion
 * addresses. The original mode ignores it.
 *
 * YoutubeLatency is "normal", "low" (the default) or "ultraLow": the latency of the
 * broadcasts the current mode writes (contentDetails.latencyPreference). YoutubeMadeForKids is
 * "unset" (the default: nothing is sent and the channel's default applies), "yes" or "no": a
 * new broadcast's status.selfDeclaredMadeForKids. The original mode ignores both.
 *
 * Storing the value a setting already has changes nothing. A changed CaBundle or
 * TlsRevocation (like a changed proxy) closes the library's idle connections at once; other
 * settings leave them open.
 * @param[in] value  The new value, at most 1023 characters, copied; "" restores the build's
 *                   default. A port is decimal digits from 1 to 65535. A host value is a
 *                   DNS name or IPv4 literal (ASCII letters, digits, "-" and ".") or a
 *                   bracketed IPv6 literal, with an optional ":port" of 1 to 65535.
 *                   UStreamClientCredential is 40 hexadecimal digits. UStreamClientId (at most
 *                   947 characters), HitboxAppToken and HitboxAppHash (at most 992 each) hold
 *                   no control character: they go into the sign-in bodies as they are.
 *                   DeviceGrantType is an absolute URI (scheme ":" rest) without blanks,
 *                   control characters, "&", "=" or "#".
 * @retval ResultOk              stored (or the default restored).
 * @retval ResultInvalidArgument name or value is null, the name is unknown, the value is over
 *                               1023 characters or breaks its setting's rule above; the old
 *                               value is kept, and the call report's serviceMessage says why
 *                               ("unknown setting NAME (the closest is NAME)", or "NAME: "
 *                               and the rule), never quoting the value.
 *
 * @sa @ref vendrel_threads (a library-wide setting)
 */
VENDREL_API int VENDREL_CALL SetVendrelSetting(const char* name, const char* value);

/**
 * @brief Reads a named setting back, as SetVendrelSetting takes its name.
 * @ingroup vendrel_library
 *
 * @param[in] name         A setting name of SetVendrelSetting.
 * @param[out] value       Receives the value in force (the build's default when none was
 *                         set). The credential settings (UStreamClientId,
 *                         UStreamClientCredential, HitboxAppToken, HitboxAppHash) read back
 *                         as "***" when they hold a value and "" when they do not.
 * @param[in,out] valueSize  Capacity of value. Buffer form: needed on shortfall (receives
 *                         n + 1, nothing copied).
 * @retval ResultOk              copied.
 * @retval ResultInvalidArgument a null pointer or an unknown name (the call report's
 *                               serviceMessage says "unknown setting NAME (the closest is
 *                               NAME)").
 * @retval ResultBufferTooSmall  the value does not fit; *valueSize receives n + 1.
 */
VENDREL_API int VENDREL_CALL GetVendrelSetting(const char* name, char* value,
                                               unsigned int* valueSize);

/**
 * @brief The name of the setting at a position, and whether it holds a credential: a host
 *        that shows a settings page lists every setting with it, without a copy of its own.
 * @ingroup vendrel_library
 *
 * @param[in] index          0 to the number of settings less one; the first index that
 *                           gives ResultInvalidArgument is the number of settings.
 * @param[out] name          Receives the name as SetVendrelSetting takes it.
 * @param[in] nameSize       Capacity of name. Buffer form: fixed capacity (the name and its
 *                           zero must fit; no name is longer than 63 characters).
 * @param[out] isCredential  Receives 1 for a credential setting (read back as "***" by
 *                           GetVendrelSetting, and not to be passed where other users can
 *                           see it, such as a command line), else 0.
 * @retval ResultOk              copied.
 * @retval ResultInvalidArgument a null pointer, nameSize below 1, or an index negative or
 *                               past the last setting (the call report's serviceMessage
 *                               says how many there are).
 * @retval ResultBufferTooSmall  the name and its zero do not fit in nameSize; nothing copied.
 */
VENDREL_API int VENDREL_CALL GetVendrelSettingInfo(int index, char* name, int nameSize,
                                                   int* isCredential);

/**
 * @brief The name of a result code as this header spells it, e.g. "ResultTransportFailed".
 * @ingroup vendrel_library
 *
 * @param[in] result  Any int a function of this header returned.
 * @return A static text, never null and never to be freed: the code's name, or "unknown result
 *         code" for a value that is no ResultCode.
 */
VENDREL_API const char* VENDREL_CALL VendrelResultName(int result);

/**
 * @brief A short sentence saying what a result code means, for a host to show its user.
 * @ingroup vendrel_library
 *
 * @param[in] result  Any int a function of this header returned.
 * @return A static text, never null and never to be freed, or "unknown result code" for a
 *         value that is no ResultCode. The text holds for every export that gives the code;
 *         the second sense four by-position lookups give ResultTransportFailed and
 *         ResultUnauthorized ("the index is past the list", see @ref vendrel_common_results)
 *         is in those lookups' own docs, not in the text.
 */
VENDREL_API const char* VENDREL_CALL VendrelResultText(int result);

/**
 * @brief The version of the library actually loaded.
 * @ingroup vendrel_library
 *
 * @param[out] major  Receives the major version; may be null.
 * @param[out] minor  Receives the minor version; may be null.
 * @param[out] patch  Receives the patch version; may be null.
 * @return A static text "MAJOR.MINOR.PATCH", never null and never to be freed. Compare with
 *         VENDREL_VERSION_MAJOR, VENDREL_VERSION_MINOR and VENDREL_VERSION_PATCH to find a
 *         host built against another version.
 */
VENDREL_API const char* VENDREL_CALL GetVendrelVersion(int* major, int* minor, int* patch);

/**
 * @brief Copies the report of the calling thread's last export call.
 * @ingroup vendrel_library
 *
 * Every export except this one, VendrelResultName, VendrelResultText, GetVendrelVersion
 * and the releases (FreeUStreamChannelList, FreeYoutubeBroadcastList,
 * FreeCdnRecommendationList, ClosePingService) starts a new report for its thread, so the
 * report always tells of the thread's own last reporting call, also after the host freed
 * what that call handed out; before any call it is all empty. Safe on any thread.
 *
 * @param[out] report  Receives the report.
 * @retval ResultOk              The report was copied.
 * @retval ResultInvalidArgument @p report is null.
 */
VENDREL_API int VENDREL_CALL GetVendrelLastCallReport(VendrelCallReport* report);

/**
 * @brief How long the service asked the calling thread's last call to wait before asking
 *        again.
 * @ingroup vendrel_library
 *
 * Read from the last answer of the last export call on this thread (as the call report is):
 * its Retry-After header, in seconds or as an HTTP date (YouTube, Google), on a refusal
 * (HTTP status 400 and above); or, on HTTP 429, Twitch's Ratelimit-Reset (a Unix time),
 * counted from now. 0 when that answer named no wait, named one already past, or the call
 * succeeded. At most 604800 (a week). Most useful after ResultRateLimited.
 *
 * @param[out] seconds  Receives the wait in seconds.
 * @retval ResultOk              *seconds written.
 * @retval ResultInvalidArgument @p seconds is null.
 */
VENDREL_API int VENDREL_CALL GetVendrelLastCallRetryAfter(int* seconds);

/* ------------------------------------------------------------------------------------ */
/* Twitch                                                                               */
/* ------------------------------------------------------------------------------------ */
/**
 * @defgroup vendrel_twitch Twitch
 * Ingest servers, stream key, channel information, the device sign-in and the TCP latency
 * probe.
 *
 * Twitch as it stands: the v3 API was shut down in September 2019 and v5 ("kraken") on
 * 28 February 2022; every removed request (/kraken/ingests, /kraken/channel,
 * /kraken/channels/NAME) is answered 410 Gone. The legacy stream-key page
 * (GetJustinTVStreamKey) is gone since 2014. Today's API ("Helix") works by the numeric
 * broadcaster ID with a user access token and the application's client ID.
 *
 * What each mode reads (the ServiceApi setting):
 * - current (the default): TwitchApiHost for /helix/..., TwitchIngestHost for the ingest
 *   list, TwitchIdHost for the device sign-in, the refresh and the token check. Every Helix
 *   request carries "Authorization: Bearer <token>" and "Client-Id: <SetTwitchClientId>";
 *   a Helix call made with no client ID set gives ResultInvalidArgument before any request,
 *   the call report's step saying so. Tokens with only the old v5 scopes are refused (-5).
 * - original: TwitchApiHost for /kraken/... with the v3 head, TwitchWebHost for the
 *   stream-key page, every request exactly as first written.
 * A host that points these settings at its own test server must point those of the mode
 * it uses (current: TwitchIngestHost and TwitchIdHost too), or the calls reach Twitch.
 *
 * The device sign-in, the refresh and the token check speak to TwitchIdHost in both modes.
 * Twitch's refusals fill the call report. Current (and the device sign-in, the refresh and
 * the token check): serviceReason with its "message" (e.g. "Invalid OAuth token"),
 * serviceMessage with its "error" (the status's name, e.g. "Unauthorized"). Original:
 * serviceReason with its "error", serviceMessage with its "message".
 *
 * A token, refresh token or device code that holds a line break or another control
 * character (most often the newline of the file it was read from) gives
 * ResultInvalidArgument before any request, in both modes; the call report's serviceMessage
 * names the argument.
 */

/**
 * @brief Sets the client ID sent with every Twitch API request (the Client-ID header).
 * @ingroup vendrel_twitch
 *
 * In the current mode the Helix calls need it and refuse to run without it (-2); the
 * ingest list and the device sign-in do not read it (the sign-in takes its client ID as an
 * argument).
 *
 * @param[in] clientId  The application's Twitch client ID, at most 255 characters; copied.
 * @retval ResultOk              stored.
 * @retval ResultInvalidArgument clientId is null, longer than 255 characters or holds a control
 *                               character (it goes into a header line); the old value is kept,
 *                               and the call report's serviceMessage says why.
 *
 * @sa @ref vendrel_threads (a library-wide setting)
 */
VENDREL_API int VENDREL_CALL SetTwitchClientId(const char* clientId);

/**
 * @brief Fetches Twitch's ingest servers into the library's Twitch cache and writes their
 *        number.
 * @ingroup vendrel_twitch
 *
 * The cache keeps its servers while the request runs and is replaced in one step once the
 * answer is read; a call that fails leaves it empty. The cache holds at most 32 servers.
 * Read the entries with GetTwitchIngestServer.
 *
 * Current: GET https://TwitchIngestHost/ingests, no credentials (the client ID is not
 * needed). The servers come in the order Twitch means them to be tried: entry 0 is the one
 * Twitch marks "default" (its automatic choice), then the lowest "priority" first (servers
 * without one last, the answer's order between equals); the 32 kept are the first 32 of
 * that order. Each URL is the base of the server's "url_template" (rtmp://...), or with the
 * setting IngestProtocol=rtmps of its "url_template_secure" (rtmps://...; a server without
 * one is left out).
 * Original: GET https://TwitchApiHost/kraken/ingests with the v3 head (410 Gone today, which
 * gives ResultFailed); the answer's last server is entry 0 and its first the last entry, the
 * servers between in the answer's order, each the base of its "url_template".
 *
 * @param[out] count  Receives the number of cached servers (0 to 32).
 * @retval ResultOk                the cache is filled and *count written.
 * @retval ResultFailed            an HTTP status other than 200, 401 and (current) 429; or the
 *                                 answer is not well-formed JSON: the servers read before the fault stay
 *                                 cached and *count is written.
 * @retval ResultInvalidArgument   count is null.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401.
 * @retval ResultRateLimited       current: HTTP 429, Twitch's rate limit is spent; wait the
 *                                 time its Ratelimit-Reset names (GetVendrelLastCallRetryAfter;
 *                                 the report's serviceMessage says it too), then try again.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results, @ref vendrel_threads
 */
VENDREL_API int VENDREL_CALL GetTwitchIngestServerCount(int* count);

/**
 * @brief Copies one entry of the Twitch cache that GetTwitchIngestServerCount filled.
 * @ingroup vendrel_twitch
 *
 * No request is made. Buffer form: both or neither; each text is at most 127 characters, so
 * 128-byte buffers always suffice.
 *
 * @param[in] index         Position in the cache, below the count that call reported.
 * @param[out] name         Receives the server's display name.
 * @param[in,out] nameSize  Capacity of name; receives the name's n + 1 on a shortfall.
 * @param[out] url          Receives the server's RTMP base URL.
 * @param[in,out] urlSize   Capacity of url; receives the URL's n + 1 on a shortfall.
 * @retval ResultOk              both copied.
 * @retval ResultInvalidArgument a null pointer, or index not below the cached count (any index
 *                               while the cache is empty).
 * @retval ResultBufferTooSmall  either buffer is too small; neither copied.
 *
 * @sa @ref vendrel_threads (the cache is not refreshed while it is read)
 */
VENDREL_API int VENDREL_CALL GetTwitchIngestServer(unsigned int index, char* name,
                                                   unsigned int* nameSize, char* url,
                                                   unsigned int* urlSize);

/**
 * @brief The stream key of the channel the token belongs to.
 * @ingroup vendrel_twitch
 *
 * Current: GET /helix/users (the token's own user) for its ID, then
 * GET /helix/streams/key?broadcaster_id=ID; the token needs the scope
 * channel:read:stream_key. Original: GET /kraken/channel (the key after its second
 * "stream_key").
 *
 * @param[in] accessToken        A user access token (the device sign-in's, or the implicit
 *                               grant's).
 * @param[out] streamKey         Receives the key.
 * @param[in,out] streamKeySize  Capacity of streamKey. Buffer form: length on success.
 * @retval ResultOk                copied; *streamKeySize holds its length.
 * @retval ResultFailed            an HTTP status other than 200 and 401 (Twitch's reason in the
 *                                 call report).
 * @retval ResultInvalidArgument   a null pointer; current: no client ID set.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      the answer carries no stream key (current: or no user).
 * @retval ResultUnauthorized      HTTP 401: the token was refused.
 * @retval ResultRateLimited       current: HTTP 429, Twitch's rate limit is spent; wait the
 *                                 time its Ratelimit-Reset names (GetVendrelLastCallRetryAfter;
 *                                 the report's serviceMessage says it too), then try again.
 * @retval ResultBufferTooSmall    the key does not fit (also: no key and a capacity of 0).
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetTwitchStreamKeybyImplicitGrant(const char* accessToken,
                                                               char* streamKey,
                                                               unsigned int* streamKeySize);

/**
 * @brief Display name, title (status) and game of the channel the token belongs to.
 * @ingroup vendrel_twitch
 *
 * Buffer form: length on success, for each of the three, all or nothing: no text is copied
 * unless all three fit. A value the answer lacks counts as empty; when at least one is found,
 * a missing one is copied as "" with length 0.
 *
 * Current: GET /helix/users (the display name and the ID), then
 * GET /helix/channels?broadcaster_id=ID ("title" as the status, "game_name" as the game);
 * no scope is needed. Original: GET /kraken/channel.
 *
 * @param[in] accessToken          A user access token.
 * @param[out] displayName         Receives the channel's display name.
 * @param[in,out] displayNameSize  Capacity of displayName; receives its length on success.
 * @param[out] status              Receives the channel's title.
 * @param[in,out] statusSize       Capacity of status; receives its length on success.
 * @param[out] game                Receives the game.
 * @param[in,out] gameSize         Capacity of game; receives its length on success.
 * @retval ResultOk                all three copied.
 * @retval ResultFailed            an HTTP status other than 200 and 401 (Twitch's reason in the
 *                                 call report).
 * @retval ResultInvalidArgument   a null pointer; current: no client ID set.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      the answer carries none of the three (current: or no user).
 * @retval ResultUnauthorized      HTTP 401: the token was refused.
 * @retval ResultRateLimited       current: HTTP 429, Twitch's rate limit is spent; wait the
 *                                 time its Ratelimit-Reset names (GetVendrelLastCallRetryAfter;
 *                                 the report's serviceMessage says it too), then try again.
 * @retval ResultBufferTooSmall    one of the values does not fit; nothing copied.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetTwitchChannelInfo(const char* accessToken, char* displayName,
                                                  unsigned int* displayNameSize, char* status,
                                                  unsigned int* statusSize, char* game,
                                                  unsigned int* gameSize);

/**
 * @brief Sets a channel's title (status) and game.
 * @ingroup vendrel_twitch
 *
 * Current: GET /helix/users?login=CHANNEL for the channel's ID, GET /helix/games?name=GAME
 * for the game's ID, then PATCH /helix/channels?broadcaster_id=ID with the JSON body
 * {"title":..., "game_id":...} (Content-Type: application/json); the token needs the
 * scope channel:manage:broadcast. An empty game clears the channel's game (no lookup,
 * "game_id":""); an empty status leaves the title as it is (Twitch refuses an empty
 * title). The game's name must match Twitch's name for it exactly (Twitch's game lookup
 * does not search): SearchTwitchCategories finds it from what a user types. A game Twitch does not know changes nothing: no update is sent, the
 * call gives ResultValueMissing and the report's step names the game. Twitch changes only the
 * token's own channel: naming another channel is refused with 401 (ResultUnauthorized).
 * Original: PUT /kraken/channels/CHANNEL with the v3 body.
 *
 * @param[in] accessToken  A user access token with the right to edit the channel.
 * @param[in] channel      The channel's name (its login).
 * @param[in] status       The new title ("" keeps it, current only).
 * @param[in] game         The new game by its name ("" clears it).
 * @retval ResultOk                HTTP 200 to the update, or current: 204 (the answer is not
 *                                 read further).
 * @retval ResultFailed            any other status than those (and 401), also to a lookup;
 *                                 current: Twitch lists no user for the channel (the report's
 *                                 step names it).
 * @retval ResultInvalidArgument   a null pointer; current: no client ID set; original: channel
 *                                 is "." or ".." or holds "/", a backslash, "?" or "#" (it
 *                                 goes into the request's path).
 * @retval ResultValueMissing      current: Twitch knows no game of that name; nothing changed.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401: the token was refused.
 * @retval ResultRateLimited       current: HTTP 429, Twitch's rate limit is spent; wait the
 *                                 time its Ratelimit-Reset names (GetVendrelLastCallRetryAfter;
 *                                 the report's serviceMessage says it too), then try again.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory       the library ran out of memory.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL SetTwitchChannelInfo(const char* accessToken, const char* channel,
                                                  const char* status, const char* game);

/**
 * @brief The categories (games) whose names match what a user typed, for choosing the exact
 *        name SetTwitchChannelInfo takes.
 * @ingroup vendrel_twitch
 *
 * Current only. GET https://TwitchApiHost/helix/search/categories?query=QUERY&first=N with
 * the Helix head (Authorization: Bearer, Client-Id from SetTwitchClientId), N the capacity
 * (at most 100, Twitch's largest page): the first page only, in Twitch's order. No scope is
 * needed. The entries are filled aside and written together; on a failure the array and
 * *count are untouched.
 *
 * @param[in] accessToken  A user access token (or an app access token).
 * @param[in] query        What to search for, not empty (percent-encoded into the query).
 * @param[out] results     Receives the categories found, from index 0.
 * @param[in,out] count    In: the capacity of results (at least 1; more than 100 asks for 100).
 *                         Out: the entries written (0 when nothing matches).
 * @retval ResultOk                written; *count holds their number.
 * @retval ResultFailed            an HTTP status other than 200, 401 and 429 (Twitch's reason
 *                                 in the call report).
 * @retval ResultInvalidArgument   a null pointer, an empty query, a capacity below 1, no client
 *                                 ID set; original mode (no request).
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401: the token (or its client ID) was refused.
 * @retval ResultBufferTooSmall    a category's ID does not fit its field; nothing written.
 * @retval ResultRateLimited       HTTP 429: Twitch's rate limit is spent; wait the time its
 *                                 Ratelimit-Reset names (GetVendrelLastCallRetryAfter; the
 *                                 report's serviceMessage says it too), then try again.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL SearchTwitchCategories(const char* accessToken, const char* query,
                                                    TwitchCategory* results, int* count);

/**
 * @brief Whether a channel is live, with its viewers, start, title and category.
 * @ingroup vendrel_twitch
 *
 * Current only. GET https://TwitchApiHost/helix/streams?user_login=CHANNEL with the Helix
 * head; no scope is needed. Twitch lists a stream only while it is live: an empty list gives
 * ResultOk with status->live 0. The record is filled aside and written whole; on a failure
 * it is untouched.
 *
 * @param[in] accessToken  A user access token (or an app access token).
 * @param[in] channel      The channel's name (its login), not empty.
 * @param[out] status      Receives the stream's state.
 * @retval ResultOk                written (live or not).
 * @retval ResultFailed            an HTTP status other than 200, 401 and 429 (Twitch's reason
 *                                 in the call report); or the answer is not well-formed JSON.
 * @retval ResultInvalidArgument   a null pointer, an empty channel, no client ID set; original
 *                                 mode (no request).
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401: the token (or its client ID) was refused.
 * @retval ResultBufferTooSmall    the start time does not fit its field; nothing written.
 * @retval ResultRateLimited       HTTP 429: Twitch's rate limit is spent; wait the time its
 *                                 Ratelimit-Reset names (GetVendrelLastCallRetryAfter; the
 *                                 report's serviceMessage says it too), then try again.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetTwitchStreamStatus(const char* accessToken, const char* channel,
                                                   TwitchStreamStatus* status);

/**
 * @brief The stream key from Twitch's legacy stream-key page, by login and password.
 * @ingroup vendrel_twitch
 *
 * The page is gone since 2014, and it would carry the password in clear over plain HTTP.
 * Current: no request is made; the call gives ResultInvalidArgument and the call report's
 * serviceMessage says why. Use GetTwitchStreamKeybyImplicitGrant instead.
 * Original: the call is kept as first written, for hosts and test servers that still serve
 * the page.
 *
 * Original: the page is asked over plain HTTP (TwitchWebHost) with the login and the password in the
 * query of the request, as the page takes them. The request has no time-out of its own: it
 * is aborted when no byte moves for 60 seconds or when it has run for 5 minutes in all. The
 * page's whole body is the key. Plain HTTP is not encrypted: anyone on the network path or
 * at a proxy can read the login and the password and use them.
 *
 * @param[in] login              The account's login name.
 * @param[in] password           The account's password.
 * @param[out] streamKey         Receives the key.
 * @param[in,out] streamKeySize  Capacity of streamKey. Buffer form: needed on shortfall.
 * @retval ResultOk                copied.
 * @retval ResultFailed            an HTTP status other than 200 and 404.
 * @retval ResultInvalidArgument   a null pointer; current: always, before any request.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      HTTP 404: the page knows no key for these credentials.
 * @retval ResultBufferTooSmall    the key does not fit; *streamKeySize receives n + 1.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetJustinTVStreamKey(const char* login, const char* password,
                                                  char* streamKey, unsigned int* streamKeySize);

/**
 * @brief Starts a Twitch sign-in on a device: asks Twitch for a device code and the code the
 *        user types in (Twitch's device code grant, at the TwitchIdHost setting).
 * @ingroup vendrel_twitch
 *
 * POST https://TwitchIdHost/oauth2/device with the form client_id, scopes. Show the user
 * code->userCode and code->verificationUri, then poll GetTwitchDeviceAccessToken. The record
 * is written whole, or not at all.
 *
 * @param[in] clientId  The host's Twitch client ID (a public client needs no secret).
 * @param[in] scopes    Space-separated scopes; "" asks for those the Twitch calls need
 *                      ("channel:read:stream_key channel:manage:broadcast").
 * @param[out] code     Receives the device code, user code, verification URI, lifetime and
 *                      poll interval.
 * @retval ResultOk                the record is filled.
 * @retval ResultInvalidArgument   a null pointer or an empty client ID.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultFailed            an HTTP status other than 200 and 429 (an unknown client
 *                                 among the causes; Twitch's message in the call report).
 * @retval ResultRateLimited       HTTP 429: Twitch's rate limit is spent; wait the time its
 *                                 Ratelimit-Reset names (GetVendrelLastCallRetryAfter; the
 *                                 report's serviceMessage says it too), then try again.
 * @retval ResultValueMissing      the answer lacks a device code or user code.
 * @retval ResultBufferTooSmall    a value does not fit its field; the record is untouched.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory       the library ran out of memory.
 */
VENDREL_API int VENDREL_CALL SendTwitchDeviceCodeRequest(const char* clientId, const char* scopes,
                                                         TwitchDeviceCode* code);

/**
 * @brief Polls for the tokens of a Twitch device sign-in started by
 *        SendTwitchDeviceCodeRequest.
 * @ingroup vendrel_twitch
 *
 * Poll every code->interval seconds until it gives something other than ResultPending or
 * ResultSlowDown. POST https://TwitchIdHost/oauth2/token with the form client_id, scopes,
 * device_code and grant_type=urn:ietf:params:oauth:grant-type:device_code. Twitch answers
 * a poll that it does not grant with 400 and a message ("authorization_pending", or why
 * it refuses the code). The approving answer is the only one that carries the tokens (the
 * device code is spent with it), so capacities below VENDREL_TWITCH_TOKEN_CAPACITY are
 * refused before any request.
 *
 * @param[in] clientId            The client ID the device code was asked for with.
 * @param[in] scopes              The scopes it was asked for with ("" as there).
 * @param[in] deviceCode          The device code.
 * @param[out] accessToken        Receives the access token.
 * @param[in,out] accessTokenSize Capacity of accessToken, at least
 *                                VENDREL_TWITCH_TOKEN_CAPACITY; receives n + 1 when too small.
 * @param[out] refreshToken       Receives the refresh token.
 * @param[in,out] refreshTokenSize Capacity of refreshToken, at least
 *                                VENDREL_TWITCH_TOKEN_CAPACITY; receives n + 1 when too small.
 * @param[out] expiresIn          Receives the access token's lifetime in seconds (0 when
 *                                the answer names none).
 * @retval ResultSlowDown          polled too often ("slow_down", or HTTP 429); wait longer
 *                                 between polls.
 * @retval ResultPending           the user has not approved yet; poll again.
 * @retval ResultOk                both tokens copied (both or neither) and *expiresIn written.
 * @retval ResultValueMissing      denied or expired: ask the user to sign in again (Twitch
 *                                 refuses the device code at 400: expired, denied, unknown,
 *                                 as GetYoutubeAccessToken gives it); its message is in the
 *                                 call report. Also: a 200 answer that lacks either token
 *                                 (neither is copied).
 * @retval ResultFailed            another refusal (another status).
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete.
 * @retval ResultBufferTooSmall    a capacity below VENDREL_TWITCH_TOKEN_CAPACITY (no request
 *                                 is sent, the sizes untouched), or a token longer than its
 *                                 capacity; neither is copied.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory       the library ran out of memory.
 */
VENDREL_API int VENDREL_CALL GetTwitchDeviceAccessToken(const char* clientId, const char* scopes,
                                                        const char* deviceCode, char* accessToken,
                                                        unsigned int* accessTokenSize,
                                                        char* refreshToken,
                                                        unsigned int* refreshTokenSize,
                                                        int* expiresIn);

/**
 * @brief A new Twitch access token (and a new refresh token) from a refresh token.
 * @ingroup vendrel_twitch
 *
 * Twitch may rotate the refresh token on every refresh: the old one can stop working once
 * this call succeeds, so the host must keep the new one. Both tokens are copied or neither;
 * capacities below VENDREL_TWITCH_TOKEN_CAPACITY are refused before any request.
 * POST https://TwitchIdHost/oauth2/token with the form client_id, client_secret (only when
 * one is given), grant_type=refresh_token and refresh_token.
 *
 * @param[in] clientId            The host's Twitch client ID.
 * @param[in] clientSecret        The client secret; null or "" for a public client.
 * @param[in] refreshToken        The refresh token.
 * @param[out] accessToken        Receives the new access token.
 * @param[in,out] accessTokenSize Capacity of accessToken, at least
 *                                VENDREL_TWITCH_TOKEN_CAPACITY.
 * @param[out] newRefreshToken    Receives the refresh token to use next time.
 * @param[in,out] newRefreshTokenSize Capacity of newRefreshToken, at least
 *                                VENDREL_TWITCH_TOKEN_CAPACITY.
 * @param[out] expiresIn          Receives the access token's lifetime in seconds (0 when
 *                                the answer names none).
 * @retval ResultOk                both tokens copied and *expiresIn written.
 * @retval ResultInvalidArgument   a null pointer (but clientSecret) or an empty refresh token.
 * @retval ResultBufferTooSmall    a capacity below VENDREL_TWITCH_TOKEN_CAPACITY (no request
 *                                 is sent), or a token longer than its capacity.
 * @retval ResultUnauthorized      Twitch refuses the refresh token (400 or 401): sign in again.
 * @retval ResultRateLimited       HTTP 429: Twitch's rate limit is spent; wait the time its
 *                                 Ratelimit-Reset names (GetVendrelLastCallRetryAfter; the
 *                                 report's serviceMessage says it too), then try again.
 * @retval ResultFailed            another status.
 * @retval ResultTransportFailed   the exchange did not complete.
 * @retval ResultValueMissing      the answer lacks a token; neither is copied.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory       the library ran out of memory.
 */
VENDREL_API int VENDREL_CALL RefreshTwitchAccessToken(const char* clientId, const char* clientSecret,
                                                      const char* refreshToken, char* accessToken,
                                                      unsigned int* accessTokenSize,
                                                      char* newRefreshToken,
                                                      unsigned int* newRefreshTokenSize,
                                                      int* expiresIn);

/**
 * @brief Whether Twitch takes an access token, and whose it is (Twitch's token validation).
 * @ingroup vendrel_twitch
 *
 * GET https://TwitchIdHost/oauth2/validate with "Authorization: OAuth <token>"; no client ID
 * is needed. Twitch asks applications that keep a session to validate its token now and
 * then. The three texts are copied all together or not at all.
 *
 * @param[in] accessToken        The access token.
 * @param[out] login             Receives the user's login name.
 * @param[in,out] loginSize      Capacity of login; receives n + 1 when too small.
 * @param[out] userId            Receives the user's numeric ID.
 * @param[in,out] userIdSize     Capacity of userId; receives n + 1 when too small.
 * @param[out] scopes            Receives the token's scopes, space-separated.
 * @param[in,out] scopesSize     Capacity of scopes; receives n + 1 when too small.
 * @param[out] expiresIn         Receives the seconds the token has left (0: Twitch names no
 *                               end).
 * @retval ResultOk                valid; every value copied (the login "" when the answer
 *                                 names none).
 * @retval ResultUnauthorized      Twitch refuses the token (HTTP 401).
 * @retval ResultRateLimited       HTTP 429: Twitch's rate limit is spent; wait the time its
 *                                 Ratelimit-Reset names (GetVendrelLastCallRetryAfter; the
 *                                 report's serviceMessage says it too), then try again.
 * @retval ResultFailed            another status.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete.
 * @retval ResultValueMissing      the answer lacks the user's ID (an app access token).
 * @retval ResultBufferTooSmall    a value does not fit; none is copied and each size receives
 *                                 its value's n + 1.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory       the library ran out of memory.
 */
VENDREL_API int VENDREL_CALL CheckTwitchAccessToken(const char* accessToken, char* login,
                                                    unsigned int* loginSize, char* userId,
                                                    unsigned int* userIdSize, char* scopes,
                                                    unsigned int* scopesSize, int* expiresIn);

/**
 * @brief Signs a user out: Twitch revokes the access token, which stops working at once.
 * @ingroup vendrel_twitch
 *
 * Current only. POST https://TwitchIdHost/oauth2/revoke with the form client_id, token
 * (https://dev.twitch.tv/docs/authentication/revoke-tokens). The host forgets the token and
 * its refresh token after a success.
 *
 * @param[in] clientId  The client ID the token was issued to, not empty.
 * @param[in] token     The access token to revoke, not empty.
 * @retval ResultOk                HTTP 200: revoked.
 * @retval ResultInvalidArgument   a null pointer or an empty text; original mode (no request).
 * @retval ResultUnauthorized      HTTP 400: Twitch takes the client but not the token (already
 *                                 revoked, expired or another client's); "Invalid token" in the
 *                                 call report.
 * @retval ResultFailed            another status: 404 when Twitch knows no such client ("client
 *                                 does not exist" in the call report).
 * @retval ResultRateLimited       HTTP 429: Twitch's rate limit is spent; wait the time its
 *                                 Ratelimit-Reset names (GetVendrelLastCallRetryAfter; the
 *                                 report's serviceMessage says it too), then try again.
 * @retval ResultTransportFailed   the exchange did not complete.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory       the library ran out of memory.
 */
VENDREL_API int VENDREL_CALL RevokeTwitchToken(const char* clientId, const char* token);

/**
 * @brief A new latency probe for one ingest server, to be run with DoTwitchPing.
 * @ingroup vendrel_twitch
 *
 * @param[in] address  The server's IPv4 address in dotted form, 7 to 15 characters; copied.
 * @param[in] port     The TCP port as decimal text, at most 9 characters; copied.
 * @return The new probe, owned by the caller until ClosePingService; null for a null argument,
 *         an address outside 7 to 15 characters, a longer port text, or an allocation failure.
 *
 * @sa @ref vendrel_threads (one thread at a time per probe)
 */
VENDREL_API PingService* VENDREL_CALL InitPingService(const char* address, const char* port);

/**
 * @brief Measures one TCP connect to an address and port, in milliseconds.
 * @ingroup vendrel_twitch
 *
 * A plain connection is opened and closed again; nothing is sent.
 *
 * @param[in] address     An IPv4 address in dotted form.
 * @param[in] port        The TCP port as decimal text (its number taken modulo 65536).
 * @param[out] latencyMs  Receives the connect time; 0 is written first, so it reads 0 after a
 *                        failed connect.
 * @retval ResultOk              connected; *latencyMs holds the time.
 * @retval ResultFailed          the socket library could not start or no socket could be made.
 * @retval ResultInvalidArgument a null pointer.
 * @retval ResultTransportFailed the connection could not be opened.
 */
VENDREL_API int VENDREL_CALL TwitchPing(const char* address, const char* port, int* latencyMs);

/**
 * @brief Probes once and reports the newest time, the mean and the standard deviation.
 * @ingroup vendrel_twitch
 *
 * The probe keeps its last 100 times; the statistics are taken over them (the mean truncated,
 * the population deviation). A failed probe leaves the kept times as they were.
 *
 * @param[in,out] service  A probe from InitPingService.
 * @param[out] lastMs      Receives the newest time; may be null.
 * @param[out] averageMs   Receives the mean of the kept times; may be null.
 * @param[out] deviation   Receives their standard deviation; may be null.
 * @retval ResultOk     measured; the outputs given are written.
 * @retval ResultFailed service is null or the probe failed (see TwitchPing).
 *
 * @sa @ref vendrel_threads (one thread at a time per probe)
 */
VENDREL_API int VENDREL_CALL DoTwitchPing(PingService* service, int* lastMs, int* averageMs,
                                          double* deviation);

/**
 * @brief Releases a probe from InitPingService.
 * @ingroup vendrel_twitch
 *
 * @param[in] service  The probe; not to be used afterwards.
 * @retval ResultOk     released.
 * @retval ResultFailed service is null.
 */
VENDREL_API int VENDREL_CALL ClosePingService(PingService* service);

/* ------------------------------------------------------------------------------------ */
/* Hitbox                                                                               */
/* ------------------------------------------------------------------------------------ */
/**
 * @defgroup vendrel_hitbox Hitbox
 * Sign-in, token and user checks, ingest servers and the stream key.
 */

/**
 * @brief Whether a Hitbox authentication token is still valid.
 * @ingroup vendrel_hitbox
 *
 * One request, with a time-out of 10 seconds; an answer above 64 MiB is not kept
 * (ResultTransportFailed).
 *
 * @param[in] token         The authentication token.
 * @param[out] verdict      Receives "true" or "false". Buffer form: verdict (at least 6
 *                          bytes).
 * @param[out] verdictSize  Receives 4 or 5; output only.
 * @retval ResultOk                the answer gave a verdict.
 * @retval ResultFailed            an HTTP status other than 200 and 401, or an answer that
 *                                 says neither valid nor invalid.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetHITBOXCheckAccessToken(const char* token, char* verdict,
                                                       int* verdictSize);

/**
 * @brief Whether a Hitbox user is a broadcaster.
 * @ingroup vendrel_hitbox
 *
 * One request, with a time-out of 10 seconds; an answer above 64 MiB is not kept
 * (ResultTransportFailed).
 *
 * @param[in] userName      The user's name.
 * @param[out] verdict      Receives "true" or "false". Buffer form: verdict (at least 6
 *                          bytes).
 * @param[out] verdictSize  Receives 4 or 5; output only.
 * @retval ResultOk                the answer gave a verdict.
 * @retval ResultFailed            an HTTP status other than 200 and 401, or an answer without
 *                                 the broadcaster flag.
 * @retval ResultInvalidArgument   a null pointer, or userName is "." or ".." or holds "/",
 *                                 a backslash, "?" or "#" (it goes into the request's path).
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetHITBOXCheckUserAccess(const char* userName, char* verdict,
                                                      int* verdictSize);

/**
 * @brief Signs in to Hitbox with login and password and copies the authentication token.
 * @ingroup vendrel_hitbox
 *
 * The answer is taken up to 4096 bytes, with a time-out of 30 seconds.
 *
 * @param[in] login              The account's login name.
 * @param[in] password           The account's password.
 * @param[out] authToken         Receives the token.
 * @param[in,out] authTokenSize  Capacity of authToken. Buffer form: needed on shortfall.
 * @retval ResultOk                copied.
 * @retval ResultFailed            the answer is larger than 4096 bytes.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      an HTTP status other than 200 (a wrong password among them),
 *                                 or an answer without a token.
 * @retval ResultBufferTooSmall    the token does not fit; *authTokenSize receives n + 1.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetHitBoxAccessTokenByAccount(const char* login,
                                                           const char* password,
                                                           char* authToken,
                                                           unsigned int* authTokenSize);

/**
 * @brief Exchanges a request token from Hitbox's authorization step for an access token.
 * @ingroup vendrel_hitbox
 *
 * One request, with a time-out of 10 seconds; an answer above 64 MiB is not kept
 * (ResultTransportFailed).
 *
 * The application proves itself with the HitboxAppToken and HitboxAppHash settings.
 *
 * @param[in] requestToken         The request token.
 * @param[out] accessToken         Receives the access token.
 * @param[in,out] accessTokenSize  Capacity of accessToken. Buffer form: length on success.
 * @retval ResultOk                copied; *accessTokenSize holds its length.
 * @retval ResultFailed            an HTTP status other than 200, 400 and 401.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      the answer carries no access token.
 * @retval ResultUnauthorized      HTTP 400 or 401: the request token or the application was
 *                                 refused.
 * @retval ResultBufferTooSmall    the token does not fit (also: no token and a capacity of 0).
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetHitBoxAccessToken(const char* requestToken, char* accessToken,
                                                  unsigned int* accessTokenSize);

/**
 * @brief The user name an authentication token belongs to.
 * @ingroup vendrel_hitbox
 *
 * One request, with a time-out of 10 seconds; an answer above 64 MiB is not kept
 * (ResultTransportFailed).
 *
 * @param[in] authToken         The authentication token.
 * @param[out] userName         Receives the user name.
 * @param[in,out] userNameSize  Capacity of userName. Buffer form: length on success.
 * @retval ResultOk                copied; *userNameSize holds its length.
 * @retval ResultFailed            an HTTP status other than 200 and 401.
 * @retval ResultInvalidArgument   a null pointer, or authToken is "." or ".." or holds "/",
 *                                 a backslash, "?" or "#" (it goes into the request's path).
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401, or an answer that names no user.
 * @retval ResultBufferTooSmall    the name does not fit.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetHitBoxUserName(const char* authToken, char* userName,
                                               unsigned int* userNameSize);

/**
 * @brief Fetches Hitbox's default ingest list into the library's Hitbox cache and writes its
 *        number.
 * @ingroup vendrel_hitbox
 *
 * One request, with a time-out of 10 seconds; an answer above 64 MiB is not kept
 * (ResultTransportFailed).
 *
 * The cache keeps its servers while the request runs and is replaced in one step once the
 * answer is read; a call that fails leaves it empty. The cache holds at
 * most 32 servers; the answer's last server is entry 0 and its first the last entry. Read the
 * entries with GetHITBOXIngestServer. The cache is the Hitbox one only: it has nothing to do
 * with the Twitch cache.
 *
 * @param[out] count  Receives the number of cached servers (0 to 32).
 * @retval ResultOk                the cache is filled and *count written.
 * @retval ResultFailed            an HTTP status other than 200 and 401, or an empty answer
 *                                 (*count receives 0).
 * @retval ResultInvalidArgument   count is null.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results, @ref vendrel_threads
 */
VENDREL_API int VENDREL_CALL GetHITBOXIngestServerCount(int* count);

/**
 * @brief Copies one entry of the Hitbox cache that GetHITBOXIngestServerCount filled.
 * @ingroup vendrel_hitbox
 *
 * No request is made. Buffer form: both or neither; each text is at most 127 characters, so
 * 128-byte buffers always suffice.
 *
 * @param[in] index         Position in the cache, below the count that call reported; a
 *                          negative index is past any list.
 * @param[out] name         Receives the ingest location's name.
 * @param[in,out] nameSize  Capacity of name; receives the name's n + 1 on a shortfall.
 * @param[out] url          Receives the RTMP URL.
 * @param[in,out] urlSize   Capacity of url; receives the URL's n + 1 on a shortfall.
 * @retval ResultOk              both copied.
 * @retval ResultInvalidArgument a null pointer, or index not below the cached count (any index
 *                               while the cache is empty).
 * @retval ResultBufferTooSmall  either buffer is too small; neither copied.
 *
 * @sa @ref vendrel_threads (the cache is not refreshed while it is read)
 */
VENDREL_API int VENDREL_CALL GetHITBOXIngestServer(int index, char* name, unsigned int* nameSize,
                                                   char* url, unsigned int* urlSize);

/**
 * @brief The stream name to push to: the channel's name in lower case, "?key=" and its stream
 *        key.
 * @ingroup vendrel_hitbox
 *
 * One request, with a time-out of 10 seconds; an answer above 64 MiB is not kept
 * (ResultTransportFailed).
 *
 * Only A to Z are made lower case. An empty key still gives a name (ending in "?key=").
 *
 * @param[in] authToken          The channel owner's authentication token.
 * @param[in] channel            The channel's name.
 * @param[out] streamKey         Receives the stream name.
 * @param[in,out] streamKeySize  Capacity of streamKey. Buffer form: length on success.
 * @retval ResultOk                copied; *streamKeySize holds its length.
 * @retval ResultFailed            an HTTP status other than 200, 401 and 403.
 * @retval ResultInvalidArgument   a null pointer, or channel is "." or ".." or holds "/",
 *                                 a backslash, "?" or "#" (it goes into the request's path).
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401 or 403.
 * @retval ResultBufferTooSmall    the stream name does not fit.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultStreamKeyMissing  the answer carries no stream key.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetHitBoxStreamKey(const char* authToken, const char* channel,
                                                char* streamKey, unsigned int* streamKeySize);

/* ------------------------------------------------------------------------------------ */
/* UStream                                                                              */
/* ------------------------------------------------------------------------------------ */
/**
 * @defgroup vendrel_ustream UStream
 * Sign-in, the user's channels, and the RTMP address and stream name of a channel.
 */

/**
 * @brief Signs in to UStream with OAuth's password grant and copies the access token.
 * @ingroup vendrel_ustream
 *
 * The application is named by the UStreamClientId and UStreamClientCredential settings. The
 * answer is taken up to 4096 bytes, with a time-out of 30 seconds.
 *
 * @param[in] userName             The account's user name.
 * @param[in] password             The account's password.
 * @param[out] accessToken         Receives the token.
 * @param[in,out] accessTokenSize  Capacity of accessToken. Buffer form: needed on shortfall.
 * @retval ResultOk                copied.
 * @retval ResultFailed            the answer is larger than 4096 bytes.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      an HTTP status other than 200 (refused credentials among
 *                                 them), or an answer without a token.
 * @retval ResultBufferTooSmall    the token does not fit; *accessTokenSize receives n + 1.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetUStreamAccessToken(const char* userName, const char* password,
                                                   char* accessToken,
                                                   unsigned int* accessTokenSize);

/**
 * @brief The number of the token's user's channels.
 * @ingroup vendrel_ustream
 *
 * The channel list is one answer of at most 10240 bytes, with a time-out of 30 seconds.
 *
 * @param[in] accessToken  A UStream access token.
 * @param[out] count       Receives the number of channels (also 0 with ResultValueMissing).
 * @retval ResultOk                at least one channel.
 * @retval ResultFailed            the channel list is larger than 10240 bytes.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      an HTTP status other than 200, or a list without channels.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetUStreamChannelCount(const char* accessToken, int* count);

/**
 * @brief Title and key of the channel at a position of the token's user's channel list.
 * @ingroup vendrel_ustream
 *
 * The channel list is one answer of at most 10240 bytes, with a time-out of 30 seconds. Once
 * the list is had, both buffers are emptied (when their capacity is not 0); then each value is
 * copied on its own, in the needed-on-shortfall form: a value that does not fit leaves its
 * buffer empty and receives its n + 1.
 *
 * @param[in] accessToken         A UStream access token.
 * @param[in] index               The channel's position, from 0.
 * @param[out] title              Receives the channel's title.
 * @param[in,out] titleSize       Capacity of title; receives n + 1 when too small.
 * @param[out] channelKey         Receives the channel's key.
 * @param[in,out] channelKeySize  Capacity of channelKey; receives n + 1 when too small.
 * @retval ResultOk                both copied, and neither is empty.
 * @retval ResultFailed            the channel list is larger than 10240 bytes.
 * @retval ResultInvalidArgument   a null pointer or a negative index.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      an HTTP status other than 200.
 * @retval ResultUnauthorized      index past the end of a list that holds channels: "index
 *                                 past the list" (see @ref vendrel_common_results).
 * @retval ResultBufferTooSmall    a value does not fit or is empty, or the answer lists no
 *                                 channel at all.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetUStreamChannelInfo(const char* accessToken, int index,
                                                   char* title, unsigned int* titleSize,
                                                   char* channelKey,
                                                   unsigned int* channelKeySize);

/**
 * @brief The page address of the token's user's channel with the given key.
 * @ingroup vendrel_ustream
 *
 * The channel list is one answer of at most 10240 bytes, with a time-out of 30 seconds. Once
 * the list is had, the buffer is emptied (when its capacity is not 0). The channels are
 * searched in order; a channel without a key ends the search.
 *
 * @param[in] accessToken  A UStream access token.
 * @param[in] channelKey   The channel's key.
 * @param[out] url         Receives the page address.
 * @param[in,out] urlSize  Capacity of url; receives n + 1 when too small.
 * @retval ResultOk                copied.
 * @retval ResultFailed            the channel list is larger than 10240 bytes.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      an HTTP status other than 200; no channel with the key; or
 *                                 the channel's address is empty or does not fit (then
 *                                 *urlSize receives n + 1).
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetUStreamChannelUrl(const char* accessToken,
                                                  const char* channelKey, char* url,
                                                  unsigned int* urlSize);

/**
 * @brief All channels of the token's user as a new array of records.
 * @ingroup vendrel_ustream
 *
 * The channel list is one answer of at most 10240 bytes, with a time-out of 30 seconds. The
 * array, once allocated, is the caller's: release it with FreeUStreamChannelList, also after
 * ResultValueMissing. Setting *list to null before the call and always calling
 * FreeUStreamChannelList afterwards is safe on every path.
 *
 * @param[in] accessToken  A UStream access token.
 * @param[out] count       Receives the number of channels (the array's length).
 * @param[out] list        Receives the array of *count zero-filled records, filled in list
 *                         order; untouched unless the list held channels.
 * @retval ResultOk              every record filled.
 * @retval ResultFailed          the channel list is larger than 10240 bytes, or no HTTP
 *                               transfer handle could be had.
 * @retval ResultInvalidArgument a null pointer.
 * @retval ResultTransportFailed the exchange did not complete (name lookup, connection, TLS,
 *                               time-out).
 * @retval ResultValueMissing    an HTTP status other than 200; a list without channels (*count
 *                               receives 0, no array); or a channel whose title or key is
 *                               empty or longer than its field: the filling stops there and
 *                               the array keeps the records filled so far.
 * @retval ResultOutOfMemory     the array could not be allocated (*list receives null).
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetUStreamChannelList(const char* accessToken, int* count,
                                                   UStreamChannelEntry** list);

/**
 * @brief Releases the array GetUStreamChannelList handed out and sets *list to null.
 * @ingroup vendrel_ustream
 *
 * @param[in,out] list  Where the array's address is kept; a null list or a null *list is fine.
 * @return ResultOk, always.
 */
VENDREL_API int VENDREL_CALL FreeUStreamChannelList(UStreamChannelEntry** list);

/**
 * @brief The number of a UStream user's channels, by user name, without a token.
 * @ingroup vendrel_ustream
 *
 * Asked over plain HTTP (UStreamApiHost), as the service offers it. The request has no
 * time-out of its own: it is aborted (ResultTransportFailed) when no byte moves for 60
 * seconds or when it has run for 5 minutes in all; an answer above 64 MiB is not kept.
 *
 * @param[in] userName  The user's name.
 * @param[out] count    Receives the number of channels (0 with ResultValueMissing after a
 *                      readable answer).
 * @retval ResultOk                at least one channel.
 * @retval ResultInvalidArgument   a null pointer, or userName is "." or ".." or holds "/",
 *                                 a backslash, "?" or "#" (it goes into the request's path).
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      an HTTP status other than 200, an empty answer, or no
 *                                 channel.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetUStreamChannelCountBy3rdParty(const char* userName, int* count);

/**
 * @brief The URL name of the channel at a position of a UStream user's list, without a token.
 * @ingroup vendrel_ustream
 *
 * Asked over plain HTTP (UStreamApiHost), as the service offers it. The request has no
 * time-out of its own: it is aborted (ResultTransportFailed) when no byte moves for 60
 * seconds or when it has run for 5 minutes in all; an answer above 64 MiB is not kept.
 *
 * @param[in] userName                The user's name.
 * @param[in] index                   The channel's position, from 0.
 * @param[out] channelUrlName         Receives the channel's URL name.
 * @param[in,out] channelUrlNameSize  Capacity of channelUrlName. Buffer form: needed on
 *                                    shortfall; the buffer is also emptied then.
 * @retval ResultOk                copied.
 * @retval ResultInvalidArgument   a null pointer, or userName is "." or ".." or holds "/",
 *                                 a backslash, "?" or "#" (it goes into the request's path).
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      an HTTP status other than 200, an empty answer, no channel
 *                                 list, or a negative index.
 * @retval ResultUnauthorized      index past the end of a list that holds channels: "index
 *                                 past the list" (see @ref vendrel_common_results).
 * @retval ResultBufferTooSmall    the name does not fit (*channelUrlNameSize receives n + 1),
 *                                 or the channel's URL name is empty.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetUStreamChannelNameBy3rdParty(const char* userName, int index,
                                                             char* channelUrlName,
                                                             unsigned int* channelUrlNameSize);

/**
 * @brief The streaming server's RTMP address and the channel token, by user name and password.
 * @ingroup vendrel_ustream
 *
 * Asked over plain HTTP (UStreamGatewayHost), as the service offers it. The request has no
 * time-out of its own: it is aborted (ResultTransportFailed) when no byte moves for 60
 * seconds or when it has run for 5 minutes in all; an answer above 64 MiB is not kept.
 * The password itself is not sent: its SHA-1 digest in hexadecimal
 * goes into the request's path, together with the user and channel names. The digest is not
 * salted, so it is as good as the password to this service: sent over plain HTTP, anyone on
 * the network path or at a proxy can read it and replay it. Buffer form: both or
 * neither. The address arrives with its slashes escaped, and its needed size counts it as it
 * arrives, so it may ask for a few bytes more than the plain address takes.
 *
 * @param[in] userName              The user's name.
 * @param[in] password              The user's password.
 * @param[in] channelUrlName        The channel's URL name (see
 *                                  GetUStreamChannelNameBy3rdParty).
 * @param[out] rtmpUrl              Receives the RTMP address.
 * @param[in,out] rtmpUrlSize       Capacity of rtmpUrl; receives n + 1 on a shortfall.
 * @param[out] channelToken         Receives the channel token.
 * @param[in,out] channelTokenSize  Capacity of channelToken; receives n + 1 on a shortfall.
 * @retval ResultOk                both copied.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      an HTTP status other than 200, an empty answer, or an answer
 *                                 without the address and token in their order.
 * @retval ResultBufferTooSmall    either value does not fit; neither copied.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory       the library ran out of memory.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetUStreamUrlStreamBy3rdParty(const char* userName,
                                                           const char* password,
                                                           const char* channelUrlName,
                                                           char* rtmpUrl, int* rtmpUrlSize,
                                                           char* channelToken,
                                                           int* channelTokenSize);

/**
 * @brief The RTMP address with streaming key, and the stream name, of the channel with a
 *        title.
 * @ingroup vendrel_ustream
 *
 * Two steps: the token's user's channel list (at most 10240 bytes, a time-out of 30 seconds)
 * gives the channel's RTMP base address and key (where several channels carry the title, the
 * last with an address and the last with a key); the channel's broadcasting authorization then
 * gives its streaming key. The address is the base address, "?streamingKey=" and the streaming
 * key; the stream name is "broadcaster/live" followed by streamNameSuffix. Buffer form: needed
 * on shortfall, each: the address is written first, and when it does not fit the stream name
 * is not looked at.
 *
 * @param[in] accessToken         A UStream access token.
 * @param[in] channelTitle        The channel's title.
 * @param[in] streamNameSuffix    Appended to "broadcaster/live".
 * @param[out] url                Receives the address.
 * @param[in,out] urlSize         Capacity of url; receives n + 1 when too small.
 * @param[out] streamName         Receives the stream name.
 * @param[in,out] streamNameSize  Capacity of streamName; receives n + 1 when too small.
 * @retval ResultOk              both copied.
 * @retval ResultFailed          the channel list is larger than 10240 bytes, or no HTTP
 *                               transfer handle could be had for it.
 * @retval ResultInvalidArgument a null pointer.
 * @retval ResultTransportFailed the channel list's exchange did not complete.
 * @retval ResultValueMissing    an HTTP status other than 200 for the list; no channel with
 *                               the title that has both an address and a key; or no streaming
 *                               key (the authorization's exchange failed, answered other than
 *                               200, was larger than 10240 bytes or named no key).
 * @retval ResultBufferTooSmall  a value does not fit.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetUStreamUrlStream(const char* accessToken,
                                                 const char* channelTitle,
                                                 const char* streamNameSuffix, char* url,
                                                 unsigned int* urlSize, char* streamName,
                                                 unsigned int* streamNameSize);

/* ------------------------------------------------------------------------------------ */
/* NicoNico Live                                                                        */
/* ------------------------------------------------------------------------------------ */
/**
 * @defgroup vendrel_niconico NicoNico Live
 * The current program's RTMP address, stream name and bitrate.
 */

/**
 * @brief Logs in to NicoNico Live and reads the current program's RTMP address, stream name
 *        and bitrate.
 * @ingroup vendrel_niconico
 *
 * Two steps, stopping at the first that fails: the ticket login (HTTPS, NicoSecureHost and
 * NicoSecurePort) with the mail address and password, then the program's publish status (plain
 * HTTP, NicoLiveHost and NicoLivePort) with the ticket. Each step has a time-out of 10
 * seconds; an answer above 64 MiB is not kept (ResultTransportFailed). The ticket travels
 * over plain HTTP: anyone on the network path or at a proxy can read it and replay it while
 * it is valid. The address carries the program's RTMP
 * ticket after a "?" when the answer names one. Buffer form: length always, but a call that
 * fails (other than for a null argument) sets both sizes to 0, so no stale length is ever
 * read; a shortfall therefore cannot tell the needed size.
 *
 * @param[in] mail            The account's mail address.
 * @param[in] password        The account's password.
 * @param[out] url            Receives the RTMP address.
 * @param[in,out] urlSize     Capacity of url; receives its length, or 0 on failure.
 * @param[out] stream         Receives the stream name.
 * @param[in,out] streamSize  Capacity of stream; receives its length, or 0 on failure.
 * @param[out] bitrate        Receives the bitrate (0 when the answer names none); may be null.
 * @retval ResultOk                 both copied.
 * @retval ResultFailed             an HTTP status other than 200 from either step.
 * @retval ResultInvalidArgument    a null pointer (bitrate aside); nothing is written.
 * @retval ResultTransportFailed    either step's exchange did not complete.
 * @retval ResultValueMissing       the publish status is empty or lacks the address or the
 *                                  stream name (no program on air among the causes).
 * @retval ResultBufferTooSmall     the address or the stream name does not fit, or the login
 *                                  ticket is 1024 characters or longer.
 * @retval ResultLoginTicketMissing the login answered 200 without a ticket (refused
 *                                  credentials among the causes), or with an empty body.
 * @retval ResultClientUnavailable  no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetNicoNicoStreamURLandURL(const char* mail, const char* password,
                                                        char* url, unsigned int* urlSize,
                                                        char* stream, unsigned int* streamSize,
                                                        int* bitrate);

/* ------------------------------------------------------------------------------------ */
/* YouTube account                                                                      */
/* ------------------------------------------------------------------------------------ */
/**
 * @defgroup vendrel_youtube_account YouTube account
 * Google's OAuth 2.0 sign-in and the account's name.
 *
 * What changed at Google, and what the library speaks (the ServiceApi setting):
 * - Google documents its device flow at https://oauth2.googleapis.com/device/code and
 *   https://oauth2.googleapis.com/token, polled with the grant type
 *   "urn:ietf:params:oauth:grant-type:device_code" and the code as device_code=
 *   (https://developers.google.com/identity/protocols/oauth2/limited-input-device). In
 *   `current` (the default) the device-code request, the poll and the refresh go there.
 *   The accounts host's /o/oauth2/device/code and /o/oauth2/token with code= and the grant
 *   type of DeviceGrantType are the legacy forms, no longer documented; `original` keeps them.
 * - Google has blocked the authorization-code grant with the out-of-band redirect
 *   (urn:ietf:wg:oauth:2.0:oob) for every client since 31 January 2023. In `current`
 *   GetYoutubeAccessToken refuses it with ResultInvalidArgument before any request, the call
 *   report saying why; `original` still sends it.
 * - Settings read: `current` GoogleOAuthHost (sign-in, token check, revocation) and
 *   GoogleApisHost (scopes, user information); `original` GoogleAccountsHost, GoogleApisHost and
 *   DeviceGrantType. A host that points these at a test server must point those of the mode
 *   it runs in, or the calls reach Google's production hosts.
 */

/**
 * @brief Starts Google's device flow with the full scope set (YouTube, the account's e-mail
 *        address and profile).
 * @ingroup vendrel_youtube_account
 *
 * Fields are read in order: device code, user code, verification URL; one that is missing or
 * too long for its field ends the call, and the fields copied before it stay. A missing
 * lifetime or interval is written as 0. Show userCode and verificationUrl to the user, then
 * poll GetYoutubeAccessToken with deviceCode every interval seconds.
 *
 * @param[in] clientId  The host's OAuth client ID for Google.
 * @param[out] device   Receives the device code, user code, address and timing.
 * @retval ResultOk                *device filled.
 * @retval ResultFailed            an HTTP status other than 200.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      a code or the address is missing or does not fit its field.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL SendYoutubeOauth2Request(const char* clientId,
                                                      YoutubeDeviceCode* device);

/**
 * @brief Starts Google's device flow with the YouTube scope only (no user information).
 * @ingroup vendrel_youtube_account
 *
 * Fields are read in order: device code, user code, verification URL; one that is missing or
 * too long for its field ends the call, and the fields copied before it stay. A missing
 * lifetime or interval is written as 0. Show userCode and verificationUrl to the user, then
 * poll GetYoutubeAccessToken with deviceCode every interval seconds.
 *
 * @param[in] clientId  The host's OAuth client ID for Google.
 * @param[out] device   Receives the device code, user code, address and timing.
 * @retval ResultOk                *device filled.
 * @retval ResultFailed            an HTTP status other than 200.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      a code or the address is missing or does not fit its field.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL SendYoutubeUploadOauth2Request(const char* clientId,
                                                            YoutubeDeviceCode* device);

/**
 * @brief Exchanges a device code, or an authorization code the user typed in, for access and
 *        refresh tokens.
 * @ingroup vendrel_youtube_account
 *
 * client->flowKind selects the grant: 0 or 4 the device grant, any other the
 * authorization-code grant with the out-of-band redirect. In `current` the device grant is
 * sent as Google documents it (device_code= and the grant type
 * "urn:ietf:params:oauth:grant-type:device_code", to GoogleOAuthHost's /token), and the
 * out-of-band grant, which Google blocks, is refused before any request. In `original` the
 * device grant sends code= with the DeviceGrantType setting to GoogleAccountsHost's
 * /o/oauth2/token, and the out-of-band grant is sent. The client ID and secret are sent with
 * the code. Buffer form: needed on shortfall, for each token; the access token
 * is copied before the refresh token is looked at. A missing token counts as empty:
 * ResultBufferTooSmall (needing 1) when its buffer has no room at all.
 *
 * Google hands out the tokens once: in `current` capacities below
 * VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY and VENDREL_GOOGLE_REFRESH_TOKEN_CAPACITY are refused
 * with ResultBufferTooSmall before any request (each short size receives its constant), so
 * that an approved sign-in is never lost to a small buffer.
 *
 * How a poll ends in `current` (Google's errors of the device flow,
 * https://developers.google.com/identity/protocols/oauth2/limited-input-device):
 * "authorization_pending" ResultPending, "slow_down" ResultSlowDown (at the statuses Google
 * sends them with); "access_denied", "expired_token" or "invalid_grant" ResultValueMissing:
 * the sign-in was denied or has expired, ask the user to sign in again (as
 * GetTwitchDeviceAccessToken); HTTP 429 ResultRateLimited; another status ResultFailed. In
 * `original` any status other than 200 that names neither pending nor slow-down is
 * ResultFailed.
 *
 * @param[in] client                The host's OAuth client (ID, secret, flow kind).
 * @param[in] code                  The device code, or the authorization code.
 * @param[out] accessToken          Receives the access token.
 * @param[in,out] accessTokenSize   Capacity of accessToken; receives n + 1 when too small.
 * @param[out] expiresIn            Receives the access token's lifetime in seconds (0 when the
 *                                  answer names none).
 * @param[out] refreshToken         Receives the refresh token.
 * @param[in,out] refreshTokenSize  Capacity of refreshToken; receives n + 1 when too small.
 * @retval ResultSlowDown          device flow: polled too often; wait longer between polls.
 * @retval ResultPending           device flow: the user has not approved yet; poll again.
 * @retval ResultOk                both tokens copied and *expiresIn written.
 * @retval ResultFailed            an HTTP status other than 200 that the rules above do not
 *                                 name.
 * @retval ResultInvalidArgument   a null pointer; in `current`, the out-of-band code grant
 *                                 (flowKind other than 0 and 4), with no request sent.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      denied or expired: ask the user to sign in again (another
 *                                 error at HTTP 200, and in `current` the errors above); or
 *                                 the answer lacks a token.
 * @retval ResultBufferTooSmall    a token does not fit (for the refresh token, the access
 *                                 token has been copied already); in `current` also a
 *                                 capacity below its constant, with no request sent.
 * @retval ResultRateLimited       `current`: HTTP 429 (see GetVendrelLastCallRetryAfter).
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetYoutubeAccessToken(const YoutubeOauth2Client* client,
                                                   const char* code, char* accessToken,
                                                   unsigned int* accessTokenSize,
                                                   int* expiresIn, char* refreshToken,
                                                   unsigned int* refreshTokenSize);

/**
 * @brief A new access token from a refresh token.
 * @ingroup vendrel_youtube_account
 *
 * @param[in] client               The host's OAuth client (ID and secret are sent).
 * @param[in] refreshToken         The refresh token.
 * @param[out] accessToken         Receives the new access token.
 * @param[in,out] accessTokenSize  Capacity of accessToken. Buffer form: needed on shortfall; a
 *                                 missing token needs 1 when there is no room at all.
 * @param[in,out] expiresIn        Receives the lifetime in seconds; left as it was when the
 *                                 answer names none.
 * @retval ResultOk                copied.
 * @retval ResultFailed            an HTTP status other than 200 (in `original` a revoked
 *                                 refresh token among the causes).
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      the answer carries no access token.
 * @retval ResultUnauthorized      `current`: Google refuses the refresh token ("invalid_grant":
 *                                 revoked, expired or unknown): sign in again, as with
 *                                 RefreshTwitchAccessToken.
 * @retval ResultBufferTooSmall    the token does not fit; *accessTokenSize receives n + 1.
 * @retval ResultRateLimited       `current`: HTTP 429 (see GetVendrelLastCallRetryAfter).
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL RefreshYoutubeAccessToken(const YoutubeOauth2Client* client,
                                                       const char* refreshToken,
                                                       char* accessToken,
                                                       unsigned int* accessTokenSize,
                                                       int* expiresIn);

/**
 * @brief Whether an access token is still good for the account's YouTube channel.
 * @ingroup vendrel_youtube_account
 *
 * `current` (0 YouTube quota units): POST https://GoogleOAuthHost/tokeninfo with the form
 * access_token=TOKEN (Google's token information endpoint,
 * https://developers.google.com/identity/protocols/oauth2; the token goes in the body, not
 * in the URL). It tells whether Google accepts the token (not expired, not revoked) and
 * whether it was granted a scope that manages YouTube (.../auth/youtube or
 * .../auth/youtube.force-ssl under GoogleApisHost). It cannot tell whether the channel can
 * stream live: a channel without live streaming enabled passes the check, and the live calls
 * then give ResultStreamingNotEnabled.
 *
 * `original`: GET https://GoogleApisHost/youtube/v3/liveBroadcasts?part=id&mine=true (1
 * YouTube unit) with the token as a bearer credential; the status alone decides, and any
 * status other than 200, 401 and 403 gives ResultOk with *valid 0.
 *
 * @param[in] client       The host's OAuth client; only tested for null.
 * @param[in] accessToken  The account's OAuth access token.
 * @param[out] valid       Receives 1 when the token is good, else 0 (written whenever an
 *                         answer came).
 * @retval ResultOk                `current`: the token is good (*valid 1); `original`: an
 *                                 answer other than 401 and 403 came, *valid tells.
 * @retval ResultFailed            `current`: an unexpected HTTP status (*valid 0).
 * @retval ResultInvalidArgument   a null pointer; `original`: a token with a line break.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      `current`: a token information answer without its scopes.
 * @retval ResultUnauthorized      the token is not accepted (`current`: HTTP 400 or 401, an
 *                                 unknown, expired or revoked token; `original`: HTTP 401);
 *                                 *valid is 0. Refresh it or sign in again.
 * @retval ResultForbidden         `current`: the token lacks a YouTube scope; `original`:
 *                                 HTTP 403. *valid is 0.
 * @retval ResultRateLimited       `current`: HTTP 429 (see GetVendrelLastCallRetryAfter).
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL CheckYoutubeAccessTokenValid(const YoutubeOauth2Client* client,
                                                          const char* accessToken, int* valid);

/**
 * @brief Signs the user out: revokes an access or refresh token, and with it the grant.
 * @ingroup vendrel_youtube_account
 *
 * `current` only: POST https://GoogleOAuthHost/revoke with the form token=TOKEN
 * (https://developers.google.com/identity/protocols/oauth2/limited-input-device,
 * "Token revocation"). Revoking either token of a sign-in ends both. The host forgets the
 * tokens it stored whatever the result. In `original` the call gives ResultInvalidArgument
 * before any request, the report saying why.
 *
 * @param[in] token  The access token or the refresh token.
 * @retval ResultOk                Google revoked the token.
 * @retval ResultFailed            an unexpected HTTP status.
 * @retval ResultInvalidArgument   a null or empty token, or ServiceApi `original`; no request
 *                                 is sent.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      Google does not know the token (HTTP 400 or 401: already
 *                                 revoked or expired); nothing is left to revoke.
 * @retval ResultRateLimited       HTTP 429 (see GetVendrelLastCallRetryAfter).
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL RevokeYoutubeToken(const char* token);

/**
 * @brief Display name and e-mail address of the Google account.
 * @ingroup vendrel_youtube_account
 *
 * The token must carry the user-information scopes (SendYoutubeOauth2Request asks for them,
 * SendYoutubeUploadOauth2Request does not). Buffer form: both or neither; a value the answer
 * lacks counts as empty.
 *
 * @param[in] accessToken    The account's OAuth access token.
 * @param[out] name          Receives the display name.
 * @param[in,out] nameSize   Capacity of name; receives n + 1 on a shortfall.
 * @param[out] email         Receives the e-mail address.
 * @param[in,out] emailSize  Capacity of email; receives n + 1 on a shortfall.
 * @retval ResultOk                both copied.
 * @retval ResultFailed            an HTTP status other than 200, 401 and 403.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      the answer lacks the name or the address (and both buffers
 *                                 could hold what there is).
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultBufferTooSmall    either value does not fit; neither copied.
 * @retval ResultForbidden         HTTP 403.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetYoutubeUserInfo(const char* accessToken, char* name,
                                                unsigned int* nameSize, char* email,
                                                unsigned int* emailSize);

/**
 * @brief Display name of the Google account.
 * @ingroup vendrel_youtube_account
 *
 * The token must carry the user-information scopes (SendYoutubeOauth2Request asks for them,
 * SendYoutubeUploadOauth2Request does not). The answer must carry the e-mail address too,
 * though it is not copied.
 *
 * @param[in] accessToken   The account's OAuth access token.
 * @param[out] name         Receives the display name.
 * @param[in,out] nameSize  Capacity of name. Buffer form: needed on shortfall.
 * @retval ResultOk                copied.
 * @retval ResultFailed            an HTTP status other than 200, 401 and 403.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      the answer lacks the name or the address (and the name, if
 *                                 any, would fit).
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultBufferTooSmall    the name does not fit; *nameSize receives n + 1.
 * @retval ResultForbidden         HTTP 403.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetYoutubeUserName(const char* accessToken, char* name,
                                                unsigned int* nameSize);

/* ------------------------------------------------------------------------------------ */
/* YouTube live broadcasting                                                            */
/* In all of these, client is only tested for null.                                     */
/* ------------------------------------------------------------------------------------ */
/**
 * @defgroup vendrel_youtube_live YouTube live broadcasting
 * Broadcasts, streams, video metadata and categories. In all of these, client is only tested
 * for null (GetDefaultStreamEX does not test it).
 *
 * What changed at YouTube, and what the library speaks (the ServiceApi setting):
 * - YouTube stopped creating default broadcasts and default streams on 1 September 2020
 *   (https://developers.google.com/youtube/v3/live/guides/migration-guide-default-broadcasts):
 *   the default=true lookups find nothing. Clients insert a broadcast per event, reuse a
 *   stream across events, bind the two and turn auto-start and auto-stop on themselves. In
 *   `current` (the default) CreateStreamNow and GetDefaultStreamEX work that way: the
 *   library keeps one reusable stream of its own per format, titled
 *   "Quorvane RTMP Stream <format>", and one upcoming broadcast bound to it; no default=true
 *   request is sent. `original` keeps the default lookups.
 * - A stream's cdn.format is deprecated; in `current` the stream writes send cdn.resolution
 *   and cdn.frameRate from the format word: "240p" to "2160p" name the resolution at 30fps,
 *   the same with "_hfr" (for example "1080p_hfr") at 60fps, and any other word sends
 *   "variable" for both; cdn.format goes beside them with the resolution, as Google's
 *   description of the API still marks it required.
 * - Every body the library sends in `current` is RFC 8259 JSON (double quotes, every value
 *   escaped); `original` sends the single-quoted bodies of the first recipes. In `current` a
 *   text of the host's that is not well-formed UTF-8 gives ResultInvalidArgument before any
 *   request, the call report's serviceMessage naming the field (for example "info.title").
 * - In `current` every update of an existing broadcast or video is read, changed and
 *   written back: what the library does not set (closed captions, the monitor stream and its
 *   delay, projection, auto start and stop, a video's description, default language and
 *   default audio language, its category when the host names none) keeps what it had, as
 *   YouTube resets some settings an update leaves out
 *   (developers.google.com/youtube/v3/live/docs/liveBroadcasts/update,
 *   developers.google.com/youtube/v3/docs/videos/update).
 * - In `current` a list answer the library cannot read (not one whole JSON list: an HTML
 *   page, an empty or cut-off body, null) is ResultFailed with the step named, never an empty
 *   list.
 * - Quota: YouTube charges a project 1 unit a list and 50 an insert, update, bind, transition
 *   or delete, of 10,000 a day (https://developers.google.com/youtube/v3/determine_quota_cost).
 *   Each export below names its requests and units in `current`.
 * - Settings read: GoogleApisHost in both modes; in `current` also YoutubeLatency (sent as
 *   contentDetails.latencyPreference, with enableLowLatency true for "low" only),
 *   YoutubeMadeForKids (status.selfDeclaredMadeForKids on a broadcast insert; YouTube takes it
 *   on no update) and IngestProtocol (the stream records' RTMPS addresses with "rtmps").
 */

/**
 * @brief The account's broadcasts that are not complete, as a new list.
 * @ingroup vendrel_youtube_live
 *
 * Read page by page (50 a page), up to as many broadcasts as the first page announces; a later
 * page that fails ends the reading with the broadcasts gathered so far. When the library runs
 * out of memory on any page no list is returned (null, the call report's result
 * ResultOutOfMemory), never a shorter one. In `current` a page that came with HTTP 200 but is
 * not one whole JSON list (an HTML page, a cut-off or empty body) gives null as well (the
 * report's result ResultFailed), never the broadcasts before it. Texts longer than their
 * fields are cut to fit. Release the list with FreeYoutubeBroadcastList. 1 unit a page.
 *
 * @param[in] client       The host's OAuth client; only tested for null.
 * @param[in] accessToken  The account's OAuth access token (sent as a bearer credential).
 * @param[out] count       Receives the list's count; untouched when null is returned.
 * @return The new list, owned by the caller; a list with count 0 and no items when the account
 *         has no broadcast; null for a null argument, a failed first page (any exchange
 *         failure or an HTTP status other than 200), a first page without a total, or pages
 *         that yield no broadcast, or when memory ran out. This function returns no
 *         ResultCode; the call report's result says why a null came back (ResultInvalidArgument,
 *         ResultOutOfMemory, else ResultFailed).
 */
VENDREL_API YoutubeBroadcastList* VENDREL_CALL GetYoutubeBroadcastList(
    const YoutubeOauth2Client* client, const char* accessToken, int* count);

/**
 * @brief Copies one record of a list from GetYoutubeBroadcastList.
 * @ingroup vendrel_youtube_live
 *
 * No request is made. Each text is copied up to and including its terminator; the bytes of the
 * caller's fields behind it stay as they were.
 *
 * @param[in] list   The list.
 * @param[in] index  The record's position, below list->count.
 * @param[out] info  Receives the record.
 * @retval ResultOk              copied.
 * @retval ResultInvalidArgument list or info is null.
 * @retval ResultTransportFailed index not below the count (any index of an empty list): "index
 *                               past the list" (see @ref vendrel_common_results).
 */
VENDREL_API int VENDREL_CALL GetYoutubeBroadcastInfo(const YoutubeBroadcastList* list,
                                                     unsigned int index,
                                                     YoutubeBroadcastInfo* info);

/**
 * @brief Releases a list from GetYoutubeBroadcastList.
 * @ingroup vendrel_youtube_live
 *
 * @param[in] list  The list; not to be used afterwards.
 * @retval ResultOk              released.
 * @retval ResultInvalidArgument list is null.
 */
VENDREL_API int VENDREL_CALL FreeYoutubeBroadcastList(YoutubeBroadcastList* list);

/**
 * @brief Writes a broadcast's title, description, privacy and content settings.
 * @ingroup vendrel_youtube_live
 *
 * In `current`: the broadcast is read (liveBroadcasts.list by ID, 1 unit) and written back
 * once (liveBroadcasts.update, 50 units) with the host's values and everything else as it was.
 * It keeps its own schedule while its start is still ahead; otherwise it starts now and ends a
 * year later. A start the service refuses is the call's failure with the service's reason
 * (ResultStartTimeRejected); nothing is sent again.
 *
 * In `original`: scheduled from now for one year. Line breaks and tabs of the title and
 * description go as escapes, the texts cut so that their escaped form fits their fields. When
 * the service asks for another scheduled start (HTTP 400, reason "invalidScheduledStartTime"),
 * the write is sent once more with a schedule on 30 January 2034, and that answer decides.
 *
 * @param[in] client       The host's OAuth client; only tested for null.
 * @param[in] accessToken  The account's OAuth access token (sent as a bearer credential).
 * @param[in] info         The broadcast (by info->id) and its new settings; not changed.
 * @retval ResultOk                   HTTP 200.
 * @retval ResultFailed               another HTTP 400, or any status other than 200, 400, 401,
 *                                    403.
 * @retval ResultInvalidArgument      a null pointer.
 * @retval ResultTransportFailed      the exchange did not complete.
 * @retval ResultUnauthorized         HTTP 401: the access token was refused.
 * @retval ResultForbidden            HTTP 403.
 * @retval ResultClientUnavailable    no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory          the library ran out of memory.
 * @retval ResultStartTimeRejected    HTTP 400: the scheduled start is not in the future.
 * @retval ResultEndTimeRejected      HTTP 400: the scheduled end is not after the start.
 * @retval ResultValueRejected        HTTP 400 with the reason "invalid" (another value
 *                                    refused).
 * @retval ResultEmbedSettingRejected HTTP 400: the embed setting was refused.
 * @retval ResultValueMissing      in `current`: no broadcast with info->id.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL SetYoutubeBroadcastInfo(const YoutubeOauth2Client* client,
                                                     const char* accessToken,
                                                     const YoutubeBroadcastInfo* info);

/**
 * @brief Format and ingest addresses of a live stream.
 * @ingroup vendrel_youtube_live
 *
 * Each value the answer names is copied into its field, cut to fit; a field whose value is
 * absent keeps what the caller had in it. One request, 1 unit. In `current` with
 * IngestProtocol "rtmps" the addresses are the stream's RTMPS ones (rtmpsIngestionAddress,
 * rtmpsBackupIngestionAddress).
 *
 * @param[in] client          The host's OAuth client; only tested for null.
 * @param[in] accessToken     The account's OAuth access token (sent as a bearer credential).
 * @param[in] streamId        The stream's ID.
 * @param[in,out] streamInfo  Receives format, stream name, ingest and backup ingest address.
 * @retval ResultOk                the stream name and the ingest address are not empty.
 * @retval ResultFailed            an HTTP status other than 200, 401 and 403.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      the stream name or the ingest address is empty afterwards.
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultForbidden         HTTP 403.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetYoutubeStreamInfo(const YoutubeOauth2Client* client,
                                                  const char* accessToken,
                                                  const char* streamId,
                                                  YoutubeStreamInfo* streamInfo);

/**
 * @brief A live stream's status and health: what an encoder shows its user while it pushes.
 * @ingroup vendrel_youtube_live
 *
 * `current` only. One request, 1 quota unit: GET liveStreams?part=status&id=streamId
 * (developers.google.com/youtube/v3/live/docs/liveStreams, its status). The record is
 * cleared first; each text is cut to its field, and the issues keep the reasons that fit whole.
 *
 * @param[in] client       The host's OAuth client; only tested for null.
 * @param[in] accessToken  The account's OAuth access token (sent as a bearer credential).
 * @param[in] streamId     The stream's ID.
 * @param[out] health      Receives the stream's status, health and configuration issues.
 * @retval ResultOk                written.
 * @retval ResultFailed            an HTTP status other than 200, 401 and 403, or an answer that
 *                                 is not a whole JSON list.
 * @retval ResultInvalidArgument   a null pointer; in `original`, before any request (the call
 *                                 report says why).
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      no such stream, or one without a status.
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultForbidden         HTTP 403.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory       the library ran out of memory.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetYoutubeStreamHealth(const YoutubeOauth2Client* client,
                                                    const char* accessToken,
                                                    const char* streamId,
                                                    YoutubeStreamHealth* health);

/**
 * @brief Sets a live stream's video format (and its title to the format's stream title).
 * @ingroup vendrel_youtube_live
 *
 * @param[in] client       The host's OAuth client; only tested for null.
 * @param[in] accessToken  The account's OAuth access token (sent as a bearer credential).
 * @param[in] streamId     The stream's ID.
 * @param[in] format       The format word, e.g. "720p".
 * @retval ResultOk                HTTP 200.
 * @retval ResultFailed            an HTTP status other than 200, 401 and 403.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultForbidden         HTTP 403.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL SetYoutubeStreamInfo(const YoutubeOauth2Client* client,
                                                  const char* accessToken,
                                                  const char* streamId, const char* format);

/**
 * @brief Finds the stream to push to: its ID, ingest address and stream name.
 * @ingroup vendrel_youtube_live
 *
 * In `current`: reads the account's streams (up to 20 pages of 50) and takes the library's
 * stream for streamInfo->format when it has one, else any of the library's streams, else the
 * account's first reusable stream. It creates nothing; an account without such a stream gives
 * ResultValueMissing (CreateStreamNow makes the library's stream). Only a stream with an
 * ingest address and a stream name is taken; the backup address comes with it. 1 unit a page.
 * In `original`: the account's default stream.
 *
 * All or nothing: nothing is written unless the ID, the address and the name all came back and
 * each fits its field.
 *
 * @param[in] client          The host's OAuth client; not used (not even tested for null).
 * @param[in] accessToken     The account's OAuth access token (sent as a bearer credential).
 * @param[in,out] info        Receives the stream's ID in info->boundStreamId; the rest stays.
 * @param[in,out] streamInfo  Receives ingestionAddress and streamName; the rest stays.
 * @retval ResultOk                HTTP 200 with all three values.
 * @retval ResultFailed            another HTTP 400, or any status other than 200, 400, 401,
 *                                 403.
 * @retval ResultInvalidArgument   accessToken, info or streamInfo is null.
 * @retval ResultTransportFailed   the exchange did not complete.
 * @retval ResultValueMissing      a value is missing or does not fit its field; in `current`,
 *                                 the account has no stream to take.
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultForbidden         HTTP 403.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultStartTimeRejected HTTP 400: the scheduled start is not in the future.
 * @retval ResultEndTimeRejected   HTTP 400: the scheduled end is not after the start.
 * @retval ResultValueRejected     HTTP 400 with the reason "invalid" (another value refused).
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetDefaultStreamEX(const YoutubeOauth2Client* client,
                                                const char* accessToken,
                                                YoutubeBroadcastInfo* info,
                                                YoutubeStreamInfo* streamInfo);

/**
 * @brief Readies a broadcast and its stream to go live at once, with the given settings.
 * @ingroup vendrel_youtube_live
 *
 * In `current` (YouTube without default broadcasts), a chain of steps, each named in the call
 * report when it fails: (1) "library stream": the account's streams are read (1 unit a page
 * of 50, at most 20 pages) for the library's stream for streamInfo->format; (2) "stream
 * insert", when there is none: a reusable stream with the library's title, RTMP ingestion and
 * the format's resolution and frame rate (50 units); its ingest addresses and stream name go
 * into streamInfo either way (the RTMPS ones with IngestProtocol "rtmps"); (3) "upcoming
 * broadcast", for a stream that was found: the account's upcoming broadcasts are read (1 unit
 * a page) for one not yet live (created or ready) bound to it; (4) when there is one and it
 * lacks any of the host's values, "broadcast update": one write (50 units) of the host's
 * values with auto-start and auto-stop on, everything else as it was, and a start the service
 * takes (its own while still ahead, else now); nothing is written when it has them all; (4)
 * when there is none, or the service refused the update, "broadcast insert" and "bind": a
 * broadcast starting now with the host's values and auto-start and auto-stop on, bound to the
 * stream (100 units); a refusal there is the call's result, with the service's reason; (5) the
 * broadcast's channel ID into channelIdOut, its ID into info->id and the stream's into
 * info->boundStreamId; (6) "video metadata": the video is read (1 unit) and written (50 units)
 * only when its title, tags or category differ from the host's. The broadcast is the video:
 * the title written is videoInfo->title, or info->title when that is empty, so the video write
 * is left for tags and a category (an empty category keeps the video's own).
 *
 * Requests and units: a first call 5 requests, 152 units (203 with tags or a category); a reuse
 * where nothing differs 3 requests, 3 units, no write; a reuse with new values 53 units (103
 * with new tags or category); after the broadcast went live or ended, a new broadcast on the
 * same stream, 103 units (153). More pages add 1 unit each. The library keeps nothing between
 * calls: two calls at the same moment may each make a stream or a broadcast. When a step after
 * an insert fails, what the call made stays on the service and the call report's leftBehind
 * names it.
 *
 * In `original`, a chain of steps: (1) the default broadcast: its ID and its channel ID, written to
 * channelIdOut; (2) the default stream: its ingest address and stream name into streamInfo,
 * then the stream's ID into info->boundStreamId and the broadcast's into info->id; (3) the
 * broadcast's settings from info, written without a schedule; (4) the stream's format from
 * streamInfo->format; (5) the video metadata from videoInfo, written to the broadcast. Steps 1
 * and 2 stop the chain when they fail and give their code; the results of steps 3 and 4 are
 * not reported; step 5 gives the result.
 *
 * @param[in] client          The host's OAuth client; only tested for null.
 * @param[in] accessToken     The account's OAuth access token (sent as a bearer credential).
 * @param[in,out] info        The broadcast settings; receives the broadcast's and the stream's
 *                            IDs.
 * @param[in,out] streamInfo  streamInfo->format is the format to set; receives the ingest
 *                            address and stream name.
 * @param[in] videoInfo       The video metadata to write.
 * @param[out] channelIdOut   Fixed capacity: must hold 1024 bytes; receives the channel ID (a
 *                            channel ID of 1024 characters or more counts as missing).
 * @retval ResultOk                HTTP 200 for the metadata write.
 * @retval ResultFailed            an unexpected HTTP status in steps 1, 2 or 5 (for steps 1
 *                                 and 2 also another HTTP 400).
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   an exchange of steps 1, 2 or 5 did not complete.
 * @retval ResultValueMissing      step 1 or 2: the broadcast ID, channel ID, stream ID,
 *                                 address or name is missing or does not fit (in `current`,
 *                                 an insert's answer or the broadcast lacks one of them).
 * @retval ResultUnauthorized      HTTP 401 in steps 1, 2 or 5.
 * @retval ResultForbidden         HTTP 403 in steps 1, 2 or 5.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory       the library ran out of memory.
 * @retval ResultStartTimeRejected step 1 or 2, HTTP 400: the scheduled start is not in the
 *                                 future.
 * @retval ResultEndTimeRejected   step 1 or 2, HTTP 400: the scheduled end is not after the
 *                                 start.
 * @retval ResultValueRejected     step 1 or 2, HTTP 400 with the reason "invalid".
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL CreateStreamNow(const YoutubeOauth2Client* client,
                                             const char* accessToken,
                                             YoutubeBroadcastInfo* info,
                                             YoutubeStreamInfo* streamInfo,
                                             const YoutubeVideoInfo* videoInfo,
                                             char* channelIdOut);

/**
 * @brief Moves a broadcast to testing, live or complete.
 * @ingroup vendrel_youtube_live
 *
 * A broadcast already in the asked-for state counts as moved (HTTP 403 with the reason
 * "redundantTransition" gives ResultOk).
 *
 * @param[in] client       The host's OAuth client; only tested for null.
 * @param[in] accessToken  The account's OAuth access token (sent as a bearer credential).
 * @param[in] broadcastId  The broadcast's ID.
 * @param[in] liveStatus   1 testing, 2 live, 3 complete.
 * @retval ResultOk                moved (or already there).
 * @retval ResultFailed            an HTTP status other than 200, 401 and 403.
 * @retval ResultInvalidArgument   a null pointer or a liveStatus other than 1, 2 and 3.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultForbidden         HTTP 403 for another reason (a transition the broadcast
 *                                 cannot make among them).
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL SetYoutubeLiveStatus(const YoutubeOauth2Client* client,
                                                  const char* accessToken,
                                                  const char* broadcastId, int liveStatus);

/**
 * @brief The states of a broadcast and of a stream, as numbers.
 * @ingroup vendrel_youtube_live
 *
 * Broadcast states: 1 abandoned, 2 complete, 3 created, 4 live, 5 liveStarting, 6 ready, 7
 * reclaimed, 8 revoked, 9 testStarting, 10 testing. Stream states: 1 active, 2 created, 3
 * error, 4 inactive, 5 ready. A state the tables do not know gives 0. The broadcast is read
 * first; its state is written before the stream is read. Two requests, 2 units: the least
 * that reads both.
 *
 * @param[in] client           The host's OAuth client; only tested for null.
 * @param[in] accessToken      The account's OAuth access token (sent as a bearer credential).
 * @param[in] broadcastId      The broadcast's ID.
 * @param[in] streamId         The stream's ID.
 * @param[out] broadcastState  Receives the broadcast's state number.
 * @param[out] streamState     Receives the stream's state number.
 * @retval ResultOk                both written.
 * @retval ResultFailed            an HTTP status other than 200, 401 and 403.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      an answer without a state (an unknown ID among the causes).
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultForbidden         HTTP 403.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetYoutubeBroadcastEventStatus(const YoutubeOauth2Client* client,
                                                            const char* accessToken,
                                                            const char* broadcastId,
                                                            const char* streamId,
                                                            int* broadcastState,
                                                            int* streamState);

/**
 * @brief Deletes a broadcast, and its stream when nothing else uses it.
 * @ingroup vendrel_youtube_live
 *
 * The broadcast is deleted first (50 units; HTTP 200, 204 or 206 say it is gone). In
 * `current` the stream is then read (1 unit) and stays when it is the library's reusable
 * stream (the next CreateStreamNow pushes to it again) or when another broadcast is still
 * bound to it (the account's broadcasts are read, 1 unit a page: an encoder keeps its key);
 * otherwise it is deleted (50 units), and a refused stream delete is the call's failure, its
 * step "stream delete". In `original` the stream is deleted once the broadcast is gone, and
 * how that ends is not reported.
 *
 * @param[in] client       The host's OAuth client; only tested for null.
 * @param[in] accessToken  The account's OAuth access token (sent as a bearer credential).
 * @param[in] broadcastId  The broadcast's ID.
 * @param[in] streamId     The stream's ID.
 * @retval ResultOk                the broadcast is deleted.
 * @retval ResultFailed            an HTTP status other than 200, 204, 206, 401 and 403.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultForbidden         HTTP 403.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL DeleteYoutubeBroadcastEvent(const YoutubeOauth2Client* client,
                                                         const char* accessToken,
                                                         const char* broadcastId,
                                                         const char* streamId);

/**
 * @brief Does nothing; kept for hosts that call it.
 * @ingroup vendrel_youtube_live
 *
 * @return ResultOk, always.
 */
VENDREL_API int VENDREL_CALL StartYoutubeStreaming(void);

/**
 * @brief Title, tags and category of a video (a broadcast's video has the broadcast's ID).
 * @ingroup vendrel_youtube_live
 *
 * Each value the answer names is copied into its field, cut to fit; a field whose value is
 * absent keeps what the caller had in it. Tags are written one per line.
 *
 * @param[in] client         The host's OAuth client; only tested for null.
 * @param[in] accessToken    The account's OAuth access token (sent as a bearer credential).
 * @param[in] videoId        The video's ID.
 * @param[in,out] videoInfo  Receives title, tags and category ID.
 * @retval ResultOk                the title or the category ID is not empty afterwards.
 * @retval ResultFailed            an HTTP status other than 200, 401 and 403.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      both the title and the category ID are empty afterwards.
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultForbidden         HTTP 403.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetYoutubeBroadcastVideoInfo(const YoutubeOauth2Client* client,
                                                          const char* accessToken,
                                                          const char* videoId,
                                                          YoutubeVideoInfo* videoInfo);

/**
 * @brief Writes a video's title, tags and category, keeping its description.
 * @ingroup vendrel_youtube_live
 *
 * In `current`: the video is read (1 unit) and, when its title, tags or category differ from
 * the host's, written (50 units) with everything else of its snippet as it was (description,
 * default language, default audio language; an empty categoryId keeps the video's own). In
 * `original`: the video's description is read first and sent back with the write; when it
 * cannot be read the video gets an empty description. The write's answer gives the result.
 *
 * @param[in] client       The host's OAuth client; only tested for null.
 * @param[in] accessToken  The account's OAuth access token (sent as a bearer credential).
 * @param[in] videoId      The video's ID.
 * @param[in] videoInfo    The new title, tags (one per line) and category ID; not changed.
 * @retval ResultOk                HTTP 200.
 * @retval ResultFailed            an HTTP status other than 200, 401 and 403.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultForbidden         HTTP 403.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory       the library ran out of memory.
 * @retval ResultValueMissing      in `current`: no video with videoId.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL SetYoutubeBroadcastVideoInfo(const YoutubeOauth2Client* client,
                                                          const char* accessToken,
                                                          const char* videoId,
                                                          const YoutubeVideoInfo* videoInfo);

/**
 * @brief The region's assignable video categories, named in a language, into the caller's
 *        array.
 * @ingroup vendrel_youtube_live
 *
 * The array has no size parameter: it must have room for every category of the answer (the
 * assignable ones are kept at the front; the others are written and overwritten in the slot
 * after them). IDs and titles are cut to fit their fields.
 *
 * @param[in] client       The host's OAuth client; only tested for null.
 * @param[in] accessToken  The account's OAuth access token (sent as a bearer credential).
 * @param[in] regionCode   The region, e.g. "US".
 * @param[in] hl           The language of the titles, e.g. "en".
 * @param[out] categories  The caller's array; receives the assignable categories.
 * @param[out] count       Receives the number of assignable categories; written on success
 *                         only.
 * @retval ResultOk                at least one assignable category.
 * @retval ResultFailed            an HTTP status other than 200, 401 and 403, or the answer
 *                                 could not be read.
 * @retval ResultInvalidArgument   a null pointer.
 * @retval ResultTransportFailed   the exchange did not complete (name lookup, connection, TLS,
 *                                 time-out).
 * @retval ResultValueMissing      no assignable category.
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultForbidden         HTTP 403.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetYoutubeCategoryList(const YoutubeOauth2Client* client,
                                                    const char* accessToken,
                                                    const char* regionCode, const char* hl,
                                                    YoutubeCategory* categories, int* count);

/**
 * @brief As GetYoutubeCategoryList, into an array of a stated capacity.
 * @ingroup vendrel_youtube_live
 *
 * A category is written into the array only once it is known to be kept, so nothing is
 * ever written past the capacity nor past the count returned.
 *
 * @param[in] client       The host's OAuth client; only tested for null.
 * @param[in] accessToken  The account's OAuth access token (sent as a bearer credential).
 * @param[in] regionCode   The region, e.g. "US".
 * @param[in] hl           The language of the titles, e.g. "en".
 * @param[out] categories  The caller's array of capacity entries; may be null when capacity
 *                         is 0.
 * @param[in] capacity     The number of entries the array holds.
 * @param[out] count       Receives the number of assignable categories; on
 *                         ResultBufferTooSmall the number needed.
 * @retval ResultOk                at least one assignable category, all in the array.
 * @retval ResultFailed            an HTTP status other than 200, 401 and 403, or the answer
 *                                 could not be read.
 * @retval ResultInvalidArgument   a null pointer (categories only when capacity is above 0),
 *                                 or a negative capacity.
 * @retval ResultTransportFailed   the exchange did not complete.
 * @retval ResultValueMissing      no assignable category.
 * @retval ResultUnauthorized      HTTP 401: the access token was refused.
 * @retval ResultBufferTooSmall    more assignable categories than capacity: the first
 *                                 capacity of them are in the array, *count is the number
 *                                 needed.
 * @retval ResultForbidden         HTTP 403.
 * @retval ResultClientUnavailable no HTTP transfer handle could be had.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL GetYoutubeCategoryListEx(const YoutubeOauth2Client* client,
                                                      const char* accessToken,
                                                      const char* regionCode, const char* hl,
                                                      YoutubeCategory* categories, int capacity,
                                                      int* count);

/**
 * @brief Creates a broadcast scheduled from now for one year, a stream for it, binds them and
 *        writes the video metadata.
 * @ingroup vendrel_youtube_live
 *
 * A chain of steps, stopping at the first that fails and giving its code: (1) the broadcast is
 * created; (2) a live stream with streamInfo->format is created (no time-out of its own: the 5-minute ceiling and the 60-second stall guard apply) and its
 * ingest address, stream name and backup address are written to streamInfo; (3) the stream is
 * bound to the broadcast (the same limits); (4) once bound, the video metadata from
 * videoInfo is written (its result is not reported). The result is the first failing step's
 * code, else the bind's. What a step created before a failing one stays on the service; the
 * host deletes it with DeleteYoutubeBroadcastEvent. In `current`: broadcast insert, stream insert,
 * bind (150 units), the video read (1) and its write (50) when it differs.
 *
 * @param[in] client          The host's OAuth client; only tested for null.
 * @param[in] accessToken     The account's OAuth access token (sent as a bearer credential).
 * @param[in,out] info        Title, description, privacy and content settings of the new
 *                            broadcast; from the bind on (whatever it gave) receives the new
 *                            broadcast's ID and the new stream's ID.
 * @param[in,out] streamInfo  streamInfo->format is the new stream's format; receives its
 *                            addresses and stream name.
 * @param[in] videoInfo       The video metadata to write.
 * @param[in] monitorStream   Nonzero to turn the broadcast's monitor stream on.
 * @retval ResultOk                   the stream is bound to the broadcast.
 * @retval ResultFailed               an unexpected HTTP status in any step (another HTTP 400
 *                                    for the broadcast).
 * @retval ResultInvalidArgument      a null pointer.
 * @retval ResultTransportFailed      an exchange did not complete.
 * @retval ResultValueMissing         the new stream's answer lacks its ID, ingest address or
 *                                    stream name.
 * @retval ResultUnauthorized         HTTP 401 in any step.
 * @retval ResultForbidden            HTTP 403 in any step.
 * @retval ResultClientUnavailable    no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory          the library ran out of memory.
 * @retval ResultStartTimeRejected    broadcast, HTTP 400: the scheduled start is not in the
 *                                    future.
 * @retval ResultEndTimeRejected      broadcast, HTTP 400: the scheduled end is not after the
 *                                    start.
 * @retval ResultValueRejected        broadcast, HTTP 400 with the reason "invalid".
 * @retval ResultEmbedSettingRejected broadcast, HTTP 400: the embed setting was refused.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL CreateYoutubeBroadcastEvent(const YoutubeOauth2Client* client,
                                                         const char* accessToken,
                                                         YoutubeBroadcastInfo* info,
                                                         YoutubeStreamInfo* streamInfo,
                                                         const YoutubeVideoInfo* videoInfo,
                                                         int monitorStream);

/**
 * @brief As CreateYoutubeBroadcastEvent, with the schedule taken from the event record.
 * @ingroup vendrel_youtube_live
 *
 * A chain of steps, stopping at the first that fails and giving its code: (1) the broadcast is
 * created; (2) a live stream with streamInfo->format is created (no time-out of its own: the 5-minute ceiling and the 60-second stall guard apply) and its
 * ingest address, stream name and backup address are written to streamInfo; (3) the stream is
 * bound to the broadcast (the same limits); (4) once bound, the video metadata from
 * videoInfo is written (its result is not reported). The result is the first failing step's
 * code, else the bind's. What a step created before a failing one stays on the service; the
 * host deletes it with DeleteYoutubeBroadcastEvent. The monitor stream is always on.
 *
 * @param[in] client          The host's OAuth client; only tested for null.
 * @param[in] accessToken     The account's OAuth access token (sent as a bearer credential).
 * @param[in,out] event       The new broadcast's settings and schedule; event->id receives the
 *                            new broadcast's ID once it is created (empty when the answer
 *                            names none), event->boundStreamId the new stream's.
 * @param[in,out] streamInfo  streamInfo->format is the new stream's format; receives its
 *                            addresses and stream name.
 * @param[in] videoInfo       The video metadata to write.
 * @retval ResultOk                   the stream is bound to the broadcast.
 * @retval ResultFailed               an unexpected HTTP status in any step (another HTTP 400
 *                                    for the broadcast).
 * @retval ResultInvalidArgument      a null pointer.
 * @retval ResultTransportFailed      an exchange did not complete.
 * @retval ResultValueMissing         the new stream's answer lacks its ID, ingest address or
 *                                    stream name.
 * @retval ResultUnauthorized         HTTP 401 in any step.
 * @retval ResultForbidden            HTTP 403 in any step.
 * @retval ResultClientUnavailable    no HTTP transfer handle could be had.
 * @retval ResultOutOfMemory          the library ran out of memory.
 * @retval ResultStartTimeRejected    broadcast, HTTP 400: the scheduled start is not in the
 *                                    future.
 * @retval ResultEndTimeRejected      broadcast, HTTP 400: the scheduled end is not after the
 *                                    start.
 * @retval ResultValueRejected        broadcast, HTTP 400 with the reason "invalid".
 * @retval ResultEmbedSettingRejected broadcast, HTTP 400: the embed setting was refused.
 * @retval ResultRateLimited       in `current`: HTTP 429, or 403 with a quota or rate reason
 *                                 ("quotaExceeded", "rateLimitExceeded", ...); retry later.
 * @retval ResultStreamingNotEnabled in `current`: HTTP 403 "liveStreamingNotEnabled", the
 *                                 channel cannot stream live.
 *
 * @sa @ref vendrel_common_results
 */
VENDREL_API int VENDREL_CALL CreateYoutubeBroadcastEventEx(const YoutubeOauth2Client* client,
                                                           const char* accessToken,
                                                           YoutubeBroadcastEvent* event,
                                                           YoutubeStreamInfo* streamInfo,
                                                           const YoutubeVideoInfo* videoInfo);

/* ------------------------------------------------------------------------------------ */
/* Encoder recommendations                                                              */
/* ------------------------------------------------------------------------------------ */
/**
 * @defgroup vendrel_cdn Encoder recommendations
 * The built-in table of recommended encoder settings per service type and video format.
 *
 * No function of this group makes a request. The service types are the host's numbers for
 * the streaming services it offers; the library knows them by number only. The formats each
 * type has settings for (GetCdnSupportVideoFormat):
 *   - cdnType 1 and 2: 205, the bits 1, 4, 8, 64 and 128 (one table for both types)
 *   - cdnType 4: 86, the bits 2, 4, 16 and 64
 *   - cdnType 8: 973, the bits 1, 4, 8, 64, 128, 256 and 512
 *
 * A video format is one bit; the frame size each bit stands for (the width and height items
 * of its list):
 *   - 1: 426 x 240
 *   - 2: 480 x 270
 *   - 4: 640 x 360
 *   - 8: 854 x 480
 *   - 16: 960 x 540
 *   - 64: 1280 x 720
 *   - 128: 1920 x 1080
 *   - 256: 1280 x 720, with the frame-rate bit set 1024 instead of 128
 *   - 512: 1920 x 1080, with the frame-rate bit set 1024 instead of 128
 *
 * The bit 32 is never used. The other bit sets in the lists (codec, profile and level,
 * frame rate, audio mode, sample rate) are shared with the host; the library only returns
 * the numbers.
 */

/**
 * @brief The video-format bits that a service type has built-in settings for.
 * @ingroup vendrel_cdn
 *
 * No request is made.
 *
 * @param[in] cdnType   The service type: 1, 2, 4 or 8 (1 and 2 share their settings).
 * @param[out] formats  Receives the bit set of supported formats; 0 is written first.
 * @retval ResultOk              written.
 * @retval ResultInvalidArgument formats is null, or an unknown type (*formats is 0 then).
 */
VENDREL_API int VENDREL_CALL GetCdnSupportVideoFormat(unsigned int cdnType, int* formats);

/**
 * @brief A new list of recommended encoder settings for a service type and one video format.
 * @ingroup vendrel_cdn
 *
 * No request is made. The list holds the format's items, then the type's general ones; a
 * videoFormat that is not one of the type's own format bits (0, several bits, an unsupported
 * bit) gives the general items only. Release the list with FreeCdnRecommendationList.
 *
 * @param[in] cdnType      The service type: 1, 2, 4 or 8.
 * @param[in] videoFormat  One video-format bit (see GetCdnSupportVideoFormat).
 * @param[out] list        Receives the new list, owned by the caller; untouched on failure.
 * @param[out] count       Receives the list's count; 0 is written first.
 * @retval ResultOk              *list and *count written.
 * @retval ResultInvalidArgument list or count is null, or an unknown type.
 */
VENDREL_API int VENDREL_CALL GetCdnRecommendationList(unsigned int cdnType, int videoFormat,
                                                      CdnRecommendationList** list, int* count);

/**
 * @brief Copies one item of a list from GetCdnRecommendationList.
 * @ingroup vendrel_cdn
 *
 * The name is copied with its terminator; the caller's bytes after it stay as they were.
 *
 * @param[in] list   The list.
 * @param[in] index  The item's position, below list->count.
 * @param[out] item  Receives the item.
 * @retval ResultOk              copied.
 * @retval ResultInvalidArgument a null pointer, or a list with no items.
 * @retval ResultTransportFailed index not below the count: "index past the list" (see
 *                               @ref vendrel_common_results).
 */
VENDREL_API int VENDREL_CALL GetCdnRecommendation(const CdnRecommendationList* list,
                                                  unsigned int index,
                                                  CdnRecommendationItem* item);

/**
 * @brief Releases a list from GetCdnRecommendationList.
 * @ingroup vendrel_cdn
 *
 * @param[in] list  The list, not to be used afterwards; null is fine.
 * @return ResultOk, always.
 */
VENDREL_API int VENDREL_CALL FreeCdnRecommendationList(CdnRecommendationList* list);

/* ------------------------------------------------------------------------------------ */
/* Layout checks                                                                        */
/* ------------------------------------------------------------------------------------ */

/** Asserts that a record's field lies at the given byte offset (undefined again below). */
#define VENDREL_CHECK_FIELD(type, field, offset) \
    VENDREL_STATIC_ASSERT(offsetof(type, field) == (offset), type##_##field##_offset)
/** Asserts a record's size in bytes (undefined again below). */
#define VENDREL_CHECK_SIZE(type, size) \
    VENDREL_STATIC_ASSERT(sizeof(type) == (size), type##_size)

VENDREL_CHECK_SIZE(IngestServerEntry, 256);
VENDREL_CHECK_FIELD(IngestServerEntry, name, 0);
VENDREL_CHECK_FIELD(IngestServerEntry, url, 128);

VENDREL_CHECK_SIZE(UStreamChannelEntry, 276);
VENDREL_CHECK_FIELD(UStreamChannelEntry, title, 0);
VENDREL_CHECK_FIELD(UStreamChannelEntry, key, 256);

VENDREL_CHECK_SIZE(YoutubeOauth2Client, 772);
VENDREL_CHECK_FIELD(YoutubeOauth2Client, clientId, 0);
VENDREL_CHECK_FIELD(YoutubeOauth2Client, clientSecret, 256);
VENDREL_CHECK_FIELD(YoutubeOauth2Client, reserved, 512);
VENDREL_CHECK_FIELD(YoutubeOauth2Client, flowKind, 768);

VENDREL_CHECK_SIZE(YoutubeDeviceCode, 540);
VENDREL_CHECK_FIELD(YoutubeDeviceCode, deviceCode, 0);
VENDREL_CHECK_FIELD(YoutubeDeviceCode, userCode, 256);
VENDREL_CHECK_FIELD(YoutubeDeviceCode, verificationUrl, 276);
VENDREL_CHECK_FIELD(YoutubeDeviceCode, expiresIn, 532);
VENDREL_CHECK_FIELD(YoutubeDeviceCode, interval, 536);
VENDREL_CHECK_SIZE(TwitchDeviceCode, 540);
VENDREL_CHECK_FIELD(TwitchDeviceCode, deviceCode, 0);
VENDREL_CHECK_FIELD(TwitchDeviceCode, userCode, 256);
VENDREL_CHECK_FIELD(TwitchDeviceCode, verificationUri, 276);
VENDREL_CHECK_FIELD(TwitchDeviceCode, expiresIn, 532);
VENDREL_CHECK_FIELD(TwitchDeviceCode, interval, 536);
VENDREL_CHECK_SIZE(TwitchCategory, 288);
VENDREL_CHECK_FIELD(TwitchCategory, id, 0);
VENDREL_CHECK_FIELD(TwitchCategory, name, 32);
VENDREL_CHECK_SIZE(TwitchStreamStatus, 552);
VENDREL_CHECK_FIELD(TwitchStreamStatus, live, 0);
VENDREL_CHECK_FIELD(TwitchStreamStatus, viewerCount, 4);
VENDREL_CHECK_FIELD(TwitchStreamStatus, startedAt, 8);
VENDREL_CHECK_FIELD(TwitchStreamStatus, title, 40);
VENDREL_CHECK_FIELD(TwitchStreamStatus, gameName, 296);

VENDREL_CHECK_SIZE(YoutubeBroadcastInfo, 11032);
VENDREL_CHECK_FIELD(YoutubeBroadcastInfo, id, 0);
VENDREL_CHECK_FIELD(YoutubeBroadcastInfo, boundStreamId, 256);
VENDREL_CHECK_FIELD(YoutubeBroadcastInfo, title, 512);
VENDREL_CHECK_FIELD(YoutubeBroadcastInfo, description, 768);
VENDREL_CHECK_FIELD(YoutubeBroadcastInfo, privacyStatus, 11008);
VENDREL_CHECK_FIELD(YoutubeBroadcastInfo, enableEmbed, 11020);
VENDREL_CHECK_FIELD(YoutubeBroadcastInfo, enableDvr, 11024);
VENDREL_CHECK_FIELD(YoutubeBroadcastInfo, recordFromStart, 11028);

/* Pointer-holding records differ between 32 and 64 bits; check them in pointer units. */
VENDREL_CHECK_SIZE(YoutubeBroadcastList, 2 * sizeof(void*));
VENDREL_CHECK_FIELD(YoutubeBroadcastList, count, 0);
VENDREL_CHECK_FIELD(YoutubeBroadcastList, items, sizeof(void*));

VENDREL_CHECK_SIZE(YoutubeStreamInfo, 3082);
VENDREL_CHECK_FIELD(YoutubeStreamInfo, format, 0);
VENDREL_CHECK_FIELD(YoutubeStreamInfo, ingestionAddress, 10);
VENDREL_CHECK_FIELD(YoutubeStreamInfo, streamName, 1034);
VENDREL_CHECK_FIELD(YoutubeStreamInfo, backupIngestionAddress, 2058);
VENDREL_CHECK_SIZE(YoutubeStreamHealth, 544);
VENDREL_CHECK_FIELD(YoutubeStreamHealth, streamStatus, 0);
VENDREL_CHECK_FIELD(YoutubeStreamHealth, healthStatus, 16);
VENDREL_CHECK_FIELD(YoutubeStreamHealth, issues, 32);

VENDREL_CHECK_SIZE(YoutubeVideoInfo, 522);
VENDREL_CHECK_FIELD(YoutubeVideoInfo, title, 0);
VENDREL_CHECK_FIELD(YoutubeVideoInfo, tags, 256);
VENDREL_CHECK_FIELD(YoutubeVideoInfo, categoryId, 512);

VENDREL_CHECK_SIZE(YoutubeCategory, 266);
VENDREL_CHECK_FIELD(YoutubeCategory, id, 0);
VENDREL_CHECK_FIELD(YoutubeCategory, title, 10);

/* privacyStatus is 10 bytes here, so two bytes of padding precede the integers. */
VENDREL_CHECK_SIZE(YoutubeBroadcastEvent, 11288);
VENDREL_CHECK_FIELD(YoutubeBroadcastEvent, id, 0);
VENDREL_CHECK_FIELD(YoutubeBroadcastEvent, boundStreamId, 256);
VENDREL_CHECK_FIELD(YoutubeBroadcastEvent, title, 512);
VENDREL_CHECK_FIELD(YoutubeBroadcastEvent, description, 768);
VENDREL_CHECK_FIELD(YoutubeBroadcastEvent, privacyStatus, 11008);
VENDREL_CHECK_FIELD(YoutubeBroadcastEvent, scheduledStartTime, 11018);
VENDREL_CHECK_FIELD(YoutubeBroadcastEvent, scheduledEndTime, 11146);
VENDREL_CHECK_FIELD(YoutubeBroadcastEvent, enableEmbed, 11276);
VENDREL_CHECK_FIELD(YoutubeBroadcastEvent, enableDvr, 11280);
VENDREL_CHECK_FIELD(YoutubeBroadcastEvent, recordFromStart, 11284);

VENDREL_CHECK_SIZE(CdnRecommendationItem, 140);
VENDREL_CHECK_FIELD(CdnRecommendationItem, required, 0);
VENDREL_CHECK_FIELD(CdnRecommendationItem, name, 4);
VENDREL_CHECK_FIELD(CdnRecommendationItem, valueType, 132);
VENDREL_CHECK_FIELD(CdnRecommendationItem, value, 136);

VENDREL_CHECK_SIZE(CdnRecommendationList, 2 * sizeof(void*));
VENDREL_CHECK_FIELD(CdnRecommendationList, count, 0);
VENDREL_CHECK_FIELD(CdnRecommendationList, items, sizeof(void*));

VENDREL_CHECK_SIZE(VendrelCallReport, 1684);
VENDREL_CHECK_FIELD(VendrelCallReport, exportName, 0);
VENDREL_CHECK_FIELD(VendrelCallReport, step, 64);
VENDREL_CHECK_FIELD(VendrelCallReport, method, 128);
VENDREL_CHECK_FIELD(VendrelCallReport, host, 136);
VENDREL_CHECK_FIELD(VendrelCallReport, httpStatus, 392);
VENDREL_CHECK_FIELD(VendrelCallReport, transportCode, 396);
VENDREL_CHECK_FIELD(VendrelCallReport, transportText, 400);
VENDREL_CHECK_FIELD(VendrelCallReport, transportDetail, 528);
VENDREL_CHECK_FIELD(VendrelCallReport, serviceReason, 784);
VENDREL_CHECK_FIELD(VendrelCallReport, serviceMessage, 912);
VENDREL_CHECK_FIELD(VendrelCallReport, leftBehind, 1424);
VENDREL_CHECK_FIELD(VendrelCallReport, result, 1680);

VENDREL_STATIC_ASSERT(sizeof(ResultCode) == sizeof(int), ResultCode_size);

#undef VENDREL_CHECK_FIELD
#undef VENDREL_CHECK_SIZE

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VENDREL_H */
