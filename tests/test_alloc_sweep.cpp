// Every export that allocates, with the k-th allocation of the call failing, for k = 1, 2, ...
// until the call completes without reaching the failure (the seam of
// support/failing_allocations.hpp; the fake servers answer every request with success).
// Each failing run must give ResultOutOfMemory or the code of the step that failed, and a
// run that gives ResultOk must give exactly the outputs of the run without failures and
// have sent the same requests (but past a transfer that failed in transport). Under
// ASan a crash, a double free or a leak fails the run too.
//
// VENDREL_ALLOC_STRIDE sets which failure points are tried: every stride-th from the first
// (1: all of them, the whole sweep; the default is the lighter one for the suite). Each
// export is swept twice: with a new transfer handle for every run (a new connection and TLS
// session each time) and with the handles the calls before it left for reuse.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/failing_allocations.hpp"
#include "support/service_test.hpp"
#include "support/success_answers.hpp"

namespace {

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

// libcurl's allocations go through the seam from its first initialisation on.
const bool kCurlAllocatorsInstalled = allocations::InstallCurlAllocators();

// The transfers libcurl ended with a transport error (not out of memory, not the write
// sink's refusal, which the exchange gives as -11) since the last look, and the first such
// code: libcurl reports some of its own failed allocations that way (its resolver gives
// "Couldn't resolve host name"), and the recipes treat a transport failure of a step whose
// result they do not examine as the service being unreachable.
long gTransportFailures = 0;
CURLcode gFirstTransportFailure = CURLE_OK;

}  // namespace

// The library's calls of curl_easy_perform come here (the sweep's program links with
// --wrap=curl_easy_perform).
extern "C" CURLcode __real_curl_easy_perform(CURL* handle);
extern "C" CURLcode __wrap_curl_easy_perform(CURL* handle) {
    const CURLcode result = __real_curl_easy_perform(handle);
    if (result != CURLE_OK && result != CURLE_OUT_OF_MEMORY && result != CURLE_WRITE_ERROR) {
        if (!gTransportFailures++) gFirstTransportFailure = result;
    }
    return result;
}

