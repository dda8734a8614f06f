// The call report as the service exports leave it: for every family a failed transfer, a
// refusing status and an answer that names its reason; the steps of the chains and what a
// failed creation left behind; no secret of a call anywhere in its report, however the
// service echoes the request; and each thread's own call.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/text.hpp"
#include "core/sha1.hpp"
#include "support/export_table.hpp"
#include "support/service_test.hpp"
#include "support/success_answers.hpp"
#include "vendrel.h"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

VendrelCallReport Read() {
    VendrelCallReport r;
    EXPECT_EQ(GetVendrelLastCallReport(&r), ResultOk);
    return r;
}

// Every text of the report, for searching.
std::string AllTexts(const VendrelCallReport& r) {
    return std::string(r.exportName) + "|" + r.step + "|" + r.method + "|" + r.host + "|" +
           r.transportText + "|" + r.transportDetail + "|" + r.serviceReason + "|" +
           r.serviceMessage + "|" + r.leftBehind;
}

const char kHttpsHosts[][24] = {"GoogleAccountsHost", "GoogleApisHost", "GoogleOAuthHost", "TwitchApiHost",
                                "TwitchIdHost",       "TwitchIngestHost", "HitboxApiHost", "UStreamWebHost",
                                "UStreamApiHost"};
const char kPlainHosts[][24] = {"TwitchWebHost", "UStreamGatewayHost"};

// Every HTTPS service on `server`, every plain HTTP one (the UStream user API, the gateway,
// the legacy Twitch page, NicoNico Live) on `plain`; the NicoNico login on `server`.
class ReportOfServices : public OriginalServiceTest {
protected:
    void SetUp() override {
        OriginalServiceTest::SetUp();
        for (const char* host : kHttpsHosts) PointAt(host, server);
        for (const char* host : kPlainHosts) PointAt(host, plain);
        // The UStream user API is asked over plain HTTP, its protected resources over HTTPS.
        ASSERT_EQ(SetVendrelSetting("NicoSecureHost", "localhost"), 0);
        ASSERT_EQ(SetVendrelSetting("NicoSecurePort", std::to_string(server.port()).c_str()), 0);
        ASSERT_EQ(SetVendrelSetting("NicoLiveHost", "localhost"), 0);
        ASSERT_EQ(SetVendrelSetting("NicoLivePort", std::to_string(plain.port()).c_str()), 0);
        Fill(client.clientId, "client-id");
        Fill(client.clientSecret, "client-secret");
        // Today's Helix calls send nothing without a client ID.
        ASSERT_EQ(SetTwitchClientId("client-id"), 0);
    }
    void TearDown() override {
        SetTwitchClientId("");
        OriginalServiceTest::TearDown();
    }

    template <std::size_t N>
    static void Fill(char (&field)[N], const std::string& text) {
        std::snprintf(field, N, "%s", text.c_str());
    }

    // Both servers decide every answer with this handler.
    void Answer(const FakeServer::Handler& handler) {
        server.SetHandler(handler);
        plain.SetHandler(handler);
    }

    FakeServer plain{FakeServer::Tls::None};
    YoutubeOauth2Client client{};
};

// Output room the calls below write into; what lands there is not looked at.
struct Out {
    char a[4096], b[4096], c[4096];
    unsigned ua = sizeof a, ub = sizeof b, uc = sizeof c;
    int ia = sizeof a, ib = sizeof b;
    int n = 0, m = 0;
    UStreamChannelEntry* channels = nullptr;  // freed once the report is read
    YoutubeBroadcastList* broadcasts = nullptr;
};

// ------------------------------------------------------------------ one failure of each kind

enum class Kind { Transport, Answered };

struct FailureCase {
    const char* label;
    Kind kind;
    const char* closedSetting;  // Transport: the setting pointed at a port nothing listens on
    int status;                 // Answered: the status both servers give
    std::string body;           // Answered: the body they give
    const char* exportName;
    const char* step;
    const char* method;
    const char* reason;
    const char* message;
    int result;
    std::function<int(Out&, const YoutubeOauth2Client&)> call;
    FakeServer::Handler handler = {};  // Answered: decides the answers instead of status and body
    const char* onPlain = nullptr;     // a host setting asked over plain HTTP in this case
};

const char kGoogleApiError[] =
    R"({"error":{"errors":[{"domain":"youtube.liveBroadcast","reason":"invalidTransition",)"
    R"("message":"Invalid transition"}],"code":403,"message":"Invalid transition"}})";
