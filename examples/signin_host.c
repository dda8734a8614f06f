/* A host's sign-in and go-live, as an encoder does it: sign in to Twitch and Google with the
 * device flows on the first run (show the code and the address, wait the interval, slow down
 * when asked), keep the tokens, refresh them on the next runs, read Twitch's ingest servers
 * and stream key, set the channel's title and game, go live on YouTube with CreateStreamNow
 * and show the stream's health. On any failure it prints the library's call report, which
 * says what went wrong in words a user can act on.
 *
 *   signin_host SETTINGS STATE_DIR TWITCH_CLIENT_ID GOOGLE_CLIENT_ID GOOGLE_SECRET_FILE
 *
 * SETTINGS holds Name=Value lines for SetVendrelSetting ('#' starts a comment): empty for
 * the real services, or the file vendrel-sim writes. STATE_DIR keeps the tokens, one file
 * each, readable by their owner only. Build it against an installed library:
 *   cc signin_host.c -o signin_host $(pkg-config --cflags --libs vendrel)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
static void WaitSeconds(int seconds) { Sleep((DWORD)seconds * 1000u); }
static void KeepPrivate(const char* path) { (void)path; /* the profile folder is the user's */ }
#else
#include <sys/stat.h>
#include <unistd.h>
static void WaitSeconds(int seconds) { sleep((unsigned)seconds); }
static void KeepPrivate(const char* path) { chmod(path, 0600); }
#endif

#include "vendrel.h"

#define TOKEN_SIZE VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY
/* Slow-down answers add five seconds to the interval, as both device flows prescribe. */
#define SLOW_DOWN_STEP 5

static const char* gStateDir;

/* What the library says about its last call on this thread: the step of a chain, the host
   and status, the transport's and the service's own words, and what a failed chain left. */
static int Failed(const char* what, int code) {
    VendrelCallReport report;
    fprintf(stderr, "%s failed: %s (%d %s)\n", what, VendrelResultText(code), code,
            VendrelResultName(code));
    if (GetVendrelLastCallReport(&report) == ResultOk) {
        if (report.step[0]) fprintf(stderr, "  step:            %s\n", report.step);
        if (report.host[0]) fprintf(stderr, "  host:            %s (HTTP %d)\n", report.host, report.httpStatus);
        if (report.transportDetail[0]) fprintf(stderr, "  transport:       %s\n", report.transportDetail);
        if (report.serviceReason[0]) fprintf(stderr, "  service reason:  %s\n", report.serviceReason);
        if (report.serviceMessage[0]) fprintf(stderr, "  service message: %s\n", report.serviceMessage);
        if (report.leftBehind[0]) fprintf(stderr, "  left behind:     %s\n", report.leftBehind);
    }
    return 1;
}

static void StatePath(char* path, size_t size, const char* name) {
    snprintf(path, size, "%s/%s", gStateDir, name);
}

/* A kept token, or "" when there is none yet. */
static void Load(const char* name, char* value, size_t size) {
    char path[1024];
    FILE* file;
    StatePath(path, sizeof path, name);
    value[0] = '\0';
    file = fopen(path, "r");
    if (!file) return;
    if (fgets(value, (int)size, file)) value[strcspn(value, "\r\n")] = '\0';
    fclose(file);
}

/* Keeps a token: written beside the old one, then put in its place, so that a crash midway
   never leaves an empty file (Twitch's refresh tokens are good for one use). */
static int Save(const char* name, const char* value) {
    char path[1024], fresh[1100];
    FILE* file;
    StatePath(path, sizeof path, name);
    snprintf(fresh, sizeof fresh, "%s.new", path);
    file = fopen(fresh, "w");
    if (!file) return 0;
    KeepPrivate(fresh);
    if (fprintf(file, "%s\n", value) < 0 || fclose(file) != 0) return 0;
#if defined(_WIN32)
    remove(path);
#endif
    return rename(fresh, path) == 0;
}

static int ApplySettings(const char* path) {
    char line[2048];
    FILE* file = fopen(path, "r");
    if (!file) {
        fprintf(stderr, "cannot read the settings file %s\n", path);
        return 0;
    }
    while (fgets(line, (int)sizeof line, file)) {
        char* equals;
        int code;
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '#' || line[0] == '\0') continue;
        equals = strchr(line, '=');
        if (!equals) continue;
        *equals = '\0';
        code = SetVendrelSetting(line, equals + 1);
        if (code != ResultOk) {
            fclose(file);
            return !Failed("SetVendrelSetting", code);
        }
    }
    fclose(file);
    return 1;
}

