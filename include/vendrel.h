/*
 * vendrel.h - the public C interface of Vendrel (Vendrel.dll / libvendrel.so).
 *
 * Every function runs synchronously on the caller's thread and returns a result code
 * (see ResultCode) unless its comment says otherwise. Besides the codes each comment
 * names, any call that talks to a service may return ResultOutOfMemory (-11) when the
 * library runs out of memory, and ResultInvalidArgument (-2) for a header value (a token,
 * a client ID) that holds a carriage return or a line feed. Strings are 8-bit and
 * zero-terminated; no character-set conversion takes place.
 *
 * Caller buffers: a text leaves the library through a character buffer and a pointer to
 * its capacity in bytes. A value of n characters fits when the capacity is at least n + 1.
 * What is written back through the size pointer depends on the function:
 *   "length on success"   fits: copy, write n, 0; too small: -6, nothing written.
 *   "needed on shortfall" fits: copy, size untouched, 0; too small: write n + 1, -6.
 *   "both or neither"     two values; both fit: copy both, 0; either too small: write each
 *                         value's n + 1 to its own size, copy neither, -6.
 *   "length always"       n is written first; then copy and 0, or -6.
 *   "verdict"             the buffer (at least 6 bytes) receives "true" or "false"; the size
 *                         pointer is output only and receives 4 or 5.
 *
 * Records are plain C structures shared with the host: fields follow each other in the
 * order below, integers on their natural 4-byte alignment. The static assertions at the
 * end of this file hold for 32-bit Windows and 64-bit Linux alike.
 *
 * Threads: every function may run on several threads at once. The library-wide state (the
 * settings, the proxy, the Twitch client ID) may be changed while requests run on other
 * threads: a call reads it as one snapshot, taken at its first use, and sees each value
 * whole, the old one or the new one. An ingest count call empties its list and then fills
 * it in one step, so a reader of the same list on another thread sees it before the
 * refresh, empty while it runs, or after it, never half-filled. Probes through one
 * PingService handle take turns; a handle must not be closed while another thread still
 * uses it.
 */
#ifndef VENDREL_H
#define VENDREL_H

#include <stddef.h>

#include "vendrel_version.h"

/* Calling convention and symbol export. */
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

/* Compile-time check that works in C++, C11 and C99 alike. */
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

/* The functions return int; these are its values. -7 and -12 are never returned. */
typedef enum ResultCode {
    ResultSlowDown = 2,              /* device-flow polling: poll less often */
    ResultPending = 1,               /* device-flow polling: not approved yet */
    ResultOk = 0,
    ResultFailed = -1,               /* unexpected HTTP status or answer without a verdict */
    ResultInvalidArgument = -2,      /* null pointer, bad index or unknown type code */
    ResultTransportFailed = -3,      /* the exchange did not complete; index past a list */
    ResultValueMissing = -4,         /* the answer lacks the expected value */
    ResultUnauthorized = -5,         /* credentials or token refused */
    ResultBufferTooSmall = -6,       /* a caller buffer or an answer cap is too small */
    ResultForbidden = -8,            /* HTTP 403 from the YouTube API */
    ResultLoginTicketMissing = -9,   /* NicoNico login gave no ticket */
    ResultClientUnavailable = -10,   /* no HTTP transfer handle */
    ResultOutOfMemory = -11,
    ResultStartTimeRejected = -13,   /* scheduled start not in the future */
    ResultEndTimeRejected = -14,     /* scheduled end not after the start */
    ResultValueRejected = -15,       /* YouTube: 400 with reason "invalid" */
    ResultStreamKeyMissing = -16,    /* Hitbox stream-key answer without a key */
    ResultEmbedSettingRejected = -17 /* YouTube refused the embed setting */
} ResultCode;

/* ------------------------------------------------------------------------------------ */
/* Records shared with the host                                                         */
/* ------------------------------------------------------------------------------------ */

/* One ingest server (Twitch and Hitbox). */
typedef struct IngestServerEntry {
    char name[128]; /* display name, at most 127 characters */
    char url[128];  /* RTMP base URL, at most 127 characters */
} IngestServerEntry;

/* One UStream channel of a channel list. */
typedef struct UStreamChannelEntry {
    char title[256];
    char key[20];
} UStreamChannelEntry;