const char kNicoLoginRefused[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nicovideo_user_response status=\"fail\">\n"
    "<error>\n<code>1</code>\n<description>Mailaddress or password are incorrect.</description>\n"
    "</error>\n</nicovideo_user_response>\n";

int LiveStatus(Out&, const YoutubeOauth2Client& c) {
    return SetYoutubeLiveStatus(&c, "a-token-1", "bc-1", 2);
}
int Refresh(Out& o, const YoutubeOauth2Client& c) {
    return RefreshYoutubeAccessToken(&c, "a-refresh-token", o.a, &o.ua, &o.n);
}
int YoutubeName(Out& o, const YoutubeOauth2Client&) { return GetYoutubeUserName("a-token-1", o.a, &o.ua); }
int TwitchChannel(Out& o, const YoutubeOauth2Client&) {
    return GetTwitchChannelInfo("a-token-1", o.a, &o.ua, o.b, &o.ub, o.c, &o.uc);
}
int HitboxSignIn(Out& o, const YoutubeOauth2Client&) {
    return GetHitBoxAccessTokenByAccount("caster", "a-password-2", o.a, &o.ua);
}
int HitboxName(Out& o, const YoutubeOauth2Client&) { return GetHitBoxUserName("a-token-1", o.a, &o.ua); }
int UStreamSignIn(Out& o, const YoutubeOauth2Client&) {
    return GetUStreamAccessToken("user", "a-password-2", o.a, &o.ua);
}
int UStreamCount(Out& o, const YoutubeOauth2Client&) { return GetUStreamChannelCount("a-token-1", &o.n); }
int UStreamUserCount(Out& o, const YoutubeOauth2Client&) {
    return GetUStreamChannelCountBy3rdParty("user", &o.n);
}
int UStreamGateway(Out& o, const YoutubeOauth2Client&) {
    return GetUStreamUrlStreamBy3rdParty("user", "a-password-2", "channel", o.a, &o.ia, o.b, &o.ib);
}
int Nico(Out& o, const YoutubeOauth2Client&) {
    return GetNicoNicoStreamURLandURL("m@example.com", "a-password-2", o.a, &o.ua, o.b, &o.ub, &o.n);
}

// The NicoNico login answers with a ticket, the publish status with this body.
FakeServer::Handler NicoStatusAnswers(std::string statusBody) {
    return [statusBody](const ReceivedRequest& request) {
        if (request.target.rfind("/secure/login", 0) == 0) {
            return ScriptedAnswer::Ok(
                "<nicovideo_user_response status=\"ok\"><ticket>t-1</ticket></nicovideo_user_response>");
        }
        return ScriptedAnswer::Ok(statusBody);
    };
}

TEST_F(ReportOfServices, EveryFamilyFailingEachWayLeavesItsReport) {
    const FailureCase cases[] = {
        // YouTube API and Google's OAuth
        {"youtube transport", Kind::Transport, "GoogleApisHost", 0, "", "GetYoutubeUserName", "",
         "GET", "", "", ResultTransportFailed, YoutubeName},
        {"youtube status", Kind::Answered, nullptr, 500, "", "GetYoutubeUserName", "", "GET", "", "",
         ResultFailed, YoutubeName},
        {"youtube reason", Kind::Answered, nullptr, 403, kGoogleApiError, "SetYoutubeLiveStatus", "",
         "POST", "invalidTransition", "Invalid transition", ResultForbidden, LiveStatus},
        {"google oauth reason", Kind::Answered, nullptr, 400,
         R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})",
         "RefreshYoutubeAccessToken", "", "POST", "invalid_grant",
         "Token has been expired or revoked.", ResultFailed, Refresh},
        // Twitch
        {"twitch transport", Kind::Transport, "TwitchApiHost", 0, "", "GetTwitchChannelInfo", "",
         "GET", "", "", ResultTransportFailed, TwitchChannel},
        {"twitch status", Kind::Answered, nullptr, 502, "<html>Bad gateway</html>",
         "GetTwitchChannelInfo", "", "GET", "", "", ResultFailed, TwitchChannel},
        {"twitch reason", Kind::Answered, nullptr, 401,
         R"({"error":"Unauthorized","status":401,"message":"Token invalid or missing required scope"})",
         "GetTwitchChannelInfo", "", "GET", "Unauthorized", "Token invalid or missing required scope",
         ResultUnauthorized, TwitchChannel},
        // Hitbox: its "error" is a flag, its reason is "error_msg"
        {"hitbox transport", Kind::Transport, "HitboxApiHost", 0, "", "GetHitBoxUserName", "", "GET",
         "", "", ResultTransportFailed, HitboxName},
        {"hitbox status", Kind::Answered, nullptr, 500, "", "GetHitBoxUserName", "", "GET", "", "",
         ResultFailed, HitboxName},
        {"hitbox reason", Kind::Answered, nullptr, 400,
         R"({"success":false,"error":true,"error_msg":"auth_failed"})",
         "GetHitBoxAccessTokenByAccount", "", "POST", "auth_failed", "", ResultValueMissing,
         HitboxSignIn},
        // UStream: OAuth JSON, the XML API, the gateway's JSON at 200
        {"ustream transport", Kind::Transport, "UStreamWebHost", 0, "", "GetUStreamAccessToken", "",
         "POST", "", "", ResultTransportFailed, UStreamSignIn},
        {"ustream status", Kind::Answered, nullptr, 503, "", "GetUStreamChannelCount", "", "GET", "",
         "", ResultValueMissing, UStreamCount},
        {"ustream oauth reason", Kind::Answered, nullptr, 401,
         R"({"error":"invalid_client","error_description":"Client authentication failed"})",
         "GetUStreamAccessToken", "", "POST", "invalid_client", "Client authentication failed",
         ResultValueMissing, UStreamSignIn},
        {"ustream xml reason", Kind::Answered, nullptr, 401,
         "<?xml version=\"1.0\"?>\n<xml><error>invalid_token</error></xml>",
         "GetUStreamChannelCount", "", "GET", "invalid_token", "", ResultValueMissing, UStreamCount},
        {"ustream unknown user at 200", Kind::Answered, nullptr, 200,
         "<?xml version=\"1.0\"?><xml><results/><msg>No such user</msg><error>user not found</error></xml>",
         "GetUStreamChannelCountBy3rdParty", "", "GET", "user not found", "No such user",
         ResultValueMissing, UStreamUserCount, {}, "UStreamApiHost"},
        {"ustream gateway reason at 200", Kind::Answered, nullptr, 200,
         R"({"results":null,"msg":"Invalid login","error":"invalid_login"})",
         "GetUStreamUrlStreamBy3rdParty", "", "GET", "invalid_login", "Invalid login",
         ResultValueMissing, UStreamGateway},
        // NicoNico: refusals come at 200 with status="fail"
        {"nico transport", Kind::Transport, "NicoSecurePort", 0, "", "GetNicoNicoStreamURLandURL",
         "login", "POST", "", "", ResultTransportFailed, Nico},
        {"nico status", Kind::Answered, nullptr, 503, "", "GetNicoNicoStreamURLandURL", "login",
         "POST", "", "", ResultFailed, Nico},
        {"nico login reason", Kind::Answered, nullptr, 200, kNicoLoginRefused,
         "GetNicoNicoStreamURLandURL", "login", "POST", "1", "Mailaddress or password are incorrect.",
         ResultLoginTicketMissing, Nico},
        {"nico publish status reason", Kind::Answered, nullptr, 200, "",
         "GetNicoNicoStreamURLandURL", "publish status", "GET", "notlogin", "", ResultValueMissing,
         Nico,
         NicoStatusAnswers("<getpublishstatus status=\"fail\" time=\"1\">\n<error>\n"
                           "<code>notlogin</code>\n</error>\n</getpublishstatus>\n")},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        const int closed = ClosedPort();
        if (c.onPlain) PointAt(c.onPlain, plain);
        if (c.kind == Kind::Transport) {
            const std::string value = std::string(c.closedSetting) == "NicoSecurePort"
                                          ? std::to_string(closed)
                                          : "127.0.0.1:" + std::to_string(closed);
            ASSERT_EQ(SetVendrelSetting(c.closedSetting, value.c_str()), 0);
        } else if (c.handler) {
            Answer(c.handler);
        } else {
            const ScriptedAnswer answer = ScriptedAnswer::Status(c.status, c.body);
            Answer([answer](const ReceivedRequest&) { return answer; });
        }
        Out out;
        EXPECT_EQ(c.call(out, client), c.result);
        const VendrelCallReport r = Read();
        EXPECT_STREQ(r.exportName, c.exportName);
        EXPECT_STREQ(r.step, c.step);
        EXPECT_STREQ(r.method, c.method);
        EXPECT_STREQ(r.serviceReason, c.reason);
        EXPECT_STREQ(r.serviceMessage, c.message);
        EXPECT_EQ(r.result, c.result);
        if (c.kind == Kind::Transport) {
            EXPECT_EQ(r.httpStatus, 0);
            EXPECT_EQ(r.transportCode, 7);  // CURLE_COULDNT_CONNECT
            EXPECT_STRNE(r.transportText, "");
            EXPECT_NE(std::string(r.transportDetail).find(std::to_string(closed)), std::string::npos)
                << r.transportDetail;
            EXPECT_NE(std::string(r.host).find(std::to_string(closed)), std::string::npos) << r.host;
        } else {
            EXPECT_EQ(r.httpStatus, c.status);
            EXPECT_EQ(r.transportCode, 0);
            EXPECT_STREQ(r.transportText, "");
            EXPECT_EQ(std::string(r.host).rfind("localhost:", 0), 0u) << r.host;
        }
    }
}

