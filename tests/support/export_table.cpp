// The one table of every export; see export_table.hpp.
#include "support/export_table.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>


namespace vendrel::test {

namespace {

using P = Place;

void (*gBefore)() = nullptr;
void (*gAfter)() = nullptr;
std::uint16_t gPingPort = 0;

std::string PingPort() { return std::to_string(gPingPort); }

// Runs one export call between the harness's hooks.
template <typename Body>
auto Measured(Body&& body) {
    if (gBefore) gBefore();
    auto result = body();
    if (gAfter) gAfter();
    return result;
}

// The good calls of today's services speak the current face of the services; set only when
// it is not already, so that the handles a case reuses stay reusable.
void SpeakCurrentApi() {
    char mode[32] = "";
    unsigned size = sizeof mode;
    if (GetVendrelSetting("ServiceApi", mode, &size) != ResultOk || std::strcmp(mode, "current") != 0) {
        SetVendrelSetting("ServiceApi", "current");
    }
}

// A call of today's API alone runs in the current mode, and the mode the harness walks the
// table in is put back after it (the report of the call is taken by then, by the hook that
// Measured runs after the export).
template <typename Body>
auto Today(Body&& body) {
    char mode[32] = "";
    unsigned size = sizeof mode;
    const bool read = GetVendrelSetting("ServiceApi", mode, &size) == ResultOk;
    const bool switched = !read || std::strcmp(mode, "current") != 0;
    if (switched) SetVendrelSetting("ServiceApi", "current");
    auto result = body();
    if (switched) SetVendrelSetting("ServiceApi", read ? mode : "");
    return result;
}

// ---------------------------------------------------------------- outputs as text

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

// The Twitch exports that take three texts and give an access token, a refresh token and the
// access token's lifetime: the device sign-in's last step and the refresh.
using TokenPairExport = int(VENDREL_CALL*)(const char*, const char*, const char*, char*, unsigned*, char*,
                                           unsigned*, int*);

int TokenPairCall(Args& a, TokenPairExport call) {
    // Capacities below the token capacity are refused before any request.
    const unsigned room = a.capacity() ? VENDREL_TWITCH_TOKEN_CAPACITY : 0;
    char* access = a.Buffer(3, room);
    char* refresh = a.Buffer(5, room);
    return call(a.T(0), a.T(1), a.T(2), access, a.Ptr(4, a.New<unsigned>(room)), refresh,
                a.Ptr(6, a.New<unsigned>(room)), a.Record<int>(7));
}

Outcome TokenPairOutcome(TokenPairExport call, const char* code) {
    char access[VENDREL_TWITCH_TOKEN_CAPACITY] = "", refresh[VENDREL_TWITCH_TOKEN_CAPACITY] = "";
    unsigned accessSize = sizeof access, refreshSize = sizeof refresh;
    int expiresIn = 0;
    const int result = Measured(
        [&] { return call("twitch-client", "", code, access, &accessSize, refresh, &refreshSize, &expiresIn); });
    Texts t;
    t << access << static_cast<long>(accessSize) << refresh << static_cast<long>(refreshSize)
      << static_cast<long>(expiresIn);
    return Outcome{result, t.text};
}

// ---------------------------------------------------------------- records the calls pass

YoutubeOauth2Client Client() {
    YoutubeOauth2Client client{};
    std::snprintf(client.clientId, sizeof client.clientId, "%s", "google-client");
    std::snprintf(client.clientSecret, sizeof client.clientSecret, "%s", "google-secret");
    return client;
}

YoutubeOauth2Client* Client(Args& a, int i) {
    auto* c = a.New<YoutubeOauth2Client>();
    std::strcpy(c->clientId, "google-client");
    std::snprintf(c->clientSecret, sizeof c->clientSecret, "%s", a.clientSecret.c_str());
    return a.Ptr(i, c);
}

YoutubeVideoInfo Video() {
    YoutubeVideoInfo video{};
    std::strcpy(video.title, "A title");
    std::strcpy(video.tags, "one\ntwo");
    std::strcpy(video.categoryId, "20");
    return video;
}

}  // namespace

void SetAroundEachCall(void (*before)(), void (*after)()) {
    gBefore = before;
    gAfter = after;
}

void SetPingPort(std::uint16_t port) { gPingPort = port; }

// Each row: name, family, documented codes and whether the common results apply, the
// argument shapes, the good call (or the row whose good call covers it), the result without
// a transfer handle, and whether the export's body is still to come.
const std::vector<ExportRow>& ExportTable() {
    static const std::vector<ExportRow> table = {

        // ------------------------------------------------------------ Library
        {"SetVendrelProxy", Family::Library,
         {ResultOk, ResultInvalidArgument}, true,
         {{"", {{"proxy", P::Local}}, 1, [](Args& a) {
             const int code = SetVendrelProxy(a.T(0));
             if (code == ResultOk) {
                 char back[256];
                 int size = sizeof back;
                 a.Also("GetVendrelProxy", GetVendrelProxy(back, &size));
                 if (std::string(back) != a.T(0)) a.Also("GetVendrelProxy", INT_MIN);  // not kept intact
             }
             SetVendrelProxy("");
             return code;
         }}},
         nullptr,
         nullptr, kMakesNoTransfer},
        {"GetVendrelProxy", Family::Library,
         {ResultOk, ResultInvalidArgument, ResultBufferTooSmall}, false,
         {{"", {}, 2, [](Args& a) { return GetVendrelProxy(a.Buffer(0), a.SizeOf<int>(1)); }, false, true}},
         [] {
             char proxy[256] = "";
             int size = sizeof proxy;
             return One(Measured([&] { return GetVendrelProxy(proxy, &size); }), proxy, size);
         },
         nullptr, kMakesNoTransfer, false, true},
        {"HelloWorld", Family::Library,
         {}, false,
         {{"", {}, 0, [](Args&) { return HelloWorld() ? ResultOk : ResultOk; }, true}},
         nullptr,
         nullptr, kMakesNoTransfer},
        {"SetVendrelSetting", Family::Library,
         {ResultOk, ResultInvalidArgument}, false,
         {{"", {{"settingName", P::Local}, {"value", P::Form}}, 2, [](Args& a) {
             // HitboxAppToken goes into the Hitbox exchange's form body.
             const int code = SetVendrelSetting(a.T(0), a.T(1));
             if (code == ResultOk && a.T(0) && a.T(1)) {
                 char token[256];
                 unsigned size = sizeof token;
                 const int then = GetHitBoxAccessToken("request-token", token, &size);
                 a.Also("GetHitBoxAccessToken", then);
                 a.effective = then;
             }
             return code;
         }},
          {"UStreamClientCredential", {{"credential", P::Header}}, 1, [](Args& a) {
             const int code = SetVendrelSetting("UStreamClientCredential", a.T(0));
             a.Also("SetVendrelSetting", code);
             if (code != ResultOk) return code;
             char token[256];
             unsigned size = sizeof token;
             return GetUStreamAccessToken("user", "pass", token, &size);
         }}},
         nullptr,
         nullptr, kMakesNoTransfer},
        {"VendrelResultName", Family::Library,
         {}, false,
         {{"", {}, 0, [](Args&) {
             for (int r : {INT_MIN, -1000, -12, -7, 3, INT_MAX}) {
                 if (!VendrelResultName(r) || !VendrelResultText(r)) return ResultFailed;
             }
             return ResultOk;
         }, true}},
         nullptr,
         nullptr, kMakesNoTransfer},
        {"GetVendrelVersion", Family::Library,
         {}, false,
         {{"", {}, 3, [](Args& a) {
             return GetVendrelVersion(a.Record<int>(0), a.Record<int>(1), a.Record<int>(2)) ? ResultOk : ResultFailed;
         }, true}},
         nullptr,
         nullptr, kMakesNoTransfer},
        {"GetVendrelLastCallReport", Family::Library,
         {ResultOk, ResultInvalidArgument}, false,
         {{"", {}, 1, [](Args& a) { return GetVendrelLastCallReport(a.Record<VendrelCallReport>(0)); }}},
         nullptr,
         nullptr, kMakesNoTransfer},
        {"GetVendrelLastCallRetryAfter", Family::Library,
         {ResultOk, ResultInvalidArgument}, false,
         {{"", {}, 1, [](Args& a) { return GetVendrelLastCallRetryAfter(a.Record<int>(0)); }}},
         nullptr,
         nullptr, kMakesNoTransfer},

        // ------------------------------------------------------------ Twitch
        {"VendrelResultText", Family::Library,
         {}, false,
         {},
         nullptr,
         "VendrelResultName", kMakesNoTransfer},
        {"GetVendrelSetting", Family::Library,
         {ResultOk, ResultInvalidArgument, ResultBufferTooSmall}, false,
         {{"", {{"settingName", P::Local}}, 3, [](Args& a) {
             return GetVendrelSetting(a.T(0), a.Buffer(1), a.SizeOf(2));
         }, false, true}},
         [] {
             char value[128] = "";
             unsigned size = sizeof value;
             return One(Measured([&] { return GetVendrelSetting("TwitchIdHost", value, &size); }), value, size);
         },
         nullptr, kMakesNoTransfer},
        {"GetVendrelSettingInfo", Family::Library,
         {ResultOk, ResultInvalidArgument, ResultBufferTooSmall}, false,
         {{"", {}, 2, [](Args& a) {
             int credential = -1;
             return GetVendrelSettingInfo(0, a.Buffer(0), static_cast<int>(a.capacity()),
                                          a.Ptr(1, &credential));
         }, false, true}},
         [] {
             char name[64] = "";
             int credential = -1;
             const int code = Measured([&] {
                 return GetVendrelSettingInfo(16, name, static_cast<int>(sizeof name), &credential);
             });
             return One(code, name, credential);
         },
         nullptr, kMakesNoTransfer},
        {"SetTwitchClientId", Family::Twitch,
         {ResultOk, ResultInvalidArgument}, false,
         {{"", {{"clientId", P::Header}}, 1, [](Args& a) {
             const int code = SetTwitchClientId(a.T(0));
             a.Also("SetTwitchClientId", code);
             if (code != ResultOk) return code;
             char name[256], status[256], game[256];
             unsigned s1 = sizeof name, s2 = sizeof status, s3 = sizeof game;
             const int then = GetTwitchChannelInfo("tw-token", name, &s1, status, &s2, game, &s3);
             SetTwitchClientId("twitch-client");
             return then;
         }}},
         nullptr,
         nullptr, kMakesNoTransfer},
        {"GetTwitchIngestServerCount", Family::Twitch,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultClientUnavailable, ResultRateLimited}, true,
         {{"", {}, 1, [](Args& a) { return GetTwitchIngestServerCount(a.Record<int>(0)); }}},
         [] {
             int count = -1;
             const int code = Measured([&] { return GetTwitchIngestServerCount(&count); });
             Texts t;
             t << static_cast<long>(count);
             for (unsigned i = 0; code == 0 && i < static_cast<unsigned>(count); ++i) {
                 char name[128] = "", url[128] = "";
                 unsigned nameSize = sizeof name, urlSize = sizeof url;
                 t << static_cast<long>(Measured([&] { return GetTwitchIngestServer(i, name, &nameSize, url, &urlSize); })) << name << url;
             }
             return Outcome{code, t.text};
         },
         nullptr, ResultClientUnavailable, false, false,
         [] {
             SpeakCurrentApi();
             int count = -1;
             const int code = Measured([&] { return GetTwitchIngestServerCount(&count); });
             return One(code, "", count);
         }},
        {"GetTwitchIngestServer", Family::Twitch,
         {ResultOk, ResultInvalidArgument, ResultBufferTooSmall}, false,
         {{"", {}, 4, [](Args& a) {
             return GetTwitchIngestServer(0, a.Buffer(0), a.SizeOf(1), a.Buffer(2), a.SizeOf(3));
         }, false, true}},
         nullptr,
         "GetTwitchIngestServerCount", kMakesNoTransfer},
        {"GetTwitchStreamKeybyImplicitGrant", Family::Twitch,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable, ResultRateLimited}, true,
         {{"", {{"accessToken", P::Header}}, 3, [](Args& a) {
             return GetTwitchStreamKeybyImplicitGrant(a.T(0), a.Buffer(1), a.SizeOf(2));
         }, false, true}},
         [] {
             char key[64] = "";
             unsigned size = sizeof key;
             return One(Measured([&] { return GetTwitchStreamKeybyImplicitGrant("tw-token", key, &size); }), key, size);
         },
         nullptr, ResultClientUnavailable, false, false,
         [] {
             SpeakCurrentApi();
             char key[64] = "";
             unsigned size = sizeof key;
             return One(Measured([&] { return GetTwitchStreamKeybyImplicitGrant("tw-token", key, &size); }), key, size);
         }},
        {"GetTwitchChannelInfo", Family::Twitch,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable, ResultRateLimited}, true,
         {{"", {{"accessToken", P::Header}}, 7, [](Args& a) {
             return GetTwitchChannelInfo(a.T(0), a.Buffer(1), a.SizeOf(2), a.Buffer(3), a.SizeOf(4), a.Buffer(5), a.SizeOf(6));
         }, false, true}},
         [] {
             char name[64] = "", status[64] = "", game[64] = "";
             unsigned nameSize = sizeof name, statusSize = sizeof status, gameSize = sizeof game;
             const int code = Measured([&] { return GetTwitchChannelInfo("tw-token", name, &nameSize, status, &statusSize, game, &gameSize); });
             Texts t;
             t << name << static_cast<long>(nameSize) << status << static_cast<long>(statusSize) << game
               << static_cast<long>(gameSize);
             return Outcome{code, t.text};
         },
         nullptr, ResultClientUnavailable, false, true,
         [] {
             SpeakCurrentApi();
             char name[64] = "", status[64] = "", game[64] = "";
             unsigned nameSize = sizeof name, statusSize = sizeof status, gameSize = sizeof game;
             const int code = Measured([&] { return GetTwitchChannelInfo("tw-token", name, &nameSize, status, &statusSize, game, &gameSize); });
             Texts t;
             t << name << static_cast<long>(nameSize) << status << static_cast<long>(statusSize) << game
               << static_cast<long>(gameSize);
             return Outcome{code, t.text};
         }},
        {"SetTwitchChannelInfo", Family::Twitch,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultValueMissing, ResultClientUnavailable, ResultOutOfMemory, ResultRateLimited}, true,
         {{"", {{"accessToken", P::Header}, {"channel", P::Url}, {"status", P::Json}, {"game", P::Json}}, 4,
         [](Args& a) { return SetTwitchChannelInfo(a.T(0), a.T(1), a.T(2), a.T(3)); }}},
         [] { return Outcome{Measured([&] { return SetTwitchChannelInfo("tw-token", "chan", "Live now", "Chess"); }), ""}; },
         nullptr, ResultClientUnavailable, false, false,
         [] {
             SpeakCurrentApi();
             return Outcome{Measured([&] { return SetTwitchChannelInfo("tw-token", "chan", "Live \"now\"", "Chess"); }), ""};
         }},
        // Today's Helix alone (dev.twitch.tv/docs/api/reference/#search-categories, #get-streams).
        {"SearchTwitchCategories", Family::Twitch,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultBufferTooSmall, ResultRateLimited, ResultClientUnavailable}, true,
         {{"", {{"accessToken", P::Header}, {"query", P::Url}}, 4, [](Args& a) {
             return Today([&] {
                 return Measured([&] {
                     return SearchTwitchCategories(a.T(0), a.T(1), a.Record<TwitchCategory>(2), a.Ptr(3, a.New<int>(1)));
                 });
             });
         }}},
         [] {
             TwitchCategory found[2] = {};
             int count = 2;
             const int code = Today([&] { return Measured([&] { return SearchTwitchCategories("tw-token", "chess", found, &count); }); });
             Texts t;
             t << static_cast<long>(count) << found[0].id << found[0].name << found[1].id << found[1].name;
             return Outcome{code, t.text};
         },
         nullptr, ResultClientUnavailable},
        {"GetTwitchStreamStatus", Family::Twitch,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultBufferTooSmall, ResultRateLimited, ResultClientUnavailable}, true,
         {{"", {{"accessToken", P::Header}, {"channel", P::Url}}, 3, [](Args& a) {
             return Today([&] { return Measured([&] { return GetTwitchStreamStatus(a.T(0), a.T(1), a.Record<TwitchStreamStatus>(2)); }); });
         }}},
         [] {
             TwitchStreamStatus status{};
             const int code = Today([&] { return Measured([&] { return GetTwitchStreamStatus("tw-token", "streamer", &status); }); });
             return Outcome{code, Bytes(&status, sizeof status)};
         },
         nullptr, ResultClientUnavailable},
        {"GetJustinTVStreamKey", Family::Twitch,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable}, true,
         {{"", {{"login", P::Url}, {"password", P::Url}}, 4, [](Args& a) {
             return GetJustinTVStreamKey(a.T(0), a.T(1), a.Buffer(2), a.SizeOf(3));
         }, false, true}},
         [] {
             char key[64] = "";
             unsigned size = sizeof key;
             return One(Measured([&] { return GetJustinTVStreamKey("login", "pass", key, &size); }), key, size);
         },
         nullptr, ResultClientUnavailable, false, true},
        // Twitch's device code grant, at the TwitchIdHost setting
        // (dev.twitch.tv/docs/authentication/getting-tokens-oauth/#device-code-grant-flow,
        // dev.twitch.tv/docs/authentication/validate-tokens/).
        {"SendTwitchDeviceCodeRequest", Family::Twitch,
         {ResultOk, ResultInvalidArgument, ResultTransportFailed, ResultFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable, ResultOutOfMemory, ResultRateLimited}, false,
         {{"", {{"clientId", P::Form}, {"scopes", P::Form}}, 3, [](Args& a) {
             return SendTwitchDeviceCodeRequest(a.T(0), a.T(1), a.Record<TwitchDeviceCode>(2));
         }}},
         [] {
             TwitchDeviceCode code{};
             const int result = Measured([&] { return SendTwitchDeviceCodeRequest("twitch-client", "", &code); });
             return Outcome{result, Bytes(&code, sizeof code)};
         },
         nullptr, ResultClientUnavailable},
        {"GetTwitchDeviceAccessToken", Family::Twitch,
         {ResultSlowDown, ResultPending, ResultOk, ResultValueMissing, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultBufferTooSmall, ResultClientUnavailable, ResultOutOfMemory}, false,
         {{"", {{"clientId", P::Form}, {"scopes", P::Form}, {"deviceCode", P::Form}}, 8,
           [](Args& a) { return TokenPairCall(a, GetTwitchDeviceAccessToken); }, false, true}},
         [] { return TokenPairOutcome(GetTwitchDeviceAccessToken, "tw-device-1"); },
         nullptr, ResultClientUnavailable},
        {"RefreshTwitchAccessToken", Family::Twitch,
         {ResultOk, ResultInvalidArgument, ResultBufferTooSmall, ResultUnauthorized, ResultFailed, ResultTransportFailed, ResultValueMissing, ResultClientUnavailable, ResultOutOfMemory, ResultRateLimited}, false,
         {{"", {{"clientId", P::Form}, {"clientSecret", P::Form}, {"refreshToken", P::Form}}, 8,
           [](Args& a) { return TokenPairCall(a, RefreshTwitchAccessToken); }, false, true}},
         [] { return TokenPairOutcome(RefreshTwitchAccessToken, "tw-refresh-1"); },
         nullptr, ResultClientUnavailable},
        {"CheckTwitchAccessToken", Family::Twitch,
         {ResultOk, ResultUnauthorized, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable, ResultOutOfMemory, ResultRateLimited}, false,
         {{"", {{"accessToken", P::Header}}, 8, [](Args& a) {
             return CheckTwitchAccessToken(a.T(0), a.Buffer(1), a.SizeOf(2), a.Buffer(3), a.SizeOf(4), a.Buffer(5), a.SizeOf(6),
                                           a.Record<int>(7));
         }, false, true}},
         [] {
             char login[64] = "", userId[64] = "", scopes[256] = "";
             unsigned loginSize = sizeof login, userIdSize = sizeof userId, scopesSize = sizeof scopes;
             int expiresIn = 0;
             const int code = Measured([&] {
                 return CheckTwitchAccessToken("tw-token", login, &loginSize, userId, &userIdSize, scopes, &scopesSize,
                                               &expiresIn);
             });
             Texts t;
             t << login << static_cast<long>(loginSize) << userId << static_cast<long>(userIdSize) << scopes
               << static_cast<long>(scopesSize) << static_cast<long>(expiresIn);
             return Outcome{code, t.text};
         },
         nullptr, ResultClientUnavailable},
        {"RevokeTwitchToken", Family::Twitch,
         {ResultOk, ResultInvalidArgument, ResultUnauthorized, ResultFailed, ResultRateLimited, ResultTransportFailed, ResultClientUnavailable, ResultOutOfMemory}, false,
         {{"", {{"clientId", P::Form}, {"token", P::Form}}, 2, [](Args& a) {
             return Today([&] { return Measured([&] { return RevokeTwitchToken(a.T(0), a.T(1)); }); });
         }}},
         [] {
             return Outcome{Today([&] { return Measured([&] { return RevokeTwitchToken("twitch-client", "tw-access"); }); }), ""};
         },
         nullptr, ResultClientUnavailable},
        {"InitPingService", Family::Twitch,
         {}, false,
         {{"", {{"address", P::Local}, {"port", P::Local}}, 2, [](Args& a) {
             PingService* probe = InitPingService(a.T(0), a.T(1));
             if (probe) ClosePingService(probe);
             return probe ? ResultOk : ResultInvalidArgument;
         }, true}},
         [] {
             PingService* probe = Measured([&] { return InitPingService("127.0.0.1", std::to_string(gPingPort).c_str()); });
             if (!probe) return Outcome{ResultOutOfMemory, ""};  // the documented null
             int last = -1, average = -1;
             const int code = Measured([&] { return DoTwitchPing(probe, &last, &average, nullptr); });
             const int closed = Measured([&] { return ClosePingService(probe); });
             return Outcome{code ? code : closed, last >= 0 && average >= 0 ? "measured" : "none"};
         },
         nullptr, kMakesNoTransfer},
        {"TwitchPing", Family::Twitch,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed}, false,
         {{"", {{"address", P::Local}, {"port", P::Local}}, 3, [](Args& a) {
             std::string port = a.T(1) && std::string(a.T(1)) == "1" ? PingPort() : (a.T(1) ? a.T(1) : "");
             return TwitchPing(a.T(0), a.T(1) ? port.c_str() : nullptr, a.Record<int>(2));
         }}},
         [] {
             int latency = -1;
             const int code = Measured([&] { return TwitchPing("127.0.0.1", std::to_string(gPingPort).c_str(), &latency); });
             return Outcome{code, latency >= 0 ? "measured" : "none"};
         },
         nullptr, kMakesNoTransfer},
        {"DoTwitchPing", Family::Twitch,
         {ResultOk, ResultFailed}, false,
         {{"", {}, 4, [](Args& a) {
             PingService* probe = InitPingService("127.0.0.1", PingPort().c_str());
             const int code = DoTwitchPing(a.Ptr(0, probe), a.Record<int>(1), a.Record<int>(2), a.Record<double>(3));
             ClosePingService(probe);
             return code;
         }}},
         nullptr,
         "InitPingService", kMakesNoTransfer},
        {"ClosePingService", Family::Twitch,
         {ResultOk, ResultFailed}, false,
         {{"", {}, 1, [](Args& a) {
             PingService* probe = InitPingService("127.0.0.1", PingPort().c_str());
             const int code = ClosePingService(a.Ptr(0, probe));
             if (code != ResultOk || !probe) ClosePingService(probe);
             return code;
         }}},
         nullptr,
         "InitPingService", kMakesNoTransfer},

        // ------------------------------------------------------------ Hitbox
        {"GetHITBOXCheckAccessToken", Family::Hitbox,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultClientUnavailable}, true,
         {{"", {{"token", P::Url}}, 3, [](Args& a) {
             return GetHITBOXCheckAccessToken(a.T(0), a.Buffer(1, 6), a.Record<int>(2));
         }}},
         [] {
             char verdict[8] = "";
             int size = 0;
             return One(Measured([&] { return GetHITBOXCheckAccessToken("hb-token", verdict, &size); }), verdict, size);
         },
         nullptr, ResultClientUnavailable, false, true},
        {"GetHITBOXCheckUserAccess", Family::Hitbox,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultClientUnavailable}, true,
         {{"", {{"userName", P::Url}}, 3, [](Args& a) {
             return GetHITBOXCheckUserAccess(a.T(0), a.Buffer(1, 6), a.Record<int>(2));
         }}},
         [] {
             char verdict[8] = "";
             int size = 0;
             return One(Measured([&] { return GetHITBOXCheckUserAccess("caster", verdict, &size); }), verdict, size);
         },
         nullptr, ResultClientUnavailable},
        {"GetHitBoxAccessTokenByAccount", Family::Hitbox,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable}, true,
         {{"", {{"login", P::Json}, {"password", P::Json}}, 4, [](Args& a) {
             return GetHitBoxAccessTokenByAccount(a.T(0), a.T(1), a.Buffer(2), a.SizeOf(3));
         }, false, true}},
         [] {
             char token[64] = "";
             unsigned size = sizeof token;
             return One(Measured([&] { return GetHitBoxAccessTokenByAccount("caster", "pass", token, &size); }), token, size);
         },
         nullptr, ResultClientUnavailable},
        {"GetHitBoxAccessToken", Family::Hitbox,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable}, true,
         {{"", {{"requestToken", P::Form}}, 3, [](Args& a) {
             return GetHitBoxAccessToken(a.T(0), a.Buffer(1), a.SizeOf(2));
         }, false, true}},
         [] {
             char token[64] = "";
             unsigned size = sizeof token;
             return One(Measured([&] { return GetHitBoxAccessToken("request-token", token, &size); }), token, size);
         },
         nullptr, ResultClientUnavailable, false, true},
        {"GetHitBoxUserName", Family::Hitbox,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable}, true,
         {{"", {{"authToken", P::Url}}, 3, [](Args& a) {
             return GetHitBoxUserName(a.T(0), a.Buffer(1), a.SizeOf(2));
         }, false, true}},
         [] {
             char name[64] = "";
             unsigned size = sizeof name;
             return One(Measured([&] { return GetHitBoxUserName("hb-auth", name, &size); }), name, size);
         },
         nullptr, ResultClientUnavailable},
        {"GetHITBOXIngestServerCount", Family::Hitbox,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultClientUnavailable}, true,
         {{"", {}, 1, [](Args& a) { return GetHITBOXIngestServerCount(a.Record<int>(0)); }}},
         [] {
             int count = -1;
             const int code = Measured([&] { return GetHITBOXIngestServerCount(&count); });
             Texts t;
             t << static_cast<long>(count);
             for (int i = 0; code == 0 && i < count; ++i) {
                 char name[128] = "", url[128] = "";
                 unsigned nameSize = sizeof name, urlSize = sizeof url;
                 t << static_cast<long>(Measured([&] { return GetHITBOXIngestServer(i, name, &nameSize, url, &urlSize); })) << name << url;
             }
             return Outcome{code, t.text};
         },
         nullptr, ResultClientUnavailable},
        {"GetHITBOXIngestServer", Family::Hitbox,
         {ResultOk, ResultInvalidArgument, ResultBufferTooSmall}, false,
         {{"", {}, 4, [](Args& a) {
             return GetHITBOXIngestServer(0, a.Buffer(0), a.SizeOf(1), a.Buffer(2), a.SizeOf(3));
         }, false, true}},
         nullptr,
         "GetHITBOXIngestServerCount", kMakesNoTransfer},
        {"GetHitBoxStreamKey", Family::Hitbox,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable, ResultStreamKeyMissing}, true,
         {{"", {{"authToken", P::Url}, {"channel", P::Url}}, 4, [](Args& a) {
             return GetHitBoxStreamKey(a.T(0), a.T(1), a.Buffer(2), a.SizeOf(3));
         }, false, true}},
         [] {
             char key[64] = "";
             unsigned size = sizeof key;
             return One(Measured([&] { return GetHitBoxStreamKey("hb-auth", "Caster", key, &size); }), key, size);
         },
         nullptr, ResultClientUnavailable},

        // ------------------------------------------------------------ UStream
        {"GetUStreamAccessToken", Family::UStream,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable}, true,
         {{"", {{"userName", P::Form}, {"password", P::Form}}, 4, [](Args& a) {
             return GetUStreamAccessToken(a.T(0), a.T(1), a.Buffer(2), a.SizeOf(3));
         }, false, true}},
         [] {
             char token[64] = "";
             unsigned size = sizeof token;
             return One(Measured([&] { return GetUStreamAccessToken("user", "pass", token, &size); }), token, size);
         },
         nullptr, ResultClientUnavailable, false, true},
        {"GetUStreamChannelCount", Family::UStream,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultClientUnavailable}, true,
         {{"", {{"accessToken", P::Header}}, 2, [](Args& a) {
             return GetUStreamChannelCount(a.T(0), a.Record<int>(1));
         }}},
         [] {
             int count = -1;
             return Outcome{Measured([&] { return GetUStreamChannelCount("us-token", &count); }), std::to_string(count)};
         },
         nullptr, ResultClientUnavailable},
        {"GetUStreamChannelInfo", Family::UStream,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable}, true,
         {{"", {{"accessToken", P::Header}}, 5, [](Args& a) {
             return GetUStreamChannelInfo(a.T(0), 2, a.Buffer(1), a.SizeOf(2), a.Buffer(3), a.SizeOf(4));
         }, false, true}},
         [] {
             char title[64] = "", key[32] = "";
             unsigned titleSize = sizeof title, keySize = sizeof key;
             return Two(Measured([&] { return GetUStreamChannelInfo("us-token", 2, title, &titleSize, key, &keySize); }), title, titleSize,
                        key, keySize);
         },
         nullptr, ResultClientUnavailable},
        {"GetUStreamChannelUrl", Family::UStream,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultClientUnavailable}, true,
         {{"", {{"accessToken", P::Header}, {"channelKey", P::Local}}, 4, [](Args& a) {
             return GetUStreamChannelUrl(a.T(0), a.T(1), a.Buffer(2), a.SizeOf(3));
         }, false, true}},
         [] {
             char url[64] = "";
             unsigned size = sizeof url;
             return One(Measured([&] { return GetUStreamChannelUrl("us-token", "k3", url, &size); }), url, size);
         },
         nullptr, ResultClientUnavailable},
        {"GetUStreamChannelList", Family::UStream,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultOutOfMemory}, true,
         {{"", {{"accessToken", P::Header}}, 3, [](Args& a) {
             UStreamChannelEntry** list = a.Record<UStreamChannelEntry*>(2);
             int* count = a.Record<int>(1);
             const int code = Measured([&] { return GetUStreamChannelList(a.T(0), count, list); });
             if (list) FreeUStreamChannelList(list);
             return code;
         }}},
         [] {
             int count = -1;
             UStreamChannelEntry* list = nullptr;
             const int code = Measured([&] { return GetUStreamChannelList("us-token", &count, &list); });
             Texts t;
             t << static_cast<long>(count);
             for (int i = 0; list && i < count; ++i) t << list[i].title << list[i].key;
             Measured([&] { return FreeUStreamChannelList(&list); });
             return Outcome{code, t.text};
         },
         nullptr, ResultFailed},
        {"FreeUStreamChannelList", Family::UStream,
         {}, false,
         {{"", {}, 1, [](Args& a) {
             UStreamChannelEntry** list = a.Record<UStreamChannelEntry*>(0);
             if (list) *list = nullptr;
             return FreeUStreamChannelList(list) == ResultOk || !list ? ResultOk : ResultFailed;
         }, true}},
         nullptr,
         "GetUStreamChannelList", kMakesNoTransfer},
        {"GetUStreamChannelCountBy3rdParty", Family::UStream,
         {ResultOk, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultClientUnavailable}, true,
         {{"", {{"userName", P::Url}}, 2, [](Args& a) {
             return GetUStreamChannelCountBy3rdParty(a.T(0), a.Record<int>(1));
         }}},
         [] {
             int count = -1;
             return Outcome{Measured([&] { return GetUStreamChannelCountBy3rdParty("user", &count); }), std::to_string(count)};
         },
         nullptr, ResultClientUnavailable},
        {"GetUStreamChannelNameBy3rdParty", Family::UStream,
         {ResultOk, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultClientUnavailable}, true,
         {{"", {{"userName", P::Url}}, 3, [](Args& a) {
             return GetUStreamChannelNameBy3rdParty(a.T(0), 1, a.Buffer(1), a.SizeOf(2));
         }, false, true}},
         [] {
             char name[64] = "";
             unsigned size = sizeof name;
             return One(Measured([&] { return GetUStreamChannelNameBy3rdParty("user", 2, name, &size); }), name, size);
         },
         nullptr, ResultClientUnavailable, false, true},
        {"GetUStreamUrlStreamBy3rdParty", Family::UStream,
         {ResultOk, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultClientUnavailable, ResultOutOfMemory}, true,
         {{"", {{"userName", P::Gateway}, {"password", P::Local}, {"channelUrlName", P::Gateway}}, 7,
         [](Args& a) {
             return GetUStreamUrlStreamBy3rdParty(a.T(0), a.T(1), a.T(2), a.Buffer(3), a.SizeOf<int>(4), a.Buffer(5),
                                                  a.SizeOf<int>(6));
         }, false, true}},
         [] {
             char rtmp[64] = "", token[64] = "";
             int rtmpSize = sizeof rtmp, tokenSize = sizeof token;
             const int code =
                 Measured([&] { return GetUStreamUrlStreamBy3rdParty("user", "pass", "third-show", rtmp, &rtmpSize, token, &tokenSize); });
             return Two(code, rtmp, static_cast<unsigned>(rtmpSize), token, static_cast<unsigned>(tokenSize));
         },
         nullptr, ResultClientUnavailable},
        {"GetUStreamUrlStream", Family::UStream,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall}, true,
         {{"", {{"accessToken", P::Header}, {"channelTitle", P::Local}, {"streamNameSuffix", P::Local}}, 7,
         [](Args& a) {
             return GetUStreamUrlStream(a.T(0), a.T(1), a.T(2), a.Buffer(3), a.SizeOf(4), a.Buffer(5), a.SizeOf(6));
         }, false, true}},
         [] {
             char url[128] = "", name[64] = "";
             unsigned urlSize = sizeof url, nameSize = sizeof name;
             return Two(Measured([&] { return GetUStreamUrlStream("us-token", "Third", "_1", url, &urlSize, name, &nameSize); }), url,
                        urlSize, name, nameSize);
         },
         nullptr, ResultFailed},

        // ------------------------------------------------------------ NicoNico
        {"GetNicoNicoStreamURLandURL", Family::NicoNico,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultLoginTicketMissing, ResultClientUnavailable}, true,
         {{"", {{"mail", P::Form}, {"password", P::Form}}, 7, [](Args& a) {
             return GetNicoNicoStreamURLandURL(a.T(0), a.T(1), a.Buffer(2), a.SizeOf(3), a.Buffer(4), a.SizeOf(5),
                                               a.Record<int>(6));
         }, false, true}},
         [] {
             char url[64] = "", stream[16] = "";
             unsigned urlSize = sizeof url, streamSize = sizeof stream;
             int bitrate = 0;
             const int code = Measured([&] { return GetNicoNicoStreamURLandURL("mail", "pass", url, &urlSize, stream, &streamSize, &bitrate); });
             Texts t;
             t << url << static_cast<long>(urlSize) << stream << static_cast<long>(streamSize)
               << static_cast<long>(bitrate);
             return Outcome{code, t.text};
         },
         nullptr, ResultClientUnavailable, false, true},

        // ------------------------------------------------------------ Youtube
        {"SendYoutubeOauth2Request", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultClientUnavailable}, true,
         {{"", {{"clientId", P::Form}}, 2, [](Args& a) {
             return SendYoutubeOauth2Request(a.T(0), a.Record<YoutubeDeviceCode>(1));
         }}},
         [] {
             YoutubeDeviceCode device{};
             const int code = Measured([&] { return SendYoutubeOauth2Request("google-client", &device); });
             return Outcome{code, Bytes(&device, sizeof device)};
         },
         nullptr, ResultClientUnavailable},
        {"SendYoutubeUploadOauth2Request", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultClientUnavailable}, true,
         {{"", {{"clientId", P::Form}}, 2, [](Args& a) {
             return SendYoutubeUploadOauth2Request(a.T(0), a.Record<YoutubeDeviceCode>(1));
         }}},
         [] {
             YoutubeDeviceCode device{};
             const int code = Measured([&] { return SendYoutubeUploadOauth2Request("google-client", &device); });
             return Outcome{code, Bytes(&device, sizeof device)};
         },
         nullptr, ResultClientUnavailable},
        {"GetYoutubeAccessToken", Family::Youtube,
         {ResultSlowDown, ResultPending, ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultBufferTooSmall, ResultRateLimited, ResultClientUnavailable}, true,
         {{"",
         {{"code", P::Form}, {"clientId", P::Form, 256}, {"clientSecret", P::Form, 256}}, 7, [](Args& a) {
             YoutubeOauth2Client* client = Client(a, 1);
             if (client) a.Fill(client->clientId, sizeof client->clientId, 1), a.Fill(client->clientSecret, 256, 2);
             return GetYoutubeAccessToken(client, a.T(0), a.Buffer(2), a.SizeOf(3), a.Record<int>(4), a.Buffer(5), a.SizeOf(6));
         }, false, true}},
         [] {
             const YoutubeOauth2Client client = Client();
             char access[64] = "", refresh[64] = "";
             unsigned accessSize = sizeof access, refreshSize = sizeof refresh;
             int expiresIn = 0;
             const int code = Measured([&] { return GetYoutubeAccessToken(&client, "dc-1", access, &accessSize, &expiresIn, refresh,
                                                    &refreshSize); });
             Texts t;
             t << access << static_cast<long>(accessSize) << refresh << static_cast<long>(refreshSize)
               << static_cast<long>(expiresIn);
             return Outcome{code, t.text};
         },
         nullptr, ResultClientUnavailable, false, true},
        {"RefreshYoutubeAccessToken", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultRateLimited, ResultClientUnavailable}, true,
         {{"",
         {{"refreshToken", P::Form}, {"clientId", P::Form, 256}, {"clientSecret", P::Form, 256}}, 5, [](Args& a) {
             YoutubeOauth2Client* client = Client(a, 1);
             if (client) a.Fill(client->clientId, sizeof client->clientId, 1), a.Fill(client->clientSecret, 256, 2);
             return RefreshYoutubeAccessToken(client, a.T(0), a.Buffer(2), a.SizeOf(3), a.Record<int>(4));
         }, false, true}},
         [] {
             const YoutubeOauth2Client client = Client();
             char access[64] = "";
             unsigned accessSize = sizeof access;
             int expiresIn = 0;
             const int code = Measured([&] { return RefreshYoutubeAccessToken(&client, "1//refresh", access, &accessSize, &expiresIn); });
             Texts t;
             t << access << static_cast<long>(accessSize) << static_cast<long>(expiresIn);
             return Outcome{code, t.text};
         },
         nullptr, ResultClientUnavailable},
        {"CheckYoutubeAccessTokenValid", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultRateLimited, ResultClientUnavailable}, true,
         {{"", {{"accessToken", P::Header}}, 3, [](Args& a) {
             return CheckYoutubeAccessTokenValid(Client(a, 1), a.T(0), a.Record<int>(2));
         }}},
         [] {
             const YoutubeOauth2Client client = Client();
             int valid = -1;
             return Outcome{Measured([&] { return CheckYoutubeAccessTokenValid(&client, "ya29.token", &valid); }), std::to_string(valid)};
         },
         nullptr, ResultClientUnavailable},
        {"RevokeYoutubeToken", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultRateLimited, ResultClientUnavailable}, true,
         {{"", {{"token", P::Form}}, 1, [](Args& a) { return RevokeYoutubeToken(a.T(0)); }}},
         [] {
             SpeakCurrentApi();
             return Outcome{Measured([&] { return RevokeYoutubeToken("ya29.token"); }), ""};
         },
         nullptr, ResultClientUnavailable, false, false, nullptr, true},
        {"GetYoutubeUserInfo", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultForbidden, ResultClientUnavailable}, true,
         {{"", {{"accessToken", P::Header}}, 5, [](Args& a) {
             return GetYoutubeUserInfo(a.T(0), a.Buffer(1), a.SizeOf(2), a.Buffer(3), a.SizeOf(4));
         }, false, true}},
         [] {
             char name[64] = "", email[64] = "";
             unsigned nameSize = sizeof name, emailSize = sizeof email;
             return Two(Measured([&] { return GetYoutubeUserInfo("ya29.token", name, &nameSize, email, &emailSize); }), name, nameSize,
                        email, emailSize);
         },
         nullptr, ResultClientUnavailable, false, true},
        {"GetYoutubeUserName", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultForbidden, ResultClientUnavailable}, true,
         {{"", {{"accessToken", P::Header}}, 3, [](Args& a) {
             return GetYoutubeUserName(a.T(0), a.Buffer(1), a.SizeOf(2));
         }, false, true}},
         [] {
             char name[64] = "";
             unsigned size = sizeof name;
             return One(Measured([&] { return GetYoutubeUserName("ya29.token", name, &size); }), name, size);
         },
         nullptr, ResultClientUnavailable},
        {"GetYoutubeBroadcastList", Family::Youtube,
         {}, false,
         {{"", {{"accessToken", P::Header}}, 3, [](Args& a) {
             YoutubeOauth2Client* client = Client(a, 1);
             int* count = a.Record<int>(2);
             YoutubeBroadcastList* list = Measured([&] { return GetYoutubeBroadcastList(client, a.T(0), count); });
             FreeYoutubeBroadcastList(list);
             return list ? ResultOk : ResultInvalidArgument;
         }, true}},
         [] {
             const YoutubeOauth2Client client = Client();
             int count = -1;
             YoutubeBroadcastList* list = Measured([&] { return GetYoutubeBroadcastList(&client, "ya29.token", &count); });
             Texts t;
             t << static_cast<long>(count);
             for (int i = 0; list && i < list->count; ++i) {
                 YoutubeBroadcastInfo info{};
                 t << static_cast<long>(Measured([&] { return GetYoutubeBroadcastInfo(list, static_cast<unsigned>(i), &info); }))
                   << Broadcast(info);
             }
             Measured([&] { return FreeYoutubeBroadcastList(list); });
             // The list export gives null for every failure.
             return Outcome{list ? ResultOk : ResultOutOfMemory, t.text};
         },
         nullptr, kNullAnswer},
        {"GetYoutubeBroadcastInfo", Family::Youtube,
         {ResultOk, ResultInvalidArgument, ResultTransportFailed}, true,
         {{"", {}, 2, [](Args& a) {
             int count = 0;
             YoutubeOauth2Client client{};
             YoutubeBroadcastList* list = GetYoutubeBroadcastList(&client, "ya29.token", &count);
             const int code = GetYoutubeBroadcastInfo(a.Ptr(0, list), 1, a.Record<YoutubeBroadcastInfo>(1));
             FreeYoutubeBroadcastList(list);
             return code;
         }, false, false, true}},
         nullptr,
         "GetYoutubeBroadcastList", kMakesNoTransfer},
        {"FreeYoutubeBroadcastList", Family::Youtube,
         {ResultOk, ResultInvalidArgument}, false,
         {{"", {}, 1, [](Args& a) {
             int count = 0;
             YoutubeOauth2Client client{};
             YoutubeBroadcastList* list = GetYoutubeBroadcastList(&client, "ya29.token", &count);
             const int code = FreeYoutubeBroadcastList(a.Ptr(0, list));
             if (!a.Ptr(0, list)) FreeYoutubeBroadcastList(list);
             return code;
         }, false, false, true}},
         nullptr,
         "GetYoutubeBroadcastList", kMakesNoTransfer},
        {"SetYoutubeBroadcastInfo", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultOutOfMemory, ResultStartTimeRejected, ResultEndTimeRejected, ResultValueRejected, ResultEmbedSettingRejected, ResultRateLimited, ResultStreamingNotEnabled, ResultValueMissing}, true,
         {{"",
         {{"accessToken", P::Header}, {"id", P::Json, 256}, {"title", P::Json, 256}, {"description", P::Json, 10240},
          {"privacyStatus", P::Json, 12}},
         3, [](Args& a) {
             YoutubeBroadcastInfo* info = a.Record<YoutubeBroadcastInfo>(2);
             if (info) {
                 a.Fill(info->id, sizeof info->id, 1), a.Fill(info->title, sizeof info->title, 2);
                 a.Fill(info->description, sizeof info->description, 3);
                 a.Fill(info->privacyStatus, sizeof info->privacyStatus, 4);
             }
             return SetYoutubeBroadcastInfo(Client(a, 1), a.T(0), info);
         }}},
         [] {
             const YoutubeOauth2Client client = Client();
             YoutubeBroadcastInfo info{};
             std::strcpy(info.id, "b1");
             std::strcpy(info.title, "Title");
             std::strcpy(info.description, "Description");
             std::strcpy(info.privacyStatus, "public");
             info.enableEmbed = 1;
             return Outcome{Measured([&] { return SetYoutubeBroadcastInfo(&client, "ya29.token", &info); }), ""};
         },
         nullptr, ResultClientUnavailable},
        {"GetYoutubeStreamInfo", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"", {{"accessToken", P::Header}, {"streamId", P::Url}}, 4, [](Args& a) {
             return GetYoutubeStreamInfo(Client(a, 2), a.T(0), a.T(1), a.Record<YoutubeStreamInfo>(3));
         }}},
         [] {
             const YoutubeOauth2Client client = Client();
             YoutubeStreamInfo stream{};
             std::strcpy(stream.format, "old");
             const int code = Measured([&] { return GetYoutubeStreamInfo(&client, "ya29.token", "s1", &stream); });
             return Outcome{code, Stream(stream)};
         },
         nullptr, ResultClientUnavailable},
        {"GetYoutubeStreamHealth", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultOutOfMemory, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"", {{"accessToken", P::Header}, {"streamId", P::Url}}, 4, [](Args& a) {
             // A call of today's API only: the harnesses' cases run it in the current face,
             // the mode restored after (the report taken around the export's own call).
             char mode[32] = "";
             unsigned size = sizeof mode;
             GetVendrelSetting("ServiceApi", mode, &size);
             SetVendrelSetting("ServiceApi", "current");
             const int code = Measured([&] {
                 return GetYoutubeStreamHealth(Client(a, 2), a.T(0), a.T(1), a.Record<YoutubeStreamHealth>(3));
             });
             SetVendrelSetting("ServiceApi", mode);
             return code;
         }}},
         [] {
             SpeakCurrentApi();
             const YoutubeOauth2Client client = Client();
             YoutubeStreamHealth health{};
             const int code = Measured([&] { return GetYoutubeStreamHealth(&client, "ya29.token", "s1", &health); });
             Texts t;
             t << health.streamStatus << health.healthStatus << health.issues;
             return Outcome{code, t.text};
         },
         nullptr, ResultClientUnavailable},
        {"SetYoutubeStreamInfo", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"", {{"accessToken", P::Header}, {"streamId", P::Json}, {"format", P::Json}}, 4,
         [](Args& a) { return SetYoutubeStreamInfo(Client(a, 3), a.T(0), a.T(1), a.T(2)); }}},
         [] {
             const YoutubeOauth2Client client = Client();
             return Outcome{Measured([&] { return SetYoutubeStreamInfo(&client, "ya29.token", "s1", "720p"); }), ""};
         },
         nullptr, ResultClientUnavailable},
        {"GetDefaultStreamEX", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultStartTimeRejected, ResultEndTimeRejected, ResultValueRejected, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"", {{"accessToken", P::Header}}, 4, [](Args& a) {
             return GetDefaultStreamEX(Client(a, 1), a.T(0), a.Record<YoutubeBroadcastInfo>(2), a.Record<YoutubeStreamInfo>(3));
         }}},
         [] {
             const YoutubeOauth2Client client = Client();
             YoutubeBroadcastInfo info{};
             YoutubeStreamInfo stream{};
             const int code = Measured([&] { return GetDefaultStreamEX(&client, "ya29.token", &info, &stream); });
             return Outcome{code, Broadcast(info) + Stream(stream)};
         },
         nullptr, ResultClientUnavailable},
        {"CreateStreamNow", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultOutOfMemory, ResultStartTimeRejected, ResultEndTimeRejected, ResultValueRejected, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"",
         {{"accessToken", P::Header}, {"title", P::Json, 256}, {"description", P::Json, 10240}, {"format", P::Json, 10},
          {"videoTitle", P::Json, 256}, {"tags", P::Tags, 256}, {"categoryId", P::Json, 10}},
         6, [](Args& a) {
             YoutubeBroadcastInfo* info = a.Record<YoutubeBroadcastInfo>(2);
             YoutubeStreamInfo* stream = a.Record<YoutubeStreamInfo>(3);
             YoutubeVideoInfo* video = a.Record<YoutubeVideoInfo>(4);
             if (info) a.Fill(info->title, 256, 1), a.Fill(info->description, 10240, 2), std::strcpy(info->privacyStatus, "public");
             if (stream) a.Fill(stream->format, 10, 3);
             if (video) a.Fill(video->title, 256, 4), a.Fill(video->tags, 256, 5), a.Fill(video->categoryId, 10, 6);
             return CreateStreamNow(Client(a, 1), a.T(0), info, stream, video, a.Buffer(5, 1024));
         }}},
         [] {
             const YoutubeOauth2Client client = Client();
             YoutubeBroadcastInfo info{};
             std::strcpy(info.title, "Now");
             std::strcpy(info.privacyStatus, "public");
             YoutubeStreamInfo stream{};
             std::strcpy(stream.format, "720p");
             const YoutubeVideoInfo video = Video();
             char channel[1024] = "";
             const int code = Measured([&] { return CreateStreamNow(&client, "ya29.token", &info, &stream, &video, channel); });
             return Outcome{code, Broadcast(info) + Stream(stream) + channel};
         },
         nullptr, ResultClientUnavailable},
        {"SetYoutubeLiveStatus", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"", {{"accessToken", P::Header}, {"broadcastId", P::Url}}, 3, [](Args& a) {
             return SetYoutubeLiveStatus(Client(a, 2), a.T(0), a.T(1), 1);
         }}},
         [] {
             const YoutubeOauth2Client client = Client();
             return Outcome{Measured([&] { return SetYoutubeLiveStatus(&client, "ya29.token", "b1", 1); }), ""};
         },
         nullptr, ResultClientUnavailable},
        {"GetYoutubeBroadcastEventStatus", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"", {{"accessToken", P::Header}, {"broadcastId", P::Url}, {"streamId", P::Url}}, 6,
         [](Args& a) {
             return GetYoutubeBroadcastEventStatus(Client(a, 3), a.T(0), a.T(1), a.T(2), a.Record<int>(4), a.Record<int>(5));
         }}},
         [] {
             const YoutubeOauth2Client client = Client();
             int broadcast = -100, stream = -100;
             const int code = Measured([&] { return GetYoutubeBroadcastEventStatus(&client, "ya29.token", "b1", "s1", &broadcast, &stream); });
             Texts t;
             t << static_cast<long>(broadcast) << static_cast<long>(stream);
             return Outcome{code, t.text};
         },
         nullptr, ResultClientUnavailable},
        {"DeleteYoutubeBroadcastEvent", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"", {{"accessToken", P::Header}, {"broadcastId", P::Url}, {"streamId", P::Url}}, 4,
         [](Args& a) { return DeleteYoutubeBroadcastEvent(Client(a, 3), a.T(0), a.T(1), a.T(2)); }}},
         [] {
             const YoutubeOauth2Client client = Client();
             return Outcome{Measured([&] { return DeleteYoutubeBroadcastEvent(&client, "ya29.token", "b1", "s1"); }), ""};
         },
         nullptr, ResultClientUnavailable},
        {"StartYoutubeStreaming", Family::Youtube,
         {}, false,
         {{"", {}, 0, [](Args&) { return StartYoutubeStreaming() == ResultOk ? ResultOk : ResultFailed; }, true}},
         nullptr,
         nullptr, kMakesNoTransfer},
        {"GetYoutubeBroadcastVideoInfo", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"", {{"accessToken", P::Header}, {"videoId", P::Url}}, 4, [](Args& a) {
             return GetYoutubeBroadcastVideoInfo(Client(a, 2), a.T(0), a.T(1), a.Record<YoutubeVideoInfo>(3));
         }}},
         [] {
             const YoutubeOauth2Client client = Client();
             YoutubeVideoInfo video{};
             const int code = Measured([&] { return GetYoutubeBroadcastVideoInfo(&client, "ya29.token", "v1", &video); });
             return Outcome{code, Bytes(&video, sizeof video)};
         },
         nullptr, ResultClientUnavailable},
        {"SetYoutubeBroadcastVideoInfo", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultOutOfMemory, ResultRateLimited, ResultStreamingNotEnabled, ResultValueMissing}, true,
         {{"",
         {{"accessToken", P::Header}, {"videoId", P::Json}, {"title", P::Json, 256}, {"tags", P::Tags, 256},
          {"categoryId", P::Json, 10}},
         4, [](Args& a) {
             YoutubeVideoInfo* video = a.Record<YoutubeVideoInfo>(3);
             if (video) a.Fill(video->title, 256, 2), a.Fill(video->tags, 256, 3), a.Fill(video->categoryId, 10, 4);
             return SetYoutubeBroadcastVideoInfo(Client(a, 2), a.T(0), a.T(1), video);
         }}},
         [] {
             const YoutubeOauth2Client client = Client();
             const YoutubeVideoInfo video = Video();
             return Outcome{Measured([&] { return SetYoutubeBroadcastVideoInfo(&client, "ya29.token", "v1", &video); }), ""};
         },
         nullptr, ResultClientUnavailable},
        {"GetYoutubeCategoryList", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"", {{"accessToken", P::Header}, {"regionCode", P::Url}, {"hl", P::Url}}, 6, [](Args& a) {
             YoutubeCategory* categories = new YoutubeCategory[3]();  // room for the answer's three
             const int code = GetYoutubeCategoryList(Client(a, 3), a.T(0), a.T(1), a.T(2), a.Ptr(4, categories),
                                                     a.Record<int>(5));
             delete[] categories;
             return code;
         }}},
         [] {
             const YoutubeOauth2Client client = Client();
             YoutubeCategory categories[64] = {};
             int count = -1;
             const int code = Measured([&] { return GetYoutubeCategoryList(&client, "ya29.token", "US", "en", categories, &count); });
             return Outcome{code, std::to_string(count) + Bytes(categories, sizeof categories)};
         },
         nullptr, ResultClientUnavailable},
        {"GetYoutubeCategoryListEx", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultBufferTooSmall, ResultForbidden, ResultClientUnavailable, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"", {{"accessToken", P::Header}, {"regionCode", P::Url}, {"hl", P::Url}}, 6, [](Args& a) {
             const int capacity = static_cast<int>(std::min(a.capacity(), 2u));
             YoutubeCategory* categories = new YoutubeCategory[capacity]();
             const int code = GetYoutubeCategoryListEx(Client(a, 3), a.T(0), a.T(1), a.T(2), a.Ptr(4, categories), capacity,
                                                       a.Record<int>(5));
             delete[] categories;
             return code;
         }, false, true}},
         [] {
             const YoutubeOauth2Client client = Client();
             YoutubeCategory categories[4] = {};
             int count = -1;
             const int code = Measured([&] { return GetYoutubeCategoryListEx(&client, "ya29.token", "US", "en", categories, 4, &count); });
             return Outcome{code, std::to_string(count) + Bytes(categories, sizeof categories)};
         },
         nullptr, ResultClientUnavailable},
        {"CreateYoutubeBroadcastEvent", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultOutOfMemory, ResultStartTimeRejected, ResultEndTimeRejected, ResultValueRejected, ResultEmbedSettingRejected, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"",
         {{"accessToken", P::Header}, {"title", P::Json, 256}, {"description", P::Json, 10240}, {"privacyStatus", P::Json, 10},
          {"format", P::Json, 10}, {"videoTitle", P::Json, 256}, {"tags", P::Tags, 256}, {"categoryId", P::Json, 10}},
         5, [](Args& a) {
             YoutubeBroadcastInfo* info = a.Record<YoutubeBroadcastInfo>(2);
             YoutubeStreamInfo* stream = a.Record<YoutubeStreamInfo>(3);
             YoutubeVideoInfo* video = a.Record<YoutubeVideoInfo>(4);
             // The privacy status goes through the event record's 10-byte field on its way.
             if (info) a.Fill(info->title, 256, 1), a.Fill(info->description, 10240, 2), a.Fill(info->privacyStatus, 12, 3);
             if (stream) a.Fill(stream->format, 10, 4);
             if (video) a.Fill(video->title, 256, 5), a.Fill(video->tags, 256, 6), a.Fill(video->categoryId, 10, 7);
             return CreateYoutubeBroadcastEvent(Client(a, 1), a.T(0), info, stream, video, 1);
         }}},
         [] {
             const YoutubeOauth2Client client = Client();
             YoutubeBroadcastInfo info{};
             std::strcpy(info.title, "Event");
             std::strcpy(info.privacyStatus, "public");
             YoutubeStreamInfo stream{};
             std::strcpy(stream.format, "720p");
             const YoutubeVideoInfo video = Video();
             const int code = Measured([&] { return CreateYoutubeBroadcastEvent(&client, "ya29.token", &info, &stream, &video, 1); });
             return Outcome{code, Broadcast(info) + Stream(stream)};
         },
         nullptr, ResultClientUnavailable},
        {"CreateYoutubeBroadcastEventEx", Family::Youtube,
         {ResultOk, ResultFailed, ResultInvalidArgument, ResultTransportFailed, ResultValueMissing, ResultUnauthorized, ResultForbidden, ResultClientUnavailable, ResultOutOfMemory, ResultStartTimeRejected, ResultEndTimeRejected, ResultValueRejected, ResultEmbedSettingRejected, ResultRateLimited, ResultStreamingNotEnabled}, true,
         {{"",
         {{"accessToken", P::Header}, {"title", P::Json, 256}, {"description", P::Json, 10240}, {"privacyStatus", P::Json, 10},
          {"scheduledStartTime", P::Json, 128}, {"scheduledEndTime", P::Json, 128}, {"format", P::Json, 10},
          {"videoTitle", P::Json, 256}, {"tags", P::Tags, 256}, {"categoryId", P::Json, 10}},
         5, [](Args& a) {
             YoutubeBroadcastEvent* event = a.Record<YoutubeBroadcastEvent>(2);
             YoutubeStreamInfo* stream = a.Record<YoutubeStreamInfo>(3);
             YoutubeVideoInfo* video = a.Record<YoutubeVideoInfo>(4);
             if (event) {
                 a.Fill(event->title, 256, 1), a.Fill(event->description, 10240, 2), a.Fill(event->privacyStatus, 10, 3);
                 a.Fill(event->scheduledStartTime, 128, 4), a.Fill(event->scheduledEndTime, 128, 5);
             }
             if (stream) a.Fill(stream->format, 10, 6);
             if (video) a.Fill(video->title, 256, 7), a.Fill(video->tags, 256, 8), a.Fill(video->categoryId, 10, 9);
             return CreateYoutubeBroadcastEventEx(Client(a, 1), a.T(0), event, stream, video);
         }}},
         [] {
             const YoutubeOauth2Client client = Client();
             YoutubeBroadcastEvent event{};
             std::strcpy(event.title, "Event");
             std::strcpy(event.privacyStatus, "public");
             std::strcpy(event.scheduledStartTime, "2030-01-01T10:00:00.000Z");
             std::strcpy(event.scheduledEndTime, "2030-01-01T12:00:00.000Z");
             YoutubeStreamInfo stream{};
             std::strcpy(stream.format, "720p");
             const YoutubeVideoInfo video = Video();
             const int code = Measured([&] { return CreateYoutubeBroadcastEventEx(&client, "ya29.token", &event, &stream, &video); });
             return Outcome{code, Bytes(event.id, sizeof event.id) + Bytes(event.boundStreamId, sizeof event.boundStreamId) +
                                      Stream(stream)};
         },
         nullptr, ResultClientUnavailable},

        // ------------------------------------------------------------ Cdn
        {"GetCdnSupportVideoFormat", Family::Cdn,
         {ResultOk, ResultInvalidArgument}, false,
         {{"", {}, 1, [](Args& a) { return GetCdnSupportVideoFormat(1, a.Record<int>(0)); }}},
         nullptr,
         nullptr, kMakesNoTransfer},
        {"GetCdnRecommendationList", Family::Cdn,
         {ResultOk, ResultInvalidArgument}, false,
         {{"", {}, 2, [](Args& a) {
             CdnRecommendationList** list = a.Record<CdnRecommendationList*>(0);
             const int code = GetCdnRecommendationList(1, 1, list, a.Record<int>(1));
             if (list) FreeCdnRecommendationList(*list);
             return code;
         }}},
         [] {
             CdnRecommendationList* list = nullptr;
             int count = -1;
             const int code = Measured([&] { return GetCdnRecommendationList(1, 1, &list, &count); });
             Texts t;
             t << static_cast<long>(count);
             for (int i = 0; list && i < count; ++i) {
                 CdnRecommendationItem item{};
                 t << static_cast<long>(Measured([&] { return GetCdnRecommendation(list, static_cast<unsigned>(i), &item); })) << item.name
                   << static_cast<long>(item.value);
             }
             Measured([&] { return FreeCdnRecommendationList(list); });
             return Outcome{code, t.text};
         },
         nullptr, kMakesNoTransfer, false, true},
        {"GetCdnRecommendation", Family::Cdn,
         {ResultOk, ResultInvalidArgument, ResultTransportFailed}, true,
         {{"", {}, 2, [](Args& a) {
             CdnRecommendationList* list = nullptr;
             int count = 0;
             GetCdnRecommendationList(1, 1, &list, &count);
             const int code = GetCdnRecommendation(a.Ptr(0, list), 0, a.Record<CdnRecommendationItem>(1));
             FreeCdnRecommendationList(list);
             return code;
         }}},
         nullptr,
         "GetCdnRecommendationList", kMakesNoTransfer},
        {"FreeCdnRecommendationList", Family::Cdn,
         {}, false,
         {{"", {}, 1, [](Args& a) {
             CdnRecommendationList* list = nullptr;
             int count = 0;
             GetCdnRecommendationList(1, 1, &list, &count);
             const int code = FreeCdnRecommendationList(a.Ptr(0, list));
             if (!a.Ptr(0, list)) FreeCdnRecommendationList(list);
             return code;
         }, true}},
         nullptr,
         "GetCdnRecommendationList", kMakesNoTransfer},
    };
    return table;
}