/* Handle of the latency probe; opaque. */
typedef struct PingService PingService;

/* The host's OAuth client for Google. */
typedef struct YoutubeOauth2Client {
    char clientId[256];
    char clientSecret[256];
    char reserved[256];     /* never read */
    int flowKind;           /* 0 or 4: device grant; other: authorization-code grant */
} YoutubeOauth2Client;

/* Answer of a device-code request. */
typedef struct YoutubeDeviceCode {
    char deviceCode[256];
    char userCode[20];
    char verificationUrl[256];
    int expiresIn;          /* seconds */
    int interval;           /* seconds between polls */
} YoutubeDeviceCode;

/* One YouTube broadcast. */
typedef struct YoutubeBroadcastInfo {
    char id[256];
    char boundStreamId[256]; /* empty when no stream is bound */
    char title[256];
    char description[10240];
    char privacyStatus[12];
    int enableEmbed;         /* 1 or 0 */
    int enableDvr;           /* 1 or 0 */
    int recordFromStart;     /* 1 or 0 */
} YoutubeBroadcastInfo;

/* A broadcast list handed out by GetYoutubeBroadcastList. */
typedef struct YoutubeBroadcastList {
    int count;
    YoutubeBroadcastInfo* items; /* count records; null when count is 0 */
} YoutubeBroadcastList;

/* A live stream's ingest settings. */
typedef struct YoutubeStreamInfo {
    char format[10];         /* video format word, e.g. "720p" */
    char ingestionAddress[1024];
    char streamName[1024];
    char backupIngestionAddress[1024];
} YoutubeStreamInfo;

/* A video's metadata. */
typedef struct YoutubeVideoInfo {
    char title[256];
    char tags[256];          /* one tag per line, separated by single line feeds */
    char categoryId[10];
} YoutubeVideoInfo;

/* One video category. */
typedef struct YoutubeCategory {
    char id[10];
    char title[256];
} YoutubeCategory;

/* A broadcast to create, with its own schedule. */
typedef struct YoutubeBroadcastEvent {
    char id[256];            /* out: the new broadcast's ID */
    char boundStreamId[256]; /* out: the new stream's ID */
    char title[256];
    char description[10240];
    char privacyStatus[10];
    char scheduledStartTime[128]; /* sent as given, e.g. "2030-01-01T10:00:00.000Z" */
    char scheduledEndTime[128];
    int enableEmbed;         /* nonzero for true */
    int enableDvr;
    int recordFromStart;
} YoutubeBroadcastEvent;

/* One recommended encoder setting. */
typedef struct CdnRecommendationItem {
    int required;            /* 1: prescribed by the service; 0: suggested */
    char name[128];          /* setting key, e.g. "video_max_bitrate" */
    int valueType;           /* 0: number; 1: bit set; 2: on/off switch */
    int value;
} CdnRecommendationItem;

/* A recommendation list handed out by GetCdnRecommendationList. */
typedef struct CdnRecommendationList {
    int count;                      /* filled items */
    CdnRecommendationItem* items;   /* 50 slots, the first count filled, the rest zero */
} CdnRecommendationList;

/* What the calling thread's last export call did, for a host to tell its user why it
   failed (read with GetVendrelLastCallReport). Texts are zero-terminated and cut to fit;
   empty when they do not apply. It never holds a token, password, code, key, client
   secret or ticket, nor the path or query of a request (which carry them). */
typedef struct VendrelCallReport {
    char exportName[64];       /* the export called, e.g. "CreateStreamNow" */
    char step[64];             /* the step of a chain that failed, e.g. "bind" */
    char method[8];            /* the HTTP method of the call's last exchange */
    char host[256];            /* the host (and port) of the call's last exchange */
    int httpStatus;            /* the status of the last answer; 0 when none came */
    int transportCode;         /* libcurl's result code of the last exchange; 0: completed */
    char transportText[128];   /* libcurl's text for transportCode */
    char transportDetail[256]; /* libcurl's own detail, e.g. "Could not resolve host: ..." */
    char serviceReason[128];   /* the service's own error reason, e.g. "invalidTransition" */
    char serviceMessage[512];  /* the service's own error message */
    char leftBehind[256];      /* what a failed chain made and left, e.g. a new broadcast ID */
    int result;                /* the result code the call returned */
} VendrelCallReport;