/* ------------------------------------------------------------------------------- Twitch */

static int TwitchSignIn(const char* clientId, char* access) {
    char refresh[TOKEN_SIZE], next[TOKEN_SIZE];
    unsigned accessSize = TOKEN_SIZE, nextSize = TOKEN_SIZE;
    int expiresIn = 0, code;
    TwitchDeviceCode device;

    Load("twitch.refresh", refresh, sizeof refresh);
    if (refresh[0]) {
        code = RefreshTwitchAccessToken(clientId, "", refresh, access, &accessSize, next, &nextSize,
                                        &expiresIn);
        if (code == ResultOk) {
            printf("Twitch: token refreshed (valid %d s)\n", expiresIn);
            return Save("twitch.refresh", next) && Save("twitch.access", access);
        }
        if (code != ResultUnauthorized && code != ResultValueMissing) return !Failed("RefreshTwitchAccessToken", code);
        printf("Twitch: the kept sign-in has ended; signing in again\n");
    }

    code = SendTwitchDeviceCodeRequest(clientId, "", &device);
    if (code != ResultOk) return !Failed("SendTwitchDeviceCodeRequest", code);
    printf("Twitch: open %s and enter the code %s\n", device.verificationUri, device.userCode);
    for (;;) {
        WaitSeconds(device.interval > 0 ? device.interval : 5);
        accessSize = TOKEN_SIZE;
        nextSize = TOKEN_SIZE;
        code = GetTwitchDeviceAccessToken(clientId, "", device.deviceCode, access, &accessSize, next,
                                          &nextSize, &expiresIn);
        if (code == ResultPending) continue;
        if (code == ResultSlowDown) {
            device.interval += SLOW_DOWN_STEP;
            continue;
        }
        /* Denied or expired: the user has to start again. */
        if (code != ResultOk) return !Failed("GetTwitchDeviceAccessToken", code);
        break;
    }
    printf("Twitch: signed in (token valid %d s)\n", expiresIn);
    return Save("twitch.refresh", next) && Save("twitch.access", access);
}

static int TwitchGoLive(const char* access) {
    char login[256], userId[64], scopes[1024], name[256], url[512], key[512];
    unsigned loginSize = sizeof login, userIdSize = sizeof userId, scopesSize = sizeof scopes;
    unsigned keySize = sizeof key;
    int expiresIn = 0, count = 0, i, code;

    code = CheckTwitchAccessToken(access, login, &loginSize, userId, &userIdSize, scopes, &scopesSize,
                                  &expiresIn);
    if (code != ResultOk) return !Failed("CheckTwitchAccessToken", code);
    printf("Twitch: channel %s\n", login);

    code = GetTwitchIngestServerCount(&count);
    if (code != ResultOk) return !Failed("GetTwitchIngestServerCount", code);
    for (i = 0; i < count && i < 3; ++i) {
        unsigned nameSize = sizeof name, urlSize = sizeof url;
        if (GetTwitchIngestServer((unsigned)i, name, &nameSize, url, &urlSize) == ResultOk) {
            printf("Twitch: ingest %d %s %s\n", i, name, url);
        }
    }
    code = GetTwitchStreamKeybyImplicitGrant(access, key, &keySize);
    if (code != ResultOk) return !Failed("GetTwitchStreamKeybyImplicitGrant", code);
    printf("Twitch: stream key of %u characters (give it to the encoder, never show it)\n",
           (unsigned)strlen(key));
    code = SetTwitchChannelInfo(access, login, "Testing the encoder", "Just Chatting");
    if (code != ResultOk) return !Failed("SetTwitchChannelInfo", code);
    printf("Twitch: title and game set\n");
    return 1;
}

/* ------------------------------------------------------------------------------ YouTube */