// A success after a failure keeps no reason, step or leftover of the call before.
TEST_F(ReportOfServices, ASuccessKeepsNothingOfTheFailureBefore) {
    Out out;
    Answer([](const ReceivedRequest&) { return ScriptedAnswer::Status(403, kGoogleApiError); });
    ASSERT_EQ(LiveStatus(out, client), ResultForbidden);
    Answer([](const ReceivedRequest&) { return ScriptedAnswer::Ok("{}"); });
    ASSERT_EQ(LiveStatus(out, client), ResultOk);
    VendrelCallReport r = Read();
    EXPECT_EQ(r.result, ResultOk);
    EXPECT_EQ(r.httpStatus, 200);
    EXPECT_STREQ(r.serviceReason, "");
    EXPECT_STREQ(r.serviceMessage, "");

    Answer(NicoStatusAnswers("<getpublishstatus status=\"fail\"><error><code>notlogin</code>"
                             "</error></getpublishstatus>"));
    ASSERT_EQ(Nico(out, client), ResultValueMissing);
    Answer(NicoStatusAnswers("<getpublishstatus status=\"ok\"><rtmp><url>rtmp://n/live</url>"
                             "<stream>lv1</stream></rtmp></getpublishstatus>"));
    out = Out{};
    ASSERT_EQ(Nico(out, client), ResultOk);
    r = Read();
    EXPECT_STREQ(r.step, "");
    EXPECT_STREQ(r.serviceReason, "");
    EXPECT_EQ(r.result, ResultOk);
}