/* ------------------------------------------------------------------------------------ */
/* Library                                                                              */
/* ------------------------------------------------------------------------------------ */

/* Sets the proxy for all later requests ("" for none). 0; -2 for null or over 255
   characters, keeping the old value. */
VENDREL_API int VENDREL_CALL SetVendrelProxy(const char* proxy);

/* Copies the proxy text. 0; -2 for a null pointer; -6 when *proxySize is below 256.
   The size is never written. */
VENDREL_API int VENDREL_CALL GetVendrelProxy(char* proxy, int* proxySize);

/* Prints a greeting line to standard output; returns the characters written (22) or the
   output routine's negative error. */
VENDREL_API int VENDREL_CALL HelloWorld(void);

/* Sets a named setting (hosts, ports, grant type, service credentials, CA bundle) for
   later requests; "" restores the default. 0; -2 for null, an unknown name, a value over
   1023 characters or a port outside 1 to 65535. */
VENDREL_API int VENDREL_CALL SetVendrelSetting(const char* name, const char* value);

/* The name of a result code as this header spells it ("ResultTransportFailed"), or
   "unknown result code" for a value that is none. A static text; never null. */
VENDREL_API const char* VENDREL_CALL VendrelResultName(int result);

/* A short sentence saying what a result code means, for a host to show its user, or
   "unknown result code". A static text; never null. */
VENDREL_API const char* VENDREL_CALL VendrelResultText(int result);

/* The version of the library actually loaded, "MAJOR.MINOR.PATCH" (a static text); each
   pointer that is not null receives its part. Compare with VENDREL_VERSION_* to find a
   host built against another version. */
VENDREL_API const char* VENDREL_CALL GetVendrelVersion(int* major, int* minor, int* patch);

/* Copies the report of the calling thread's last export call (calls of this function,
   VendrelResultName, VendrelResultText and GetVendrelVersion excepted; each other export
   starts a new report). Before any call the report is all empty. 0; -2 for null. */
VENDREL_API int VENDREL_CALL GetVendrelLastCallReport(VendrelCallReport* report);

/* ------------------------------------------------------------------------------------ */
/* Twitch                                                                               */
/* ------------------------------------------------------------------------------------ */

/* Sets the client ID sent with every Twitch request. 0; -2 for null or over 255
   characters, keeping the old value. */
VENDREL_API int VENDREL_CALL SetTwitchClientId(const char* clientId);

/* Refreshes the cached ingest list and writes its length. 0, -1, -2, -3, -5, -10. */
VENDREL_API int VENDREL_CALL GetTwitchIngestServerCount(int* count);

/* Copies cached entry index (both or neither). 0, -2 (also an index past the list), -6. */
VENDREL_API int VENDREL_CALL GetTwitchIngestServer(unsigned int index, char* name,
                                                   unsigned int* nameSize, char* url,
                                                   unsigned int* urlSize);

/* Stream key of the token's channel (length on success).
   0, -1, -2, -3, -4, -5, -6, -10. */
VENDREL_API int VENDREL_CALL GetTwitchStreamKeybyImplicitGrant(const char* accessToken,
                                                               char* streamKey,
                                                               unsigned int* streamKeySize);

/* Display name, title and game of the token's channel (length on success, each).
   0, -1, -2, -3, -4, -5, -6, -10. */
VENDREL_API int VENDREL_CALL GetTwitchChannelInfo(const char* accessToken, char* displayName,
                                                  unsigned int* displayNameSize, char* status,
                                                  unsigned int* statusSize, char* game,
                                                  unsigned int* gameSize);

/* Sets a channel's title and game. 0, -1, -2, -3, -5, -10, -11. */
VENDREL_API int VENDREL_CALL SetTwitchChannelInfo(const char* accessToken, const char* channel,
                                                  const char* status, const char* game);

/* Stream key from the legacy stream-key page (needed on shortfall).
   0, -1, -2, -3, -4, -6, -10. */
VENDREL_API int VENDREL_CALL GetJustinTVStreamKey(const char* login, const char* password,
                                                  char* streamKey, unsigned int* streamKeySize);

/* A new probe for an IPv4 address (7 to 15 characters) and port; null on bad arguments or
   allocation failure. Release with ClosePingService. */