static int GoogleSignIn(const YoutubeOauth2Client* client, char* access) {
    char refresh[TOKEN_SIZE];
    unsigned accessSize = TOKEN_SIZE, refreshSize = TOKEN_SIZE;
    int expiresIn = 0, code, interval;
    YoutubeDeviceCode device;

    Load("google.refresh", refresh, sizeof refresh);
    if (refresh[0]) {
        code = RefreshYoutubeAccessToken(client, refresh, access, &accessSize, &expiresIn);
        if (code == ResultOk) {
            printf("Google: token refreshed (valid %d s)\n", expiresIn);
            return Save("google.access", access);
        }
        if (code != ResultUnauthorized) return !Failed("RefreshYoutubeAccessToken", code);
        printf("Google: the kept sign-in has ended; signing in again\n");
    }

    code = SendYoutubeOauth2Request(client->clientId, &device);
    if (code != ResultOk) return !Failed("SendYoutubeOauth2Request", code);
    printf("Google: open %s and enter the code %s\n", device.verificationUrl, device.userCode);
    interval = device.interval > 0 ? device.interval : 5;
    for (;;) {
        WaitSeconds(interval);
        accessSize = TOKEN_SIZE;
        refreshSize = TOKEN_SIZE;
        code = GetYoutubeAccessToken(client, device.deviceCode, access, &accessSize, &expiresIn, refresh,
                                     &refreshSize);
        if (code == ResultPending) continue;
        if (code == ResultSlowDown) {
            interval += SLOW_DOWN_STEP;
            continue;
        }
        if (code != ResultOk) return !Failed("GetYoutubeAccessToken", code);
        break;
    }
    printf("Google: signed in (token valid %d s)\n", expiresIn);
    return (!refresh[0] || Save("google.refresh", refresh)) && Save("google.access", access);
}

static int YoutubeGoLive(const YoutubeOauth2Client* client, const char* access) {
    /* The records are large: kept off the stack, as a host would. */
    YoutubeBroadcastInfo* info = calloc(1, sizeof *info);
    YoutubeStreamInfo* stream = calloc(1, sizeof *stream);
    YoutubeVideoInfo* video = calloc(1, sizeof *video);
    YoutubeStreamHealth health;
    char channel[1024] = "";
    int ok = 0, code;

    if (!info || !stream || !video) goto done;
    strcpy(info->title, "Testing the encoder");
    strcpy(info->privacyStatus, "private");
    info->enableEmbed = 1;
    info->enableDvr = 1;
    info->recordFromStart = 1;
    strcpy(stream->format, "720p");
    strcpy(video->title, "Testing the encoder");
    strcpy(video->categoryId, "20");

    code = CreateStreamNow(client, access, info, stream, video, channel);
    if (code != ResultOk) {
        Failed("CreateStreamNow", code);
        goto done;
    }
    printf("YouTube: broadcast %s on channel %s, stream %s\n", info->id, channel, info->boundStreamId);
    printf("YouTube: send to %s (backup %s)\n", stream->ingestionAddress,
           stream->backupIngestionAddress[0] ? stream->backupIngestionAddress : "none");

    code = GetYoutubeStreamHealth(client, access, info->boundStreamId, &health);
    if (code != ResultOk) {
        Failed("GetYoutubeStreamHealth", code);
        goto done;
    }
    printf("YouTube: stream %s, health %s%s%s\n", health.streamStatus, health.healthStatus,
           health.issues[0] ? ", issues: " : "", health.issues);
    ok = 1;
done:
    free(info);
    free(stream);
    free(video);
    return ok;
}

static int ReadSecret(const char* path, char* value, size_t size) {
    FILE* file = fopen(path, "r");
    value[0] = '\0';
    if (!file) return 0;
    if (fgets(value, (int)size, file)) value[strcspn(value, "\r\n")] = '\0';
    fclose(file);
    return value[0] != '\0';
}

int main(int argc, char** argv) {
    char twitch[TOKEN_SIZE], google[TOKEN_SIZE];
    YoutubeOauth2Client client;
    int code;

    if (argc != 6) {
        fprintf(stderr, "usage: %s SETTINGS STATE_DIR TWITCH_CLIENT_ID GOOGLE_CLIENT_ID GOOGLE_SECRET_FILE\n",
                argv[0]);
        return 2;
    }
    gStateDir = argv[2];
    if (!ApplySettings(argv[1])) return 1;

    code = SetTwitchClientId(argv[3]);
    if (code != ResultOk) return Failed("SetTwitchClientId", code);
    if (!TwitchSignIn(argv[3], twitch) || !TwitchGoLive(twitch)) return 1;

    memset(&client, 0, sizeof client);
    snprintf(client.clientId, sizeof client.clientId, "%s", argv[4]);
    if (!ReadSecret(argv[5], client.clientSecret, sizeof client.clientSecret)) {
        fprintf(stderr, "cannot read the client secret from %s\n", argv[5]);
        return 2;
    }
    client.flowKind = 0; /* the device grant */
    if (!GoogleSignIn(&client, google) || !YoutubeGoLive(&client, google)) return 1;
    printf("done\n");
    return 0;
}