namespace {

constexpr long kSuiteStride = 4;

long Stride() {
    const char* text = std::getenv("VENDREL_ALLOC_STRIDE");
    const long stride = text ? std::strtol(text, nullptr, 10) : kSuiteStride;
    return stride > 0 ? stride : kSuiteStride;
}

// ---------------------------------------------------------------- the calls

// A call's result code and outputs as text.
struct Outcome {
    int code = 0;
    std::string outputs;
};

struct Texts {
    std::string text;
    Texts& operator<<(const std::string& value) {
        text += value;
        text += '|';
        return *this;
    }
    Texts& operator<<(const char* value) { return *this << std::string(value); }
    Texts& operator<<(long value) { return *this << std::to_string(value); }
};

std::string Bytes(const void* data, std::size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

YoutubeOauth2Client Client() {
    YoutubeOauth2Client client{};
    std::snprintf(client.clientId, sizeof client.clientId, "%s", "google-client");
    std::snprintf(client.clientSecret, sizeof client.clientSecret, "%s", "google-secret");
    return client;
}

std::string Broadcast(const YoutubeBroadcastInfo& b) {
    Texts t;
    t << b.id << b.boundStreamId << b.title << b.description << b.privacyStatus << b.enableEmbed
      << b.enableDvr << b.recordFromStart;
    return t.text;
}

std::string Stream(const YoutubeStreamInfo& s) {
    Texts t;
    t << s.format << s.ingestionAddress << s.streamName << s.backupIngestionAddress;
    return t.text;
}

YoutubeVideoInfo Video() {
    YoutubeVideoInfo video{};
    std::strcpy(video.title, "A title");
    std::strcpy(video.tags, "one\ntwo");
    std::strcpy(video.categoryId, "20");
    return video;
}

std::uint16_t gPingPort = 0;

// The fixture speaks the recipes' face of the services; these calls speak today's. (Set
// once per case, so that the reused handles stay reusable.)
void SpeakCurrentApi() {
    if (!vendrel::SpeaksCurrentApi()) SetVendrelSetting("ServiceApi", "current");
}

// Runs one export call with the sweep's counting on (the sweep arms it paused).
template <typename Body>
auto Swept(Body&& body) {
    allocations::Resume();
    auto result = body();
    allocations::Pause();
    return result;
}

struct Call {
    const char* name;
    std::function<Outcome()> run;
};

// Two-output form used by many exports.
Outcome Two(int code, const char* a, unsigned aSize, const char* b, unsigned bSize) {
    Texts t;
    t << a << static_cast<long>(aSize) << b << static_cast<long>(bSize);
    return {code, t.text};
}
Outcome One(int code, const char* a, long aSize) {
    Texts t;
    t << a << aSize;
    return {code, t.text};
}

const std::vector<Call>& Calls() {
    static const std::vector<Call> calls = {
        // Twitch
        {"GetTwitchIngestServerCount", [] {
             int count = -1;
             const int code = Swept([&] { return GetTwitchIngestServerCount(&count); });
             Texts t;
             t << static_cast<long>(count);
             for (unsigned i = 0; code == 0 && i < static_cast<unsigned>(count); ++i) {
                 char name[128] = "", url[128] = "";
                 unsigned nameSize = sizeof name, urlSize = sizeof url;
                 t << static_cast<long>(Swept([&] { return GetTwitchIngestServer(i, name, &nameSize, url, &urlSize); })) << name << url;
             }
             return Outcome{code, t.text};
         }},
        {"GetTwitchStreamKeybyImplicitGrant", [] {
             char key[64] = "";
             unsigned size = sizeof key;
             return One(Swept([&] { return GetTwitchStreamKeybyImplicitGrant("tw-token", key, &size); }), key, size);
         }},
        {"GetTwitchChannelInfo", [] {
             char name[64] = "", status[64] = "", game[64] = "";
             unsigned nameSize = sizeof name, statusSize = sizeof status, gameSize = sizeof game;
             const int code = Swept([&] { return GetTwitchChannelInfo("tw-token", name, &nameSize, status, &statusSize, game, &gameSize); });
             Texts t;
             t << name << static_cast<long>(nameSize) << status << static_cast<long>(statusSize) << game
               << static_cast<long>(gameSize);
             return Outcome{code, t.text};
         }},
        {"SetTwitchChannelInfo", [] { return Outcome{Swept([&] { return SetTwitchChannelInfo("tw-token", "chan", "Live now", "Chess"); }), ""}; }},
        {"GetJustinTVStreamKey", [] {
             char key[64] = "";
             unsigned size = sizeof key;
             return One(Swept([&] { return GetJustinTVStreamKey("login", "pass", key, &size); }), key, size);
         }},
        // Twitch as it answers today
        {"GetTwitchIngestServerCount_current", [] {
             SpeakCurrentApi();
             int count = -1;
             const int code = Swept([&] { return GetTwitchIngestServerCount(&count); });
             return One(code, "", count);
         }},
        {"GetTwitchStreamKeybyImplicitGrant_current", [] {
             SpeakCurrentApi();
             char key[64] = "";
             unsigned size = sizeof key;
             return One(Swept([&] { return GetTwitchStreamKeybyImplicitGrant("tw-token", key, &size); }), key, size);
         }},
        {"GetTwitchChannelInfo_current", [] {
             SpeakCurrentApi();
             char name[64] = "", status[64] = "", game[64] = "";
             unsigned nameSize = sizeof name, statusSize = sizeof status, gameSize = sizeof game;
             const int code = Swept([&] { return GetTwitchChannelInfo("tw-token", name, &nameSize, status, &statusSize, game, &gameSize); });
             Texts t;
             t << name << static_cast<long>(nameSize) << status << static_cast<long>(statusSize) << game
               << static_cast<long>(gameSize);
             return Outcome{code, t.text};
         }},
        {"SetTwitchChannelInfo_current", [] {
             SpeakCurrentApi();
             return Outcome{Swept([&] { return SetTwitchChannelInfo("tw-token", "chan", "Live \"now\"", "Chess"); }), ""};
         }},
        {"SendTwitchDeviceCodeRequest", [] {
             TwitchDeviceCode code{};
             const int result = Swept([&] { return SendTwitchDeviceCodeRequest("tw-client", "", &code); });
             return Outcome{result, Bytes(&code, sizeof code)};
         }},
        {"GetTwitchDeviceAccessToken", [] {
             char access[64] = "", refresh[64] = "";
             unsigned accessSize = sizeof access, refreshSize = sizeof refresh;
             int expiresIn = 0;
             const int code = Swept([&] {
                 return GetTwitchDeviceAccessToken("tw-client", "", "tw-device", access, &accessSize, refresh, &refreshSize, &expiresIn);
             });
             Outcome o = Two(code, access, accessSize, refresh, refreshSize);
             o.outputs += std::to_string(expiresIn);
             return o;
         }},
        {"RefreshTwitchAccessToken", [] {
             char access[VENDREL_TWITCH_TOKEN_CAPACITY] = "", refresh[VENDREL_TWITCH_TOKEN_CAPACITY] = "";
             unsigned accessSize = sizeof access, refreshSize = sizeof refresh;
             int expiresIn = 0;
             const int code = Swept([&] {
                 return RefreshTwitchAccessToken("tw-client", "tw-secret", "tw-refresh-old", access, &accessSize, refresh,
                                                 &refreshSize, &expiresIn);
             });
             Outcome o = Two(code, access, accessSize, refresh, refreshSize);
             o.outputs += std::to_string(expiresIn);
             return o;
         }},
        {"CheckTwitchAccessToken", [] {
             char login[64] = "", userId[64] = "", scopes[128] = "";
             unsigned loginSize = sizeof login, userIdSize = sizeof userId, scopesSize = sizeof scopes;
             int expiresIn = 0;
             const int code = Swept([&] {
                 return CheckTwitchAccessToken("tw-access", login, &loginSize, userId, &userIdSize, scopes, &scopesSize, &expiresIn);
             });
             Texts t;
             t << login << userId << scopes << static_cast<long>(expiresIn);
             return Outcome{code, t.text};
         }},
        {"TwitchPing", [] {
             int latency = -1;
             const int code = Swept([&] { return TwitchPing("127.0.0.1", std::to_string(gPingPort).c_str(), &latency); });
             return Outcome{code, latency >= 0 ? "measured" : "none"};
         }},
        {"PingService", [] {
             PingService* probe = Swept([&] { return InitPingService("127.0.0.1", std::to_string(gPingPort).c_str()); });
             if (!probe) return Outcome{ResultOutOfMemory, ""};  // the documented null
             int last = -1, average = -1;
             const int code = Swept([&] { return DoTwitchPing(probe, &last, &average, nullptr); });
             const int closed = Swept([&] { return ClosePingService(probe); });
             return Outcome{code ? code : closed, last >= 0 && average >= 0 ? "measured" : "none"};
         }},
        // Hitbox
        {"GetHITBOXCheckAccessToken", [] {
             char verdict[8] = "";
             int size = 0;
             return One(Swept([&] { return GetHITBOXCheckAccessToken("hb-token", verdict, &size); }), verdict, size);
         }},
        {"GetHITBOXCheckUserAccess", [] {
             char verdict[8] = "";
             int size = 0;
             return One(Swept([&] { return GetHITBOXCheckUserAccess("caster", verdict, &size); }), verdict, size);
         }},
        {"GetHitBoxAccessTokenByAccount", [] {
             char token[64] = "";
             unsigned size = sizeof token;
             return One(Swept([&] { return GetHitBoxAccessTokenByAccount("caster", "pass", token, &size); }), token, size);
         }},
        {"GetHitBoxAccessToken", [] {
             char token[64] = "";
             unsigned size = sizeof token;
             return One(Swept([&] { return GetHitBoxAccessToken("request-token", token, &size); }), token, size);
         }},
        {"GetHitBoxUserName", [] {
             char name[64] = "";
             unsigned size = sizeof name;
             return One(Swept([&] { return GetHitBoxUserName("hb-auth", name, &size); }), name, size);
         }},
        {"GetHITBOXIngestServerCount", [] {
             int count = -1;
             const int code = Swept([&] { return GetHITBOXIngestServerCount(&count); });
             Texts t;
             t << static_cast<long>(count);
             for (int i = 0; code == 0 && i < count; ++i) {
                 char name[128] = "", url[128] = "";
                 unsigned nameSize = sizeof name, urlSize = sizeof url;
                 t << static_cast<long>(Swept([&] { return GetHITBOXIngestServer(i, name, &nameSize, url, &urlSize); })) << name << url;
             }
             return Outcome{code, t.text};
         }},
        {"GetHitBoxStreamKey", [] {
             char key[64] = "";
             unsigned size = sizeof key;
             return One(Swept([&] { return GetHitBoxStreamKey("hb-auth", "Caster", key, &size); }), key, size);
         }},
        // UStream
        {"GetUStreamAccessToken", [] {
             char token[64] = "";
             unsigned size = sizeof token;
             return One(Swept([&] { return GetUStreamAccessToken("user", "pass", token, &size); }), token, size);
         }},
        {"GetUStreamChannelCount", [] {
             int count = -1;
             return Outcome{Swept([&] { return GetUStreamChannelCount("us-token", &count); }), std::to_string(count)};
         }},
        {"GetUStreamChannelInfo", [] {
             char title[64] = "", key[32] = "";
             unsigned titleSize = sizeof title, keySize = sizeof key;
             return Two(Swept([&] { return GetUStreamChannelInfo("us-token", 2, title, &titleSize, key, &keySize); }), title, titleSize,
                        key, keySize);
         }},
        {"GetUStreamChannelUrl", [] {
             char url[64] = "";
             unsigned size = sizeof url;
             return One(Swept([&] { return GetUStreamChannelUrl("us-token", "k3", url, &size); }), url, size);
         }},
        {"GetUStreamChannelList", [] {
             int count = -1;
             UStreamChannelEntry* list = nullptr;
             const int code = Swept([&] { return GetUStreamChannelList("us-token", &count, &list); });
             Texts t;
             t << static_cast<long>(count);
             for (int i = 0; list && i < count; ++i) t << list[i].title << list[i].key;
             Swept([&] { return FreeUStreamChannelList(&list); });
             return Outcome{code, t.text};
         }},
        {"GetUStreamUrlStream", [] {
             char url[128] = "", name[64] = "";
             unsigned urlSize = sizeof url, nameSize = sizeof name;
             return Two(Swept([&] { return GetUStreamUrlStream("us-token", "Third", "_1", url, &urlSize, name, &nameSize); }), url,
                        urlSize, name, nameSize);
         }},
        {"GetUStreamChannelCountBy3rdParty", [] {
             int count = -1;
             return Outcome{Swept([&] { return GetUStreamChannelCountBy3rdParty("user", &count); }), std::to_string(count)};
         }},
        {"GetUStreamChannelNameBy3rdParty", [] {
             char name[64] = "";
             unsigned size = sizeof name;
             return One(Swept([&] { return GetUStreamChannelNameBy3rdParty("user", 2, name, &size); }), name, size);
         }},
        {"GetUStreamUrlStreamBy3rdParty", [] {
             char rtmp[64] = "", token[64] = "";
             int rtmpSize = sizeof rtmp, tokenSize = sizeof token;
             const int code =
                 Swept([&] { return GetUStreamUrlStreamBy3rdParty("user", "pass", "third-show", rtmp, &rtmpSize, token, &tokenSize); });
             return Two(code, rtmp, static_cast<unsigned>(rtmpSize), token, static_cast<unsigned>(tokenSize));
         }},
        // NicoNico
        {"GetNicoNicoStreamURLandURL", [] {
             char url[64] = "", stream[16] = "";
             unsigned urlSize = sizeof url, streamSize = sizeof stream;
             int bitrate = 0;
             const int code = Swept([&] { return GetNicoNicoStreamURLandURL("mail", "pass", url, &urlSize, stream, &streamSize, &bitrate); });
             Texts t;
             t << url << static_cast<long>(urlSize) << stream << static_cast<long>(streamSize)
               << static_cast<long>(bitrate);
             return Outcome{code, t.text};
         }},
        // YouTube account
        {"SendYoutubeOauth2Request", [] {
             YoutubeDeviceCode device{};
             const int code = Swept([&] { return SendYoutubeOauth2Request("google-client", &device); });
             return Outcome{code, Bytes(&device, sizeof device)};
         }},
        {"SendYoutubeUploadOauth2Request", [] {
             YoutubeDeviceCode device{};
             const int code = Swept([&] { return SendYoutubeUploadOauth2Request("google-client", &device); });
             return Outcome{code, Bytes(&device, sizeof device)};
         }},
        {"GetYoutubeAccessToken", [] {
             const YoutubeOauth2Client client = Client();
             char access[64] = "", refresh[64] = "";
             unsigned accessSize = sizeof access, refreshSize = sizeof refresh;
             int expiresIn = 0;
             const int code = Swept([&] { return GetYoutubeAccessToken(&client, "dc-1", access, &accessSize, &expiresIn, refresh,
                                                    &refreshSize); });
             Texts t;
             t << access << static_cast<long>(accessSize) << refresh << static_cast<long>(refreshSize)
               << static_cast<long>(expiresIn);
             return Outcome{code, t.text};
         }},
        {"RefreshYoutubeAccessToken", [] {
             const YoutubeOauth2Client client = Client();
             char access[64] = "";
             unsigned accessSize = sizeof access;
             int expiresIn = 0;
             const int code = Swept([&] { return RefreshYoutubeAccessToken(&client, "1//refresh", access, &accessSize, &expiresIn); });
             Texts t;
             t << access << static_cast<long>(accessSize) << static_cast<long>(expiresIn);
             return Outcome{code, t.text};
         }},
        {"CheckYoutubeAccessTokenValid", [] {
             const YoutubeOauth2Client client = Client();
             int valid = -1;
             return Outcome{Swept([&] { return CheckYoutubeAccessTokenValid(&client, "ya29.token", &valid); }), std::to_string(valid)};
         }},
        {"GetYoutubeUserInfo", [] {
             char name[64] = "", email[64] = "";
             unsigned nameSize = sizeof name, emailSize = sizeof email;
             return Two(Swept([&] { return GetYoutubeUserInfo("ya29.token", name, &nameSize, email, &emailSize); }), name, nameSize,
                        email, emailSize);
         }},
        {"GetYoutubeUserName", [] {
             char name[64] = "";
             unsigned size = sizeof name;
             return One(Swept([&] { return GetYoutubeUserName("ya29.token", name, &size); }), name, size);
         }},
        // YouTube live
        {"GetYoutubeBroadcastList", [] {
             const YoutubeOauth2Client client = Client();
             int count = -1;
             YoutubeBroadcastList* list = Swept([&] { return GetYoutubeBroadcastList(&client, "ya29.token", &count); });
             Texts t;
             t << static_cast<long>(count);
             for (int i = 0; list && i < list->count; ++i) {
                 YoutubeBroadcastInfo info{};
                 t << static_cast<long>(Swept([&] { return GetYoutubeBroadcastInfo(list, static_cast<unsigned>(i), &info); }))
                   << Broadcast(info);
             }
             Swept([&] { return FreeYoutubeBroadcastList(list); });
             // The list export gives null for every failure.
             return Outcome{list ? ResultOk : ResultOutOfMemory, t.text};
         }},
        {"SetYoutubeBroadcastInfo", [] {
             const YoutubeOauth2Client client = Client();
             YoutubeBroadcastInfo info{};
             std::strcpy(info.id, "b1");
             std::strcpy(info.title, "Title");
             std::strcpy(info.description, "Description");
             std::strcpy(info.privacyStatus, "public");
             info.enableEmbed = 1;
             return Outcome{Swept([&] { return SetYoutubeBroadcastInfo(&client, "ya29.token", &info); }), ""};
         }},
        {"GetYoutubeStreamInfo", [] {
             const YoutubeOauth2Client client = Client();
             YoutubeStreamInfo stream{};
             std::strcpy(stream.format, "old");
             const int code = Swept([&] { return GetYoutubeStreamInfo(&client, "ya29.token", "s1", &stream); });
             return Outcome{code, Stream(stream)};
         }},
        {"SetYoutubeStreamInfo", [] {
             const YoutubeOauth2Client client = Client();
             return Outcome{Swept([&] { return SetYoutubeStreamInfo(&client, "ya29.token", "s1", "720p"); }), ""};
         }},
        {"GetDefaultStreamEX", [] {
             const YoutubeOauth2Client client = Client();
             YoutubeBroadcastInfo info{};
             YoutubeStreamInfo stream{};
             const int code = Swept([&] { return GetDefaultStreamEX(&client, "ya29.token", &info, &stream); });
             return Outcome{code, Broadcast(info) + Stream(stream)};
         }},
        {"CreateStreamNow", [] {
             const YoutubeOauth2Client client = Client();
             YoutubeBroadcastInfo info{};
             std::strcpy(info.title, "Now");
             std::strcpy(info.privacyStatus, "public");
             YoutubeStreamInfo stream{};
             std::strcpy(stream.format, "720p");
             const YoutubeVideoInfo video = Video();
             char channel[1024] = "";
             const int code = Swept([&] { return CreateStreamNow(&client, "ya29.token", &info, &stream, &video, channel); });
             return Outcome{code, Broadcast(info) + Stream(stream) + channel};
         }},
        {"SetYoutubeLiveStatus", [] {
             const YoutubeOauth2Client client = Client();
             return Outcome{Swept([&] { return SetYoutubeLiveStatus(&client, "ya29.token", "b1", 1); }), ""};
         }},
        {"GetYoutubeBroadcastEventStatus", [] {
             const YoutubeOauth2Client client = Client();
             int broadcast = -100, stream = -100;
             const int code = Swept([&] { return GetYoutubeBroadcastEventStatus(&client, "ya29.token", "b1", "s1", &broadcast, &stream); });
             Texts t;
             t << static_cast<long>(broadcast) << static_cast<long>(stream);
             return Outcome{code, t.text};
         }},
        {"DeleteYoutubeBroadcastEvent", [] {
             const YoutubeOauth2Client client = Client();
             return Outcome{Swept([&] { return DeleteYoutubeBroadcastEvent(&client, "ya29.token", "b1", "s1"); }), ""};
         }},
        {"GetYoutubeBroadcastVideoInfo", [] {
             const YoutubeOauth2Client client = Client();
             YoutubeVideoInfo video{};
             const int code = Swept([&] { return GetYoutubeBroadcastVideoInfo(&client, "ya29.token", "v1", &video); });
             return Outcome{code, Bytes(&video, sizeof video)};
         }},
        {"SetYoutubeBroadcastVideoInfo", [] {
             const YoutubeOauth2Client client = Client();
             const YoutubeVideoInfo video = Video();
             return Outcome{Swept([&] { return SetYoutubeBroadcastVideoInfo(&client, "ya29.token", "v1", &video); }), ""};
         }},
        {"GetYoutubeCategoryList", [] {
             const YoutubeOauth2Client client = Client();
             YoutubeCategory categories[64] = {};
             int count = -1;
             const int code = Swept([&] { return GetYoutubeCategoryList(&client, "ya29.token", "US", "en", categories, &count); });
             return Outcome{code, std::to_string(count) + Bytes(categories, sizeof categories)};
         }},
        {"GetYoutubeCategoryListEx", [] {
             const YoutubeOauth2Client client = Client();
             YoutubeCategory categories[4] = {};
             int count = -1;
             const int code = Swept([&] { return GetYoutubeCategoryListEx(&client, "ya29.token", "US", "en", categories, 4, &count); });
             return Outcome{code, std::to_string(count) + Bytes(categories, sizeof categories)};
         }},
        {"CreateYoutubeBroadcastEvent", [] {
             const YoutubeOauth2Client client = Client();
             YoutubeBroadcastInfo info{};
             std::strcpy(info.title, "Event");
             std::strcpy(info.privacyStatus, "public");
             YoutubeStreamInfo stream{};
             std::strcpy(stream.format, "720p");
             const YoutubeVideoInfo video = Video();
             const int code = Swept([&] { return CreateYoutubeBroadcastEvent(&client, "ya29.token", &info, &stream, &video, 1); });
             return Outcome{code, Broadcast(info) + Stream(stream)};
         }},
        {"CreateYoutubeBroadcastEventEx", [] {
             const YoutubeOauth2Client client = Client();
             YoutubeBroadcastEvent event{};
             std::strcpy(event.title, "Event");
             std::strcpy(event.privacyStatus, "public");
             std::strcpy(event.scheduledStartTime, "2030-01-01T10:00:00.000Z");
             std::strcpy(event.scheduledEndTime, "2030-01-01T12:00:00.000Z");
             YoutubeStreamInfo stream{};
             std::strcpy(stream.format, "720p");
             const YoutubeVideoInfo video = Video();
             const int code = Swept([&] { return CreateYoutubeBroadcastEventEx(&client, "ya29.token", &event, &stream, &video); });
             return Outcome{code, Bytes(event.id, sizeof event.id) + Bytes(event.boundStreamId, sizeof event.boundStreamId) +
                                      Stream(stream)};
         }},
        // CDN
        {"GetCdnRecommendationList", [] {
             CdnRecommendationList* list = nullptr;
             int count = -1;
             const int code = Swept([&] { return GetCdnRecommendationList(1, 1, &list, &count); });
             Texts t;
             t << static_cast<long>(count);
             for (int i = 0; list && i < count; ++i) {
                 CdnRecommendationItem item{};
                 t << static_cast<long>(Swept([&] { return GetCdnRecommendation(list, static_cast<unsigned>(i), &item); })) << item.name
                   << static_cast<long>(item.value);
             }
             Swept([&] { return FreeCdnRecommendationList(list); });
             return Outcome{code, t.text};
         }},
    };
    return calls;
}

// ---------------------------------------------------------------- the sweep

enum class Handles { New, Reused };

struct Param {
    std::size_t call;
    Handles handles;
};

// What GoogleTest shows of a case (the default prints the struct's bytes, padding included).
void PrintTo(const Param& p, std::ostream* os) {
    *os << Calls()[p.call].name << (p.handles == Handles::New ? " with new handles" : " with reused handles");
}

class AllocationSweep : public ServiceTest, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override {
        // A call that fails drops its connection while a fake server may still write.
#ifdef SIGPIPE
        std::signal(SIGPIPE, SIG_IGN);
#endif
        ServiceTest::SetUp();
        ASSERT_TRUE(kCurlAllocatorsInstalled);
        for (FakeServer* s : {&tlsServer, &plainServer}) s->SetHandler(SuccessAnswer);
        for (const char* host : {"TwitchApiHost", "HitboxApiHost", "UStreamWebHost", "UStreamApiHost",
                                 "GoogleAccountsHost", "GoogleApisHost", "TwitchIngestHost", "TwitchIdHost"}) {
            PointAt(host, tlsServer);
        }
        for (const char* host : {"TwitchWebHost", "UStreamGatewayHost"}) PointAt(host, plainServer);
        ASSERT_EQ(SetVendrelSetting("NicoSecureHost", "localhost"), 0);
        ASSERT_EQ(SetVendrelSetting("NicoSecurePort", std::to_string(tlsServer.port()).c_str()), 0);
        ASSERT_EQ(SetVendrelSetting("NicoLiveHost", "localhost"), 0);
        ASSERT_EQ(SetVendrelSetting("NicoLivePort", std::to_string(plainServer.port()).c_str()), 0);
        ASSERT_EQ(SetTwitchClientId("twitch-client"), 0);
        gPingPort = plainServer.port();
        const std::string name = Calls()[GetParam().call].name;
        // The third-party calls read the XML API over plain HTTP.
        if (name.find("By3rdParty") != std::string::npos) PointAt("UStreamApiHost", plainServer);
    }
    void TearDown() override {
        SetTwitchClientId("");
        ServiceTest::TearDown();
    }

    // "METHOD target" of every request the servers received since the last call, so that a
    // 0 must also have sent what the run without failures sent.
    std::string Road() {
        std::string road;
        for (FakeServer* s : {&tlsServer, &plainServer}) {
            for (const auto& request : s->Requests()) {
                // A bare '?' asks for nothing (libcurl may leave it out after a failed
                // allocation, as it always does through a proxy): the same request.
                std::string target = request.target;
                if (!target.empty() && target.back() == '?') target.pop_back();
                road += request.method + " " + target + "\n";
            }
            s->ClearRequests();
        }
        return road;
    }

    // A new settings generation: the pool's idle handles are not used again.
    void NewHandles() { ASSERT_EQ(SetVendrelSetting("CaBundle", TrustedCaFile().c_str()), 0); }

    FakeServer tlsServer;
    FakeServer plainServer{FakeServer::Tls::None};
};

TEST_P(AllocationSweep, EveryFailurePointGivesOutOfMemoryOrTheStepsCodeNeverAWrongSuccess) {
    const Call& call = Calls()[GetParam().call];
    const bool fresh = GetParam().handles == Handles::New;
    if (fresh) NewHandles();
    allocations::Arm(0);
    allocations::Pause();
    Road();
    const Outcome clean = call.run();
    const long allocationsClean = allocations::Disarm();
    const std::string cleanRoad = Road();
    ASSERT_EQ(clean.code, ResultOk) << call.name << " fails without a failing allocation";

    const long stride = Stride();
    std::map<int, long> codes;
    std::map<std::string, long> causes;  // the codes other than 0 and -11, with libcurl's word
    long points = 0, wrongSuccesses = 0, otherRequests = 0, unreachableSteps = 0;
    std::string firstWrong, firstOther, firstUnreachable;
    for (long k = 1;; k += stride) {
        if (fresh) NewHandles();
        gTransportFailures = 0;
        allocations::Arm(k);
        allocations::Pause();
        const Outcome got = call.run();
        allocations::Disarm();
        const std::string road = Road();
        if (!allocations::Failed()) {
            VendrelCallReport report{};
            GetVendrelLastCallReport(&report);
            EXPECT_EQ(got.code, clean.code) << call.name << " after the last failure point (k=" << k
                                            << "): " << report.transportText << " " << report.transportDetail;
            EXPECT_EQ(got.outputs, clean.outputs) << call.name << " after the last failure point";
            break;
        }
        ++points;
        ++codes[got.code];
        if (got.code != ResultOk && got.code != ResultOutOfMemory) {
            VendrelCallReport report{};
            GetVendrelLastCallReport(&report);
            ++causes[std::to_string(got.code) + " (" + report.transportText + ")"];
        }
        if (got.code == ResultOk && got.outputs != clean.outputs) {
            if (!wrongSuccesses++) firstWrong = "k=" + std::to_string(k) + ": " + got.outputs + "\n" + road;
        }
        // A 0 must have sent what the run without failures sent (a request that went out
        // without its query, or a step that failed on our side and was passed over, does
        // not), unless one of the call's transfers failed in transport: the recipes pass
        // over a step the service could not be reached for (CreateStreamNow's broadcast
        // update and stream format, the metadata write of the creation chains, the stream
        // delete, the description read before a metadata write), and libcurl gives some of
        // its failed allocations as such a failure.
        if (got.code == ResultOk && road != cleanRoad) {
            if (gTransportFailures > 0) {
                if (!unreachableSteps++) {
                    firstUnreachable = "k=" + std::to_string(k) + " (" +
                                       curl_easy_strerror(gFirstTransportFailure) + "):\n" + road;
                }
            } else if (!otherRequests++) {
                firstOther = "k=" + std::to_string(k) + ":\n" + road;
            }
        }
        ASSERT_LT(k, 1000000) << call.name << " never completes";
    }
    std::string seen;
    for (const auto& [code, n] : codes) seen += " " + std::to_string(code) + "x" + std::to_string(n);
    std::printf("[ sweep    ] %-34s %-6s %6ld allocations, %6ld failure points (stride %ld), codes:%s\n",
                call.name, fresh ? "new" : "reused", allocationsClean, points, stride, seen.c_str());
    EXPECT_EQ(wrongSuccesses, 0) << call.name << " gave 0 with other outputs than without failures; first at "
                                 << firstWrong << "\nexpected " << clean.outputs << "\n" << cleanRoad;
    // Besides -11, the codes of the steps that can fail for memory without saying so: no
    // transfer handle (curl_easy_init gives null; UStream reports that as a failure), and an
    // exchange that libcurl ends with another error (its resolver gives "Couldn't resolve
    // host name" when it cannot allocate).
    const bool ustream = std::string(call.name).rfind("GetUStream", 0) == 0;
    for (const auto& [code, n] : codes) {
        if (code == ResultOk || code == ResultOutOfMemory || code == ResultClientUnavailable ||
            code == ResultTransportFailed || (ustream && code == ResultFailed)) {
            continue;
        }
        ADD_FAILURE() << call.name << " gave " << code << " " << n << " times for a failed allocation";
    }
    EXPECT_EQ(otherRequests, 0) << call.name << " gave 0 with other requests sent than without failures; first at "
                                << firstOther << "expected\n" << cleanRoad;
    if (unreachableSteps) {
        std::printf("[ sweep    ]     0 past a step that failed in transport: %ld, the first at %s",
                    unreachableSteps, firstUnreachable.c_str());
    }
    for (const auto& [cause, n] : causes) std::printf("[ sweep    ]     %s x%ld\n", cause.c_str(), n);
}

std::vector<Param> AllParams() {
    std::vector<Param> params;
    for (std::size_t c = 0; c < Calls().size(); ++c) {
        params.push_back({c, Handles::New});
        params.push_back({c, Handles::Reused});
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Exports, AllocationSweep, ::testing::ValuesIn(AllParams()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(Calls()[info.param.call].name) +
                                    (info.param.handles == Handles::New ? "_NewHandles" : "_ReusedHandles");
                         });

}  // namespace