VENDREL_API PingService* VENDREL_CALL InitPingService(const char* address, const char* port);

/* One TCP connect time in milliseconds. 0, -1, -2, -3. */
VENDREL_API int VENDREL_CALL TwitchPing(const char* address, const char* port, int* latencyMs);

/* Probes once and reports the newest time, the mean and the standard deviation of the
   last 100 probes; each output is optional. 0, -1. */
VENDREL_API int VENDREL_CALL DoTwitchPing(PingService* service, int* lastMs, int* averageMs,
                                          double* deviation);

/* Releases a probe. 0; -1 for null. */
VENDREL_API int VENDREL_CALL ClosePingService(PingService* service);

/* ------------------------------------------------------------------------------------ */
/* Hitbox                                                                               */
/* ------------------------------------------------------------------------------------ */

/* Whether an authentication token is valid (verdict). 0, -1, -2, -3, -5, -10. */
VENDREL_API int VENDREL_CALL GetHITBOXCheckAccessToken(const char* token, char* verdict,
                                                       int* verdictSize);

/* Whether a user is a broadcaster (verdict). 0, -1, -2, -3, -5, -10. */
VENDREL_API int VENDREL_CALL GetHITBOXCheckUserAccess(const char* userName, char* verdict,
                                                      int* verdictSize);

/* Signs in with login and password; the authentication token (needed on shortfall).
   0, -1, -2, -3, -4, -6, -10. */
VENDREL_API int VENDREL_CALL GetHitBoxAccessTokenByAccount(const char* login,
                                                           const char* password,
                                                           char* authToken,
                                                           unsigned int* authTokenSize);

/* Exchanges a request token for an access token (length on success).
   0, -1, -2, -3, -4, -5, -6, -10. */
VENDREL_API int VENDREL_CALL GetHitBoxAccessToken(const char* requestToken, char* accessToken,
                                                  unsigned int* accessTokenSize);

/* User name behind an authentication token (length on success).
   0, -1, -2, -3, -5, -6, -10. */
VENDREL_API int VENDREL_CALL GetHitBoxUserName(const char* authToken, char* userName,
                                               unsigned int* userNameSize);

/* Refreshes the cached ingest list and writes its length. 0, -1, -2, -3, -5, -10. */
VENDREL_API int VENDREL_CALL GetHITBOXIngestServerCount(int* count);

/* Copies cached entry index (both or neither). 0, -2 (also an index past the list), -6. */
VENDREL_API int VENDREL_CALL GetHITBOXIngestServer(int index, char* name, unsigned int* nameSize,
                                                   char* url, unsigned int* urlSize);

/* Stream name "<channel in lower case>?key=<key>" (length on success).
   0, -1, -2, -3, -5, -6, -10, -16. */
VENDREL_API int VENDREL_CALL GetHitBoxStreamKey(const char* authToken, const char* channel,
                                                char* streamKey, unsigned int* streamKeySize);

/* ------------------------------------------------------------------------------------ */
/* UStream                                                                              */
/* ------------------------------------------------------------------------------------ */

/* OAuth password grant; the access token (needed on shortfall). 0, -1, -2, -3, -4, -6, -10. */
VENDREL_API int VENDREL_CALL GetUStreamAccessToken(const char* userName, const char* password,
                                                   char* accessToken,
                                                   unsigned int* accessTokenSize);

/* Number of the user's channels. 0, -1, -2, -3, -4, -10. */
VENDREL_API int VENDREL_CALL GetUStreamChannelCount(const char* accessToken, int* count);

/* Title and key of channel index (each size receives n + 1 when too small).
   0, -1, -2, -3, -4, -5 (index past the list), -6, -10. */
VENDREL_API int VENDREL_CALL GetUStreamChannelInfo(const char* accessToken, int index,
                                                   char* title, unsigned int* titleSize,
                                                   char* channelKey,
                                                   unsigned int* channelKeySize);

/* Page address of the channel with the given key (size receives n + 1 when too small).
   0, -1, -2, -3, -4, -10. */
VENDREL_API int VENDREL_CALL GetUStreamChannelUrl(const char* accessToken,
                                                  const char* channelKey, char* url,
                                                  unsigned int* urlSize);