// ------------------------------------------------------------------ chains

// Answers by the request's method and the start of its target; 200 "{}" for the rest.
struct Route {
    const char* method;
    const char* prefix;
    int status;
    const char* body;
};
FakeServer::Handler Routes(std::vector<Route> routes) {
    return [routes](const ReceivedRequest& request) {
        for (const Route& route : routes) {
            if (request.method == route.method && request.target.rfind(route.prefix, 0) == 0) {
                return ScriptedAnswer::Status(route.status, route.body);
            }
        }
        return ScriptedAnswer::Ok("{}");
    };
}

const char kNewBroadcast[] = R"({"id":"bc-new-7","snippet":{}})";
const char kNewStream[] =
    R"({"id":"st-new-8","cdn":{"ingestionInfo":{"streamName":"key-9","ingestionAddress":"rtmp://a/live2"}}})";
const char kRefusedBind[] =
    R"({"error":{"errors":[{"reason":"liveStreamNotFound"}],"code":404,"message":"Stream not found"}})";

int CreateEx(Out&, const YoutubeOauth2Client& c) {
    YoutubeBroadcastEvent event{};
    YoutubeStreamInfo stream{};
    std::snprintf(stream.format, sizeof stream.format, "720p");
    const YoutubeVideoInfo video{};
    return CreateYoutubeBroadcastEventEx(&c, "token", &event, &stream, &video);
}
int Create(Out&, const YoutubeOauth2Client& c) {
    YoutubeBroadcastInfo info{};
    YoutubeStreamInfo stream{};
    const YoutubeVideoInfo video{};
    return CreateYoutubeBroadcastEvent(&c, "token", &info, &stream, &video, 1);
}
int StreamNow(Out& o, const YoutubeOauth2Client& c) {
    YoutubeBroadcastInfo info{};
    YoutubeStreamInfo stream{};
    const YoutubeVideoInfo video{};
    return CreateStreamNow(&c, "token", &info, &stream, &video, o.a);
}
int UStreamAddress(Out& o, const YoutubeOauth2Client&) {
    return GetUStreamUrlStream("token", "Show", "-1", o.a, &o.ua, o.b, &o.ub);
}