const char* FamilyName(Family family) {
    switch (family) {
        case Family::Library: return "library";
        case Family::Twitch: return "twitch";
        case Family::Hitbox: return "hitbox";
        case Family::UStream: return "ustream";
        case Family::NicoNico: return "niconico";
        case Family::Youtube: return "youtube";
        case Family::Cdn: return "cdn";
    }
    return "?";
}

std::vector<std::string> DefaultTexts(const Shape& shape) {
    std::vector<std::string> d;
    for (const auto& t : shape.texts) {
        const std::string name = t.name;
        if (name == "address") d.push_back("127.0.0.1");
        else if (name == "port") d.push_back("1");
        else if (name == "channelKey") d.push_back("k3");
        else if (name == "channelTitle") d.push_back("Third");
        else if (name == "privacyStatus") d.push_back("public");
        else if (name == "format") d.push_back("720p");
        else if (name == "categoryId") d.push_back("20");
        else if (name == "scheduledStartTime") d.push_back("2030-01-01T10:00:00.000Z");
        else if (name == "scheduledEndTime") d.push_back("2030-01-01T12:00:00.000Z");
        else if (name == "settingName") d.push_back("HitboxAppToken");
        else if (name == "credential") d.push_back("0123456789abcdef0123456789abcdef01234567");
        else d.push_back(name + "-1");
    }
    return d;
}

const ExportRow* FindExport(std::string_view name) {
    for (const ExportRow& row : ExportTable()) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

bool IsDocumentedResult(std::string_view exportName, int result) {
    const ExportRow* row = FindExport(exportName);
    if (!row || row->codes.empty()) return false;
    if (std::find(row->codes.begin(), row->codes.end(), result) != row->codes.end()) return true;
    return row->common &&
           (result == ResultOutOfMemory || result == ResultInvalidArgument || result == ResultTransportFailed);
}

std::vector<std::string> HeaderExports(const std::string& headerText) {
    // The calling-convention macro stands before every export's name and nowhere else but
    // in its own definition, which no "(" follows on the same line.
    static const std::regex kExport(R"(VENDREL_CALL\s+([A-Za-z_][A-Za-z0-9_]*)\s*\()");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(headerText.begin(), headerText.end(), kExport); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

std::vector<std::string> ExportsWithoutRow(const std::string& headerText) {
    std::vector<std::string> missing;
    for (const std::string& name : HeaderExports(headerText)) {
        if (!FindExport(name)) missing.push_back(name);
    }
    return missing;
}

}  // namespace vendrel::test