/* All channels as an array of *count entries in *list, owned by the caller until
   FreeUStreamChannelList (also after -4 once allocated). 0, -1, -2, -3, -4, -11. */
VENDREL_API int VENDREL_CALL GetUStreamChannelList(const char* accessToken, int* count,
                                                   UStreamChannelEntry** list);

/* Releases the array in *list and sets *list to null. Always 0. */
VENDREL_API int VENDREL_CALL FreeUStreamChannelList(UStreamChannelEntry** list);

/* Number of a user's channels, without a token. 0, -2, -3, -4, -10. */
VENDREL_API int VENDREL_CALL GetUStreamChannelCountBy3rdParty(const char* userName, int* count);

/* URL name of channel index, without a token (needed on shortfall).
   0, -2, -3, -4, -5, -6, -10. */
VENDREL_API int VENDREL_CALL GetUStreamChannelNameBy3rdParty(const char* userName, int index,
                                                             char* channelUrlName,
                                                             unsigned int* channelUrlNameSize);

/* RTMP address and channel token by user name and password (both or neither).
   0, -2, -3, -4, -6, -10, -11. */
VENDREL_API int VENDREL_CALL GetUStreamUrlStreamBy3rdParty(const char* userName,
                                                           const char* password,
                                                           const char* channelUrlName,
                                                           char* rtmpUrl, int* rtmpUrlSize,
                                                           char* channelToken,
                                                           int* channelTokenSize);

/* RTMP address with streaming key and stream name for the channel with the given title
   (needed on shortfall, each). 0, -1, -2, -3, -4, -6. */
VENDREL_API int VENDREL_CALL GetUStreamUrlStream(const char* accessToken,
                                                 const char* channelTitle,
                                                 const char* streamNameSuffix, char* url,
                                                 unsigned int* urlSize, char* streamName,
                                                 unsigned int* streamNameSize);

/* ------------------------------------------------------------------------------------ */
/* NicoNico Live                                                                        */
/* ------------------------------------------------------------------------------------ */

/* Logs in and reads the current program's RTMP address, stream name and bitrate (length
   always; both sizes set to 0 on failure; bitrate is optional).
   0, -1, -2, -3, -4, -6, -9, -10. */
VENDREL_API int VENDREL_CALL GetNicoNicoStreamURLandURL(const char* mail, const char* password,
                                                        char* url, unsigned int* urlSize,
                                                        char* stream, unsigned int* streamSize,
                                                        int* bitrate);

/* ------------------------------------------------------------------------------------ */
/* YouTube account                                                                      */
/* ------------------------------------------------------------------------------------ */

/* Starts the device flow with the full scope set and fills *device.
   0, -1, -2, -3, -4, -10. */
VENDREL_API int VENDREL_CALL SendYoutubeOauth2Request(const char* clientId,
                                                      YoutubeDeviceCode* device);

/* Starts the device flow with the upload scopes only and fills *device.
   0, -1, -2, -3, -4, -10. */
VENDREL_API int VENDREL_CALL SendYoutubeUploadOauth2Request(const char* clientId,
                                                            YoutubeDeviceCode* device);

/* Exchanges a device or authorization code for access and refresh tokens (needed on
   shortfall). 1 while approval is pending, 2 to poll less often;
   0, -1, -2, -3, -4, -6, -10. */
VENDREL_API int VENDREL_CALL GetYoutubeAccessToken(const YoutubeOauth2Client* client,
                                                   const char* code, char* accessToken,
                                                   unsigned int* accessTokenSize,
                                                   int* expiresIn, char* refreshToken,
                                                   unsigned int* refreshTokenSize);

/* New access token from a refresh token (needed on shortfall).
   0, -1, -2, -3, -4, -6, -10. */
VENDREL_API int VENDREL_CALL RefreshYoutubeAccessToken(const YoutubeOauth2Client* client,
                                                       const char* refreshToken,
                                                       char* accessToken,
                                                       unsigned int* accessTokenSize,
                                                       int* expiresIn);

/* Whether the YouTube API accepts the token (*valid 1 or 0); client is only tested for
   null. 0, -2, -3, -5, -8, -10. */
VENDREL_API int VENDREL_CALL CheckYoutubeAccessTokenValid(const YoutubeOauth2Client* client,
                                                          const char* accessToken, int* valid);