TEST_F(ReportOfServices, AChainNamesItsFailingStepAndWhatItLeftBehind) {
    const char* const kChannels =
        "<xml><channels><array key=\"ck-1\"><title>Show</title><broadcast_urls><array>rtmp://u/live"
        "</array></broadcast_urls></array></channels></xml>";
    const struct {
        const char* label;
        std::vector<Route> routes;
        std::function<int(Out&, const YoutubeOauth2Client&)> call;
        int result;
        const char* step;
        const char* reason;
        const char* leftBehind;
    } cases[] = {
        {"broadcast insert refused",
         {{"POST", "/youtube/v3/liveBroadcasts?", 403, kGoogleApiError}}, CreateEx, ResultForbidden,
         "broadcast insert", "invalidTransition", ""},
        {"stream insert fails",
         {{"POST", "/youtube/v3/liveBroadcasts?", 200, kNewBroadcast},
          {"POST", "/youtube/v3/liveStreams?", 500, ""}},
         Create, ResultFailed, "stream insert", "", "broadcast bc-new-7"},
        {"stream made without its address",
         {{"POST", "/youtube/v3/liveBroadcasts?", 200, kNewBroadcast},
          {"POST", "/youtube/v3/liveStreams?", 200, R"({"id":"st-new-8"})"}},
         CreateEx, ResultValueMissing, "stream insert", "", "broadcast bc-new-7, stream st-new-8"},
        {"bind refused",
         {{"POST", "/youtube/v3/liveBroadcasts/bind", 403, kRefusedBind},
          {"POST", "/youtube/v3/liveBroadcasts?", 200, kNewBroadcast},
          {"POST", "/youtube/v3/liveStreams?", 200, kNewStream}},
         Create, ResultForbidden, "bind", "liveStreamNotFound", "broadcast bc-new-7, stream st-new-8"},
        {"default stream refused",
         {{"GET", "/youtube/v3/liveBroadcasts?", 200, R"({"id":"bc-1","snippet":{"channelId":"ch"}})"},
          {"GET", "/youtube/v3/liveStreams?", 401,
           R"({"error":{"errors":[{"reason":"authError"}],"message":"Invalid Credentials"}})"}},
         StreamNow, ResultUnauthorized, "default stream", "authError", ""},
        {"ustream authorization refused",
         {{"GET", "/users/self/channels.xml", 200, kChannels},
          {"GET", "/channels/ck-1/authorizations", 403, "<xml><error>not_broadcaster</error></xml>"}},
         UStreamAddress, ResultValueMissing, "broadcasting authorization", "not_broadcaster", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Answer(Routes(c.routes));
        Out out;
        EXPECT_EQ(c.call(out, client), c.result);
        const VendrelCallReport r = Read();
        EXPECT_STREQ(r.step, c.step);
        EXPECT_STREQ(r.serviceReason, c.reason);
        EXPECT_STREQ(r.leftBehind, c.leftBehind);
        EXPECT_EQ(r.result, c.result);
    }
}

// ------------------------------------------------------------------ secrets

// Recognisable secrets: every one holds "SECRET". The password has characters that travel
// escaped, so both its forms must be kept out.
const char kToken[] = "tok-SECRET-1";
const char kPassword[] = "pw SECRET@2/&";
const char kCode[] = "code-SECRET-3";
const char kRefresh[] = "rt-SECRET-5";
const char kRequestToken[] = "req-SECRET-6";

// What a request carried, as one text: target, header lines and body.
std::string Carried(const ReceivedRequest& request) {
    std::string sent = request.target + " " + request.body;
    for (const std::string& line : request.headerLines) sent += " " + line;
    return sent;
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string XmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// A careless service: every answer echoes the request in its reason and message, in the
// service's own error shape, next to every value the exports read (tokens, keys, tickets,
// codes, each a secret of its own).
FakeServer::Handler Echoing(int status) {
    return [status](const ReceivedRequest& request) {
        const std::string echo = Carried(request);
        const bool xml = request.target.find(".xml") != std::string::npos ||
                         request.target.find("/xml/") != std::string::npos ||
                         request.target.find("/secure/login") != std::string::npos ||
                         request.target.find("getpublishstatus") != std::string::npos;
        if (xml) {
            const std::string e = XmlText(echo);
            return ScriptedAnswer::Status(
                status, "<r status=\"fail\"><ticket>ans-SECRET-ticket</ticket><error><code>" + e +
                            "</code><description>" + e + "</description></error><msg>" + e +
                            "</msg><rtmp><url>rtmp://n/live</url><stream>lv1</stream>"
                            "<ticket>ans-SECRET-rtmp</ticket></rtmp><streaming_key>ans-SECRET-key"
                            "</streaming_key><channels><array key=\"ans-SECRET-ck\"><title>Show"
                            "</title><url>http://u/show</url><broadcast_urls><array>rtmp://u/l"
                            "</array></broadcast_urls></array></channels></r>");
        }
        const std::string e = JsonText(echo);
        return ScriptedAnswer::Status(
            status,
            "{\"error\":{\"errors\":[{\"reason\":" + e + "}],\"message\":" + e +
                "},\"error_msg\":" + e + ",\"error_description\":" + e + ",\"msg\":" + e +
                ",\"access_token\":\"ans-SECRET-access\",\"refresh_token\":\"ans-SECRET-refresh\","
                "\"authToken\":\"ans-SECRET-auth\",\"streamKey\":\"ans-SECRET-hkey\","
                "\"stream_key\":\"x\",\"stream_key\":\"ans-SECRET-tkey\","
                "\"device_code\":\"ans-SECRET-device\",\"user_code\":\"ans-SECRET-user\","
                "\"verification_url\":\"https://v\",\"id\":\"bc-1\",\"channelId\":\"ch\","
                "\"streamName\":\"ans-SECRET-yt\",\"ingestionAddress\":\"rtmp://y\","
                "\"user_name\":\"caster\",\"name\":\"n\",\"email\":\"e\","
                "\"serverRtmpUrl\":\"rtmp:\\/\\/g\",\"channelToken\":\"ans-SECRET-gw\",\"success\":true}");
    };
}

// The report of the first export call a shape runs (those that free what they were handed
// run the free after it).
VendrelCallReport gFirstReport;
bool gFirstTaken = false;
void TakeFirstReport() {
    if (!gFirstTaken) gFirstTaken = GetVendrelLastCallReport(&gFirstReport) == ResultOk;
}

// The value each text argument of an export's shape gets here: a secret for every secret,
// and the names the careless answer below knows for the rest.
std::string SecretTextFor(const std::string& name, const std::string& fallback) {
    if (name == "accessToken" || name == "token" || name == "authToken") return kToken;
    if (name == "password") return kPassword;
    if (name == "code") return kCode;
    if (name == "refreshToken") return kRefresh;
    if (name == "requestToken") return kRequestToken;
    if (name == "clientSecret") return "cs-SECRET-4";
    if (name == "channelKey") return "ans-SECRET-ck";
    if (name == "channelTitle") return "Show";
    return fallback;
}

TEST_F(ReportOfServices, NoSecretOfACallReachesItsReport) {
    Fill(client.clientSecret, "cs-SECRET-4");
    ASSERT_EQ(SetVendrelSetting("HitboxAppToken", "app-SECRET-7"), 0);
    ASSERT_EQ(SetVendrelSetting("HitboxAppHash", "hash-SECRET-8"), 0);
    const char kCredential[] = "5ec2e7c0ffee5ec2e7c0ffee5ec2e7c0ffee5ec9";
    ASSERT_EQ(SetVendrelSetting("UStreamClientCredential", kCredential), 0);
    const std::string digest = Sha1HexDigest(kPassword);
    int calls = 0;
    for (const int status : {200, 400, 401, 403}) {
        Answer(Echoing(status));
        // Every export that talks to a service: each is handed a secret or reads one from
        // an answer.
        for (const ExportRow& row : ExportTable()) {
            if (row.withoutHandle == kMakesNoTransfer || row.pending || row.shapes.empty()) continue;
            const Shape& shape = row.shapes.front();
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(status));
            const bool thirdParty = std::string(row.name).find("By3rdParty") != std::string::npos;
            if (thirdParty) PointAt("UStreamApiHost", plain);
            server.ClearRequests();
            plain.ClearRequests();
            std::vector<std::string> texts = DefaultTexts(shape);
            for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = SecretTextFor(shape.texts[i].name, texts[i]);
            Args args(texts, -1, 4096);
            args.clientSecret = "cs-SECRET-4";
            if (row.currentOnly) {
                ASSERT_EQ(SetVendrelSetting("ServiceApi", "current"), 0);
            }
            gFirstTaken = false;
            SetAroundEachCall(nullptr, TakeFirstReport);
            shape.call(args);
            SetAroundEachCall(nullptr, nullptr);
            const VendrelCallReport r = gFirstTaken ? gFirstReport : Read();
            if (row.currentOnly) {
                ASSERT_EQ(SetVendrelSetting("ServiceApi", serviceApi_), 0);
            }
            EXPECT_STREQ(r.exportName, row.name);
            const std::string all = AllTexts(r);
            EXPECT_EQ(all.find("SECRET"), std::string::npos) << all;
            EXPECT_EQ(all.find(digest), std::string::npos) << all;
            EXPECT_EQ(all.find(kCredential), std::string::npos) << all;
            EXPECT_GT(server.RequestCount() + plain.RequestCount(), 0u);
            if (thirdParty) PointAt("UStreamApiHost", server);
            ++calls;
        }
    }
    std::printf("[ secrets  ] %d calls\n", calls);
    // NicoNico's answers are read with their bytes 0x80-0xFF blanked; a password with such
    // bytes is masked in that form too, and the UStream gateway's digest in either case.
    const char kHighPassword[] = "pw-\xC3\xA4-SECRET-h";
    const std::string lowerDigest = [] {
        std::string d = Sha1HexDigest(kPassword);
        for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return d;
    }();
    for (const int status : {200, 400}) {
        // A login that repeats the form it was sent, decoded, in its refusal.
        Answer([status](const ReceivedRequest& request) {
            return ScriptedAnswer::Status(
                status, "<nicovideo_user_response status=\"fail\"><error><code>1</code><description>" +
                            UrlUnescaped(request.body) + "</description></error></nicovideo_user_response>");
        });
        Out out;
        EXPECT_NE(GetNicoNicoStreamURLandURL("m@example.com", kHighPassword, out.a, &out.ua, out.b, &out.ub, &out.n), 0);
        std::string all = AllTexts(Read());
        EXPECT_NE(all.find("password=***"), std::string::npos) << "no echo reached the report: " << all;
        EXPECT_EQ(all.find("SECRET"), std::string::npos) << all;
        Answer(Echoing(status));
        GetNicoNicoStreamURLandURL("m@example.com", kHighPassword, out.a, &out.ua, out.b, &out.ub, &out.n);
        all = AllTexts(Read());
        EXPECT_EQ(all.find("SECRET"), std::string::npos) << all;
        GetUStreamUrlStreamBy3rdParty("user", kPassword, "chan", out.a, &out.ia, out.b, &out.ib);
        all = AllTexts(Read());
        EXPECT_EQ(all.find(lowerDigest), std::string::npos) << all;
        for (char& c : all) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(all.find(lowerDigest), std::string::npos) << all;
    }
    // The echo did reach the report, so the silence above means something.
    Answer(Echoing(400));
    Out out;
    ASSERT_NE(GetHitBoxAccessTokenByAccount("caster", kPassword, out.a, &out.ua), ResultOk);
    const VendrelCallReport r = Read();
    EXPECT_NE(std::string(r.serviceReason).find("/auth/token"), std::string::npos) << r.serviceReason;
    EXPECT_NE(std::string(r.serviceReason).find("***"), std::string::npos) << r.serviceReason;
}

// ------------------------------------------------------------------ threads

TEST_F(ReportOfServices, TwoThreadsAtOnceEachReadTheirOwnCall) {
    Answer([](const ReceivedRequest& request) {
        if (request.target.rfind("/kraken", 0) == 0) {
            return ScriptedAnswer::Status(401, R"({"error":"Unauthorized","message":"twitch says no"})");
        }
        return ScriptedAnswer::Status(400, R"({"error_msg":"auth_failed"})");
    });
    auto run = [this](bool twitch) {
        for (int i = 0; i < 20; ++i) {
            Out out;
            if (twitch) {
                TwitchChannel(out, client);
            } else {
                HitboxSignIn(out, client);
            }
            const VendrelCallReport r = Read();
            EXPECT_STREQ(r.exportName, twitch ? "GetTwitchChannelInfo" : "GetHitBoxAccessTokenByAccount");
            EXPECT_STREQ(r.serviceReason, twitch ? "Unauthorized" : "auth_failed");
            EXPECT_EQ(r.httpStatus, twitch ? 401 : 400);
        }
    };
    std::thread first(run, true);
    std::thread second(run, false);
    first.join();
    second.join();
}

}  // namespace