/* Display name and e-mail address of the account (both or neither).
   0, -1, -2, -3, -4, -5, -6, -8, -10. */
VENDREL_API int VENDREL_CALL GetYoutubeUserInfo(const char* accessToken, char* name,
                                                unsigned int* nameSize, char* email,
                                                unsigned int* emailSize);

/* Display name of the account (needed on shortfall). 0, -1, -2, -3, -4, -5, -6, -8, -10. */
VENDREL_API int VENDREL_CALL GetYoutubeUserName(const char* accessToken, char* name,
                                                unsigned int* nameSize);

/* ------------------------------------------------------------------------------------ */
/* YouTube live broadcasting                                                            */
/* In all of these, client is only tested for null.                                     */
/* ------------------------------------------------------------------------------------ */

/* The account's broadcasts that are not complete, as a new list (writes *count); null on
   any failure. Release with FreeYoutubeBroadcastList. */
VENDREL_API YoutubeBroadcastList* VENDREL_CALL GetYoutubeBroadcastList(
    const YoutubeOauth2Client* client, const char* accessToken, int* count);

/* Copies record index of a list. 0, -2, -3 (index not below the count). */
VENDREL_API int VENDREL_CALL GetYoutubeBroadcastInfo(const YoutubeBroadcastList* list,
                                                     unsigned int index,
                                                     YoutubeBroadcastInfo* info);

/* Releases a list. 0; -2 for null. */
VENDREL_API int VENDREL_CALL FreeYoutubeBroadcastList(YoutubeBroadcastList* list);

/* Writes a broadcast's title, description, privacy and content settings, scheduled from
   now for one year. 0, -1, -2, -3, -5, -8, -10, -11, -13, -14, -15, -17. */
VENDREL_API int VENDREL_CALL SetYoutubeBroadcastInfo(const YoutubeOauth2Client* client,
                                                     const char* accessToken,
                                                     const YoutubeBroadcastInfo* info);

/* Format and ingest addresses of a live stream. 0, -1, -2, -3, -4, -5, -8, -10. */
VENDREL_API int VENDREL_CALL GetYoutubeStreamInfo(const YoutubeOauth2Client* client,
                                                  const char* accessToken,
                                                  const char* streamId,
                                                  YoutubeStreamInfo* streamInfo);

/* Sets a live stream's format. 0, -1, -2, -3, -5, -8, -10. */
VENDREL_API int VENDREL_CALL SetYoutubeStreamInfo(const YoutubeOauth2Client* client,
                                                  const char* accessToken,
                                                  const char* streamId, const char* format);

/* Finds the default stream: info->boundStreamId and the stream's ingest address and
   name. 0, -1, -3, -4, -5, -8, -10, -13, -14, -15. */
VENDREL_API int VENDREL_CALL GetDefaultStreamEX(const YoutubeOauth2Client* client,
                                                const char* accessToken,
                                                YoutubeBroadcastInfo* info,
                                                YoutubeStreamInfo* streamInfo);

/* Readies the default broadcast and stream with the given settings; fills info's IDs,
   the stream's ingest address and name, and the channel ID into channelIdOut, which must
   hold 1024 bytes (a channel ID of 1024 characters or more counts as missing: -4).
   0, -1, -2, -3, -4, -5, -8, -10, -11, -13, -14, -15. */
VENDREL_API int VENDREL_CALL CreateStreamNow(const YoutubeOauth2Client* client,
                                             const char* accessToken,
                                             YoutubeBroadcastInfo* info,
                                             YoutubeStreamInfo* streamInfo,
                                             const YoutubeVideoInfo* videoInfo,
                                             char* channelIdOut);

/* Moves a broadcast to testing (1), live (2) or complete (3).
   0, -1, -2, -3, -5, -8, -10. */
VENDREL_API int VENDREL_CALL SetYoutubeLiveStatus(const YoutubeOauth2Client* client,
                                                  const char* accessToken,
                                                  const char* broadcastId, int liveStatus);

/* States of a broadcast and a stream as numbers (0 for an unknown state).
   0, -1, -2, -3, -4, -5, -8, -10. */
VENDREL_API int VENDREL_CALL GetYoutubeBroadcastEventStatus(const YoutubeOauth2Client* client,
                                                            const char* accessToken,
                                                            const char* broadcastId,
                                                            const char* streamId,
                                                            int* broadcastState,
                                                            int* streamState);

/* Deletes a broadcast and its stream. 0, -1, -2, -3, -5, -8, -10. */
VENDREL_API int VENDREL_CALL DeleteYoutubeBroadcastEvent(const YoutubeOauth2Client* client,
                                                         const char* accessToken,
                                                         const char* broadcastId,
                                                         const char* streamId);

/* Does nothing. Always 0. */
VENDREL_API int VENDREL_CALL StartYoutubeStreaming(void);

/* Title, tags and category of a video. 0, -1, -2, -3, -4, -5, -8, -10. */
VENDREL_API int VENDREL_CALL GetYoutubeBroadcastVideoInfo(const YoutubeOauth2Client* client,
                                                          const char* accessToken,
                                                          const char* videoId,
                                                          YoutubeVideoInfo* videoInfo);

/* Writes a video's title, tags and category, keeping its description.
   0, -1, -2, -3, -5, -8, -10, -11. */
VENDREL_API int VENDREL_CALL SetYoutubeBroadcastVideoInfo(const YoutubeOauth2Client* client,
                                                          const char* accessToken,
                                                          const char* videoId,
                                                          const YoutubeVideoInfo* videoInfo);

/* The region's assignable video categories, named in language hl, into the caller's
   array (room for every category of the answer); writes *count.
   0, -1, -2, -3, -4, -5, -8, -10. */
VENDREL_API int VENDREL_CALL GetYoutubeCategoryList(const YoutubeOauth2Client* client,
                                                    const char* accessToken,
                                                    const char* regionCode, const char* hl,
                                                    YoutubeCategory* categories, int* count);

/* Creates a broadcast scheduled from now for one year, a stream for it, binds them and
   writes the video metadata; fills info's IDs and the stream's addresses. Returns the
   first failing step's code, else the bind's. */
VENDREL_API int VENDREL_CALL CreateYoutubeBroadcastEvent(const YoutubeOauth2Client* client,
                                                         const char* accessToken,
                                                         YoutubeBroadcastInfo* info,
                                                         YoutubeStreamInfo* streamInfo,
                                                         const YoutubeVideoInfo* videoInfo,
                                                         int monitorStream);

/* As CreateYoutubeBroadcastEvent, with the schedule taken from the event record. */
VENDREL_API int VENDREL_CALL CreateYoutubeBroadcastEventEx(const YoutubeOauth2Client* client,
                                                           const char* accessToken,
                                                           YoutubeBroadcastEvent* event,
                                                           YoutubeStreamInfo* streamInfo,
                                                           const YoutubeVideoInfo* videoInfo);

/* ------------------------------------------------------------------------------------ */
/* Encoder recommendations                                                              */
/* ------------------------------------------------------------------------------------ */

/* Video-format bits that a service type (1, 2, 4 or 8) has settings for. 0; -2 for null
   or an unknown type (0 is written then). */
VENDREL_API int VENDREL_CALL GetCdnSupportVideoFormat(unsigned int cdnType, int* formats);

/* A new list of settings for a service type and one video-format bit: the format's items,
   then the type's general ones. Writes *count (0 on failure) and *list.
   0; -2 for null or an unknown type (*list untouched). Release with
   FreeCdnRecommendationList. */
VENDREL_API int VENDREL_CALL GetCdnRecommendationList(unsigned int cdnType, int videoFormat,
                                                      CdnRecommendationList** list, int* count);

/* Copies item index of a list. 0; -2 for null or an empty list; -3 for index not below
   the count. */
VENDREL_API int VENDREL_CALL GetCdnRecommendation(const CdnRecommendationList* list,
                                                  unsigned int index,
                                                  CdnRecommendationItem* item);

/* Releases a list; null is fine. Always 0. */
VENDREL_API int VENDREL_CALL FreeCdnRecommendationList(CdnRecommendationList* list);

/* ------------------------------------------------------------------------------------ */
/* Layout checks                                                                        */
/* ------------------------------------------------------------------------------------ */

#define VENDREL_CHECK_FIELD(type, field, offset) \
    VENDREL_STATIC_ASSERT(offsetof(type, field) == (offset), type##_##field##_offset)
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