// ------------------------------------------------------------------ the proxy's credentials

namespace {

// One call of every family, over HTTPS and over plain HTTP.
const std::pair<const char*, std::function<int(Out&, const YoutubeOauth2Client&)>> kFamilyCalls[] = {
    {"Twitch", [](Out& o, const YoutubeOauth2Client&) { return GetTwitchIngestServerCount(&o.n); }},
    {"Twitch page", [](Out& o, const YoutubeOauth2Client&) { return GetJustinTVStreamKey("l", "p", o.a, &o.ua); }},
    {"Hitbox", HitboxName},
    {"UStream", UStreamSignIn},
    {"UStream user API", UStreamUserCount},
    {"UStream gateway", UStreamGateway},
    {"NicoNico", Nico},
    {"YouTube", YoutubeName},
};

bool HasControlCharacter(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// Proxy texts that carry a password, in forms libcurl takes (and then cannot reach) and in
// forms it refuses, where it used to quote the whole text in its error: no field of any
// family's report holds the password in any spelling, nor a control character.
TEST_F(ReportOfServices, NoProxyPasswordReachesAnyReport) {
    const std::string closed = std::to_string(ClosedPort());
    const struct {
        const char* label;
        std::string proxy;
        std::vector<std::string> spellings;
    } cases[] = {
        {"nothing listening", "http://user:PROXY-PW-1@127.0.0.1:" + closed, {"PROXY-PW"}},
        {"no scheme", "user:PROXY-PW-1@127.0.0.1:" + closed, {"PROXY-PW"}},
        {"SOCKS", "socks5h://user:PROXY-PW-1@127.0.0.1:" + closed, {"PROXY-PW"}},
        {"port out of range", "http://user:PROXY-PW-1@127.0.0.1:99999", {"PROXY-PW"}},
        {"unsupported scheme", "ftp://user:PROXY-PW-1@127.0.0.1:3128", {"PROXY-PW"}},
        {"typo in the address", "http://user:PROXY-PW-1@127.0.0.1::3128", {"PROXY-PW"}},
        {"blank in the host", "http://user:PROXY-PW-1@local host:3128", {"PROXY-PW"}},
        {"percent-encoded", "http://user:PROXY%2DPW%401@127.0.0.1:99999", {"PROXY%2DPW", "PROXY-PW"}},
        {"typed with @ and /", "http://user:PROXY/PW@1@127.0.0.1:99999", {"PROXY/PW", "PW@1"}},
    };
    Answer(SuccessAnswer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(SetVendrelProxy(c.proxy.c_str()), 0);
        for (const auto& [family, call] : kFamilyCalls) {
            SCOPED_TRACE(family);
            Out out;
            EXPECT_NE(call(out, client), ResultOk);
            const VendrelCallReport r = Read();
            const std::string all = AllTexts(r);
            for (const std::string& spelling : c.spellings) {
                EXPECT_EQ(all.find(spelling), std::string::npos) << all;
            }
            EXPECT_FALSE(HasControlCharacter(all)) << all;
        }
    }
    SetVendrelProxy("");
    EXPECT_EQ(server.RequestCount() + plain.RequestCount(), 0u);
}

// ------------------------------------------------------------------ releases and queries

// A host frees what a failed call handed out before it reads why the call failed: the
// releases, like the name, text and version queries, leave that call's report as it was.
TEST_F(ReportOfServices, ReleasesAndQueriesLeaveTheFailedCallsReport) {
    Answer(SuccessAnswer);
    Out lists;
    ASSERT_EQ(GetUStreamChannelList("a-token-1", &lists.n, &lists.channels), ResultOk);
    lists.broadcasts = GetYoutubeBroadcastList(&client, "a-token-1", &lists.m);
    ASSERT_NE(lists.broadcasts, nullptr);
    CdnRecommendationList* recommendations = nullptr;
    int count = 0;
    ASSERT_EQ(GetCdnRecommendationList(1, 1, &recommendations, &count), ResultOk);
    PingService* probe = InitPingService("127.0.0.1", "1");
    ASSERT_NE(probe, nullptr);

    Answer([](const ReceivedRequest&) {
        return ScriptedAnswer::Status(401, R"({"error":"Unauthorized","message":"token expired"})");
    });
    Out out;
    ASSERT_EQ(TwitchChannel(out, client), ResultUnauthorized);
    const VendrelCallReport failed = Read();
    ASSERT_STREQ(failed.serviceMessage, "token expired");

    const std::pair<const char*, std::function<void()>> after[] = {
        {"FreeUStreamChannelList", [&] { FreeUStreamChannelList(&lists.channels); }},
        {"FreeUStreamChannelList(null)", [] { FreeUStreamChannelList(nullptr); }},
        {"FreeYoutubeBroadcastList", [&] { FreeYoutubeBroadcastList(lists.broadcasts); }},
        {"FreeYoutubeBroadcastList(null)", [] { FreeYoutubeBroadcastList(nullptr); }},
        {"FreeCdnRecommendationList", [&] { FreeCdnRecommendationList(recommendations); }},
        {"ClosePingService", [&] { ClosePingService(probe); }},
        {"ClosePingService(null)", [] { ClosePingService(nullptr); }},
        {"VendrelResultName", [] { VendrelResultName(ResultUnauthorized); }},
        {"VendrelResultText", [] { VendrelResultText(ResultUnauthorized); }},
        {"GetVendrelVersion", [] { GetVendrelVersion(nullptr, nullptr, nullptr); }},
        {"GetVendrelLastCallRetryAfter", [] {
             int seconds = 0;
             GetVendrelLastCallRetryAfter(&seconds);
             GetVendrelLastCallRetryAfter(nullptr);
         }},
    };
    for (const auto& [label, call] : after) {
        call();
        const VendrelCallReport r = Read();
        EXPECT_EQ(AllTexts(r), AllTexts(failed)) << label;
        EXPECT_EQ(r.result, ResultUnauthorized) << label;
        EXPECT_EQ(r.httpStatus, 401) << label;
    }
}

}  // namespace
