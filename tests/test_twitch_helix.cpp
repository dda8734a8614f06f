// The Twitch calls against a fake of today's API (Helix) and ingest host: the requests each
// call sends, the values it reads, the statuses it maps, Twitch's refusals in the call
// report, and the channel update's lookups and JSON body.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/own_header_lines.hpp"
#include "support/service_test.hpp"

using namespace vendrel;
using namespace vendrel::fake;
using namespace vendrel::test;

namespace {

// Answers as Twitch's API reference shows them (https://dev.twitch.tv/docs/api/reference):
// Get Users (#get-users), Get Stream Key (#get-stream-key), Get Channel Information
// (#get-channel-information), Get Games (#get-games).
const char* const kUsers =
    R"({"data":[{"id":"141981764","login":"twitchdev","display_name":"TwitchDev","type":"",)"
    R"("broadcaster_type":"partner","description":"Supporting third-party developers building )"
    R"(Twitch integrations from chatbots to game integrations.","profile_image_url":)"
    R"("https://static-cdn.jtvnw.net/jtv_user_pictures/8a6381c7-profile_image-300x300.png",)"
    R"("offline_image_url":"","view_count":5980557,"email":"not-real@email.com",)"
    R"("created_at":"2016-12-14T20:32:28Z"}]})";
const char* const kStreamKey = R"({"data":[{"stream_key":"live_44322889_a34ub37c8ajv98a0"}]})";
const char* const kChannel =
    R"({"data":[{"broadcaster_id":"141981764","broadcaster_login":"twitchdev",)"
    R"("broadcaster_name":"TwitchDev","broadcaster_language":"en","game_id":"509670",)"
    R"("game_name":"Science & Technology","title":"TwitchDev Monthly Update // May 6, 2021",)"
    R"("delay":0,"tags":["DevsInTheKnow"],"content_classification_labels":[],)"
    R"("is_branded_content":false}]})";
const char* const kGames =
    R"({"data":[{"id":"33214","name":"Fortnite","box_art_url":)"
    R"("https://static-cdn.jtvnw.net/ttv-boxart/33214-{width}x{height}.jpg","igdb_id":"1905"}]})";
// Get Games for a name Twitch does not know: an empty list.
const char* const kNoGames = R"({"data":[]})";
// Twitch's error body (https://dev.twitch.tv/docs/api/guide/#twitch-api-errors... the
// reference's "Response Codes" of each endpoint); the removed v5 answers 410 in this shape.
std::string ErrorBody(int status, const std::string& error, const std::string& message) {
    return R"({"error":")" + error + R"(","status":)" + std::to_string(status) + R"(,"message":")" +
           message + R"("})";
}
// The ingest list (https://ingest.twitch.tv/ingests, described at
// https://dev.twitch.tv/docs/video-broadcast/reference/#get-ingest-servers).
const char* const kIngests =
    R"({"ingests":[{"_id":24,"availability":1.0,"default":false,"name":"EU: Amsterdam, NL",)"
    R"("url_template":"rtmp://ams03.contribute.live-video.net/app/{stream_key}",)"
    R"("url_template_secure":"rtmps://ams03.contribute.live-video.net/app/{stream_key}","priority":24},)"
    R"({"_id":190,"availability":1.0,"default":false,"name":"US West: San Jose, CA",)"
    R"("url_template":"rtmp://sjc06.contribute.live-video.net/app/{stream_key}",)"
    R"("url_template_secure":"rtmps://sjc06.contribute.live-video.net/app/{stream_key}","priority":190},)"
    R"({"_id":201,"availability":1.0,"default":true,"name":"Asia: Tokyo, JP",)"
    R"("url_template":"rtmp://tyo05.contribute.live-video.net/app/{stream_key}",)"
    R"("url_template_secure":"rtmps://tyo05.contribute.live-video.net/app/{stream_key}","priority":201}]})";

const std::vector<std::string> kOwnHeaders = {"Accept:", "Content-Type:", "Client-ID:", "Client-Id:",
                                              "Authorization:"};

std::string Path(const ReceivedRequest& r) { return r.target.substr(0, r.target.find('?')); }

using Ingests = std::vector<std::pair<std::string, std::string>>;

// Every entry of the Twitch ingest cache, read until the index is refused.
Ingests CachedIngests() {
    Ingests entries;
    for (unsigned i = 0;; ++i) {
        char n[128], u[128];
        unsigned ns = sizeof n, us = sizeof u;
        if (GetTwitchIngestServer(i, n, &ns, u, &us) != 0) break;
        entries.emplace_back(n, u);
    }
    return entries;
}

VendrelCallReport LastReport() {
    VendrelCallReport r;
    EXPECT_EQ(GetVendrelLastCallReport(&r), ResultOk);
    return r;
}

class TwitchHelix : public CurrentServiceTest {
protected:
    void SetUp() override {
        CurrentServiceTest::SetUp();
        PointAt("TwitchApiHost");
        PointAt("TwitchIngestHost", ingest);
        ASSERT_EQ(SetTwitchClientId("wbmytr93xzw8zbg0p1izqyzzc5mbiz"), 0);
        answers = {{"/helix/users", ScriptedAnswer::Ok(kUsers)},
                   {"/helix/streams/key", ScriptedAnswer::Ok(kStreamKey)},
                   {"/helix/channels", ScriptedAnswer::Ok(kChannel)},
                   {"/helix/games", ScriptedAnswer::Ok(kGames)}};
        server.SetHandler([this](const ReceivedRequest& r) {
            if (r.method == "PATCH") return patchAnswer;
            const auto found = answers.find(Path(r));
            return found == answers.end() ? ScriptedAnswer::Status(404) : found->second;
        });
        Clear();
    }
    void TearDown() override {
        SetTwitchClientId("");
        CurrentServiceTest::TearDown();
    }
    void Clear() {
        std::memset(key, 'x', sizeof key);
        std::memset(name, 'x', sizeof name);
        std::memset(status, 'x', sizeof status);
        std::memset(game, 'x', sizeof game);
        keySize = sizeof key;
        nameSize = sizeof name, statusSize = sizeof status, gameSize = sizeof game;
    }
    int StreamKey(const char* token = "cfabdegwdoklmawdzdo98xt2fo512y") {
        return GetTwitchStreamKeybyImplicitGrant(token, key, &keySize);
    }
    int Info(const char* token = "cfabdegwdoklmawdzdo98xt2fo512y") {
        return GetTwitchChannelInfo(token, name, &nameSize, status, &statusSize, game, &gameSize);
    }
    int Update(const char* title, const char* gameName, const char* channel = "twitchdev") {
        return SetTwitchChannelInfo("cfabdegwdoklmawdzdo98xt2fo512y", channel, title, gameName);
    }
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const auto& r : server.Requests()) targets.push_back(r.method + " " + r.target);
        return targets;
    }

    FakeServer ingest;
    std::map<std::string, ScriptedAnswer> answers;
    ScriptedAnswer patchAnswer = ScriptedAnswer::Status(204);
    char key[256];
    char name[64], status[64], game[64];
    unsigned keySize, nameSize, statusSize, gameSize;
};

TEST_F(TwitchHelix, EachCallsRequestsAndHead) {
    ASSERT_EQ(StreamKey(), 0);
    ASSERT_EQ(Info(), 0);
    ASSERT_EQ(Update("New title", "Fortnite", "some/chan?x"), 0);
    EXPECT_EQ(Targets(), (std::vector<std::string>{
                             "GET /helix/users",
                             "GET /helix/streams/key?broadcaster_id=141981764",
                             "GET /helix/users",
                             "GET /helix/channels?broadcaster_id=141981764",
                             "GET /helix/users?login=some%2Fchan%3Fx",
                             "GET /helix/games?name=Fortnite",
                             "PATCH /helix/channels?broadcaster_id=141981764",
                         }));
    const std::vector<std::string> head = {"Accept: */*", "Authorization: Bearer cfabdegwdoklmawdzdo98xt2fo512y",
                                           "Client-Id: wbmytr93xzw8zbg0p1izqyzzc5mbiz"};
    const auto requests = server.Requests();
    for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
        EXPECT_EQ(OwnHeaderLines(requests[i], kOwnHeaders), head) << requests[i].target;
        EXPECT_EQ(requests[i].body, "") << requests[i].target;
    }
    std::vector<std::string> patchHead = head;
    patchHead.push_back("Content-Type: application/json");
    EXPECT_EQ(OwnHeaderLines(requests.back(), kOwnHeaders), patchHead);
    EXPECT_EQ(requests.back().body, R"({"title":"New title","game_id":"33214"})");

    EXPECT_EQ(std::string(key, keySize), "live_44322889_a34ub37c8ajv98a0");
    EXPECT_EQ(std::string(name, nameSize), "TwitchDev");
    EXPECT_EQ(std::string(status, statusSize), "TwitchDev Monthly Update // May 6, 2021");
    EXPECT_EQ(std::string(game, gameSize), "Science & Technology");
}

TEST_F(TwitchHelix, IngestListFromItsOwnHostWithoutCredentials) {
    ingest.Enqueue(ScriptedAnswer::Ok(kIngests));
    int count = 0;
    ASSERT_EQ(GetTwitchIngestServerCount(&count), 0);
    const ReceivedRequest request = ingest.OnlyRequest();
    EXPECT_EQ(request.method + " " + request.target, "GET /ingests");
    EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders), std::vector<std::string>{"Accept: */*"});
    EXPECT_EQ(server.RequestCount(), 0u);
    ASSERT_EQ(count, 3);
    // The default server first, then by priority; the secure template is passed over.
    EXPECT_EQ(CachedIngests(), (Ingests{{"Asia: Tokyo, JP", "rtmp://tyo05.contribute.live-video.net/app/"},
                                        {"EU: Amsterdam, NL", "rtmp://ams03.contribute.live-video.net/app/"},
                                        {"US West: San Jose, CA", "rtmp://sjc06.contribute.live-video.net/app/"}}));
    // The list needs no client ID.
    ASSERT_EQ(SetTwitchClientId(""), 0);
    ingest.Enqueue(ScriptedAnswer::Ok(kIngests));
    EXPECT_EQ(GetTwitchIngestServerCount(&count), 0);
}

// The order Twitch means the list to be tried in: its default (automatic) server, then the
// lowest priority first, those without a priority last, the answer's order between equals;
// and the 32 kept are the first 32 of that order. With IngestProtocol=rtmps each server's
// RTMPS template gives its base, and a server without one is not listed.
TEST_F(TwitchHelix, IngestListInTwitchsOrderAndProtocol) {
    const auto server = [](const std::string& name, const std::string& more) {
        return R"({"_id":1,"availability":1.0,"name":")" + name +
               R"(","url_template":"rtmp://)" + name + R"(.example/app/{stream_key}",)" + more + "}";
    };
    const auto secure = [](const std::string& name) {
        return R"("url_template_secure":"rtmps://)" + name + R"(.example/app/{stream_key}")";
    };
    const auto list = [](const std::vector<std::string>& servers) {
        std::string body = R"({"ingests":[)";
        for (std::size_t i = 0; i < servers.size(); ++i) body += (i ? "," : "") + servers[i];
        return body + "]}";
    };
    const std::string mixed = list({
        server("none", secure("none") + R"(,"default":false)"),
        server("sjc", secure("sjc") + R"(,"default":false,"priority":190)"),
        server("ams", secure("ams") + R"(,"default":false,"priority":24)"),
        server("plain", R"("default":false,"priority":30)"),
        server("tyo", secure("tyo") + R"(,"default":true,"priority":201)"),
        server("fra", secure("fra") + R"(,"priority":24,"default":false)"),
    });
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back(server("s" + std::to_string(i), R"("priority":)" + std::to_string(100 - i)));
    many.push_back(server("auto", R"("default":true,"priority":500)"));
    const struct {
        const char* protocol;
        std::string answer;
        std::size_t count;
        std::vector<std::string> first;  // the names the list begins with
        const char* scheme;
    } cases[] = {
        {"rtmp", mixed, 6, {"tyo", "ams", "fra", "plain", "sjc", "none"}, "rtmp"},
        {"rtmps", mixed, 5, {"tyo", "ams", "fra", "sjc", "none"}, "rtmps"},
        {"rtmp", list(many), 32, {"auto", "s39", "s38", "s37"}, "rtmp"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SetVendrelSetting("IngestProtocol", c.protocol), 0);
        ingest.Enqueue(ScriptedAnswer::Ok(c.answer));
        int count = 0;
        ASSERT_EQ(GetTwitchIngestServerCount(&count), 0) << c.protocol;
        const Ingests cached = CachedIngests();
        ASSERT_EQ(count, static_cast<int>(c.count));
        ASSERT_EQ(cached.size(), c.count);
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(cached[i].first, c.first[i]) << c.protocol << " " << i;
            EXPECT_EQ(cached[i].second, std::string(c.scheme) + "://" + c.first[i] + ".example/app/");
        }
    }
    // The original face keeps its own order (the kraken list's last server first).
    ASSERT_EQ(SetVendrelSetting("ServiceApi", "original"), 0);
    PointAt("TwitchApiHost", ingest);
    ingest.Enqueue(ScriptedAnswer::Ok(mixed));
    int count = 0;
    ASSERT_EQ(GetTwitchIngestServerCount(&count), 0);
    EXPECT_EQ(CachedIngests().front().first, "fra");
    EXPECT_EQ(CachedIngests().back().first, "none");
}

TEST_F(TwitchHelix, StatusesOfEveryCall) {
    using Call = std::function<int()>;
    int count = 0;
    struct Target {
        const char* what;
        Call call;
        FakeServer* answering;
    };
    const Target calls[] = {
        {"ingest list", [&] { return GetTwitchIngestServerCount(&count); }, &ingest},
        {"stream key", [&] { return StreamKey(); }, &server},
        {"channel info", [&] { return Info(); }, &server},
        {"channel update", [&] { return Update("t", "Fortnite"); }, &server},
        {"category search", [&] {
             TwitchCategory found[1];
             int room = 1;
             return SearchTwitchCategories("cfabdegwdoklmawdzdo98xt2fo512y", "fort", found, &room);
         }, &server},
        {"stream status", [&] {
             TwitchStreamStatus stream;
             return GetTwitchStreamStatus("cfabdegwdoklmawdzdo98xt2fo512y", "twitchdev", &stream);
         }, &server},
    };
    struct Case {
        int status;
        const char* error;
        const char* message;
        int result;
    } cases[] = {
        {400, "Bad Request", "Missing required parameter \\\"broadcaster_id\\\"", ResultFailed},
        {401, "Unauthorized", "Invalid OAuth token", ResultUnauthorized},
        {403, "Forbidden", "The ID in broadcaster_id must match the user ID in the access token", ResultFailed},
        {404, "Not Found", "", ResultFailed},
        {410, "Gone", "The API has been removed", ResultFailed},
        {429, "Too Many Requests", "", ResultRateLimited},
        {500, "Internal Server Error", "", ResultFailed},
    };
    for (const Target& t : calls) {
        for (const Case& c : cases) {
            const ScriptedAnswer refusal = ScriptedAnswer::Status(c.status, ErrorBody(c.status, c.error, c.message));
            // The refusal meets the call's first request.
            t.answering->SetHandler([&](const ReceivedRequest&) { return refusal; });
            server.ClearRequests();
            Clear();
            EXPECT_EQ(t.call(), c.result) << t.what << " " << c.status;
            EXPECT_EQ(key[0], 'x');
            EXPECT_EQ(name[0], 'x');
            const VendrelCallReport r = LastReport();
            EXPECT_EQ(r.httpStatus, c.status) << t.what;
            // Twitch's sentence is the reason, the status's word the message.
            EXPECT_EQ(std::string(r.serviceReason), nlohmann::json::parse(refusal.body)["message"])
                << t.what << " " << c.status;
            EXPECT_STREQ(r.serviceMessage, c.error) << t.what << " " << c.status;
            if (t.answering == &server) {
                EXPECT_EQ(server.RequestCount(), 1u) << t.what << " " << c.status;
            }
        }
    }
    // A lookup that answers 204 has given nothing to read.
    server.SetHandler([](const ReceivedRequest&) { return ScriptedAnswer::Status(204); });
    EXPECT_EQ(StreamKey(), ResultFailed);
    EXPECT_EQ(Info(), ResultFailed);
    EXPECT_EQ(Update("t", ""), ResultFailed);
}

TEST_F(TwitchHelix, UpdateStatuses) {
    struct Case {
        int status;
        int result;
    } cases[] = {{204, ResultOk}, {200, ResultOk}, {400, ResultFailed}, {401, ResultUnauthorized},
                 {403, ResultFailed}, {404, ResultFailed}, {409, ResultFailed}, {429, ResultRateLimited}};
    for (const Case& c : cases) {
        patchAnswer = ScriptedAnswer::Status(c.status, c.status == 204 ? "" : ErrorBody(c.status, "E", "M"));
        EXPECT_EQ(Update("t", "Fortnite"), c.result) << c.status;
        EXPECT_EQ(LastReport().httpStatus, c.status);
        if (c.result != ResultOk) {
            EXPECT_STREQ(LastReport().step, "channel update") << c.status;
        }
    }
}

TEST_F(TwitchHelix, UpdateWithKnownUnknownAndEmptyGame) {
    ASSERT_EQ(Update("Title", "Fortnite"), 0);
    EXPECT_EQ(server.Requests().back().body, R"({"title":"Title","game_id":"33214"})");

    // A game Twitch does not know: nothing is changed, and the report says which game.
    server.ClearRequests();
    answers["/helix/games"] = ScriptedAnswer::Ok(kNoGames);
    EXPECT_EQ(Update("Title", "No Such Game \"2\""), ResultValueMissing);
    EXPECT_EQ(Targets(), (std::vector<std::string>{"GET /helix/users?login=twitchdev",
                                                   "GET /helix/games?name=No%20Such%20Game%20%222%22"}));
    EXPECT_STREQ(LastReport().step, "game \"No Such Game \"2\"\" unknown to Twitch");

    // An empty game clears it without a lookup; an empty title is left out (Twitch refuses one).
    server.ClearRequests();
    ASSERT_EQ(Update("Title", ""), 0);
    EXPECT_EQ(Targets(), (std::vector<std::string>{"GET /helix/users?login=twitchdev",
                                                   "PATCH /helix/channels?broadcaster_id=141981764"}));
    EXPECT_EQ(server.Requests().back().body, R"({"title":"Title","game_id":""})");
    server.ClearRequests();
    ASSERT_EQ(Update("", ""), 0);
    EXPECT_EQ(server.Requests().back().body, R"({"game_id":""})");

    // A title that is not UTF-8 would make a body that is not JSON: refused before the
    // lookups, the report naming it.
    server.ClearRequests();
    EXPECT_EQ(Update("caf\xE9", "Fortnite"), ResultInvalidArgument);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_NE(std::string(LastReport().serviceMessage).find("status"), std::string::npos)
        << LastReport().serviceMessage;

    // A channel Twitch lists no user for is not updated either.
    server.ClearRequests();
    answers["/helix/users"] = ScriptedAnswer::Ok(R"({"data":[]})");
    EXPECT_EQ(Update("Title", "Fortnite", "nobody"), ResultFailed);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_STREQ(LastReport().step, "user \"nobody\" unknown to Twitch");
}

TEST_F(TwitchHelix, TitlesReadBackExactlyFromTheBody) {
    const std::string titles[] = {
        R"(Say "hi" \ o/)",
        "Tabs\tand\nlines\r\x01\x1f",
        "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAE",
        "{\"title\":\"injected\"}",
        "Let's play // 100% & more",
    };
    for (const std::string& title : titles) {
        server.ClearRequests();
        ASSERT_EQ(Update(title.c_str(), "Fortnite"), 0) << title;
        const nlohmann::json body = nlohmann::json::parse(server.Requests().back().body);
        EXPECT_EQ(body.size(), 2u) << title;
        EXPECT_EQ(body.at("title").get<std::string>(), title);
        EXPECT_EQ(body.at("game_id").get<std::string>(), "33214");
    }
}

TEST_F(TwitchHelix, ValuesAndTheirBuffers) {
    // A user without an ID, a key or a channel missing from the answer.
    answers["/helix/streams/key"] = ScriptedAnswer::Ok(R"({"data":[]})");
    EXPECT_EQ(StreamKey(), ResultValueMissing);
    keySize = 0;
    EXPECT_EQ(StreamKey(), ResultBufferTooSmall);
    answers["/helix/streams/key"] = ScriptedAnswer::Ok(kStreamKey);
    keySize = 30;  // the key has 30 characters: no room for its terminator
    EXPECT_EQ(StreamKey(), ResultBufferTooSmall);
    EXPECT_EQ(keySize, 30u);
    keySize = 31;
    EXPECT_EQ(StreamKey(), ResultOk);
    EXPECT_EQ(keySize, 30u);

    // The channel's values all fit or none is copied; one found is enough.
    Clear();
    statusSize = 10;
    EXPECT_EQ(Info(), ResultBufferTooSmall);
    EXPECT_EQ(name[0], 'x');
    EXPECT_EQ(nameSize, sizeof name);
    Clear();
    answers["/helix/channels"] = ScriptedAnswer::Ok(R"({"data":[]})");
    ASSERT_EQ(Info(), ResultOk);
    EXPECT_STREQ(name, "TwitchDev");
    EXPECT_STREQ(status, "");
    EXPECT_EQ(gameSize, 0u);

    answers["/helix/users"] = ScriptedAnswer::Ok(R"({"data":[]})");
    Clear();
    server.ClearRequests();
    EXPECT_EQ(StreamKey(), ResultValueMissing);
    EXPECT_EQ(Info(), ResultValueMissing);
    EXPECT_EQ(Targets(), (std::vector<std::string>{"GET /helix/users", "GET /helix/users"}));
}

TEST_F(TwitchHelix, NoClientIdNoRequest) {
    ASSERT_EQ(SetTwitchClientId(""), 0);
    EXPECT_EQ(StreamKey(), ResultInvalidArgument);
    EXPECT_NE(std::string(LastReport().step).find("SetTwitchClientId"), std::string::npos);
    EXPECT_EQ(Info(), ResultInvalidArgument);
    EXPECT_EQ(Update("t", "g"), ResultInvalidArgument);
    EXPECT_NE(std::string(LastReport().step).find("client ID"), std::string::npos);
    // A token with a line break is refused before any request, as in the v3 calls.
    ASSERT_EQ(SetTwitchClientId("id"), 0);
    EXPECT_EQ(StreamKey("tok\r\nX-Injected: 1"), ResultInvalidArgument);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(keySize, sizeof key);
}

// The legacy stream-key page is gone and would carry the password in clear: today's face
// asks nothing of it, whatever host is set, and says why; the buffer is left alone.
TEST_F(TwitchHelix, LegacyStreamKeyPageIsNotAsked) {
    PointAt("TwitchWebHost");
    EXPECT_EQ(GetJustinTVStreamKey("demo", "hunter2", key, &keySize), ResultInvalidArgument);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(keySize, sizeof key);
    EXPECT_EQ(key[0], 'x');
    const VendrelCallReport r = LastReport();
    EXPECT_STREQ(r.exportName, "GetJustinTVStreamKey");
    EXPECT_NE(std::string(r.serviceMessage).find("closed in 2014"), std::string::npos) << r.serviceMessage;
    EXPECT_NE(std::string(r.serviceMessage).find("plain HTTP"), std::string::npos) << r.serviceMessage;
    EXPECT_STREQ(r.host, "");
}

// Search Categories (https://dev.twitch.tv/docs/api/reference/#search-categories), in the
// shape of the reference's example answer.
const char* const kSearch =
    R"({"data":[{"box_art_url":"https://static-cdn.jtvnw.net/ttv-boxart/33214-52x72.jpg","name":"Fortnite",)"
    R"("id":"33214"},{"box_art_url":"https://static-cdn.jtvnw.net/ttv-boxart/1-52x72.jpg","name":"Fortnite: )"
    R"(Save the World","id":"509660"},{"box_art_url":"","name":"Fort Triumph","id":"497394"}],)"
    R"("pagination":{"cursor":"eyJiIjpudWxsLCJhIjp7IkN1cnNvciI6IjIwIn19"}})";
// Get Streams (https://dev.twitch.tv/docs/api/reference/#get-streams): a live stream, and
// the empty list Twitch gives for a channel that is offline.
const char* const kLiveStream =
    R"({"data":[{"id":"40952121085","user_id":"141981764","user_login":"twitchdev","user_name":"TwitchDev",)"
    R"("game_id":"509670","game_name":"Science & Technology","type":"live","title":"TwitchDev Monthly Update",)"
    R"("tags":["English"],"viewer_count":78365,"started_at":"2021-03-10T15:04:21Z","language":"en",)"
    R"("thumbnail_url":"https://static-cdn.jtvnw.net/previews-ttv/live_user_twitchdev-{width}x{height}.jpg",)"
    R"("tag_ids":[],"is_mature":false}],"pagination":{}})";
const char* const kOffline = R"({"data":[],"pagination":{}})";

// A name of 300 bytes whose 255th byte falls inside a three-byte character ("€").
std::string LongName() { return std::string(254, 'a') + "\xE2\x82\xAC" + std::string(43, 'b'); }

TEST_F(TwitchHelix, CategorySearchAsksTheFirstPageOfItsRoom) {
    answers["/helix/search/categories"] = ScriptedAnswer::Ok(kSearch);
    TwitchCategory found[4];
    std::memset(found, 'x', sizeof found);
    int count = 4;
    ASSERT_EQ(SearchTwitchCategories("cfabdegwdoklmawdzdo98xt2fo512y", "fort nite&x", found, &count), 0);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method + " " + request.target, "GET /helix/search/categories?query=fort%20nite%26x&first=4");
    EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders),
              (std::vector<std::string>{"Accept: */*", "Authorization: Bearer cfabdegwdoklmawdzdo98xt2fo512y",
                                        "Client-Id: wbmytr93xzw8zbg0p1izqyzzc5mbiz"}));
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(found[0].id, "33214");
    EXPECT_STREQ(found[0].name, "Fortnite");
    EXPECT_STREQ(found[1].name, "Fortnite: Save the World");
    EXPECT_STREQ(found[2].id, "497394");
    EXPECT_EQ(found[3].id[0], 'x') << "an entry past those found was written";

    // Room for one: one asked for, one written even when Twitch sends more; a capacity past
    // Twitch's page asks for its 100.
    server.ClearRequests();
    count = 1;
    ASSERT_EQ(SearchTwitchCategories("t", "fort", found, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_NE(server.OnlyRequest().target.find("&first=1"), std::string::npos);
    server.ClearRequests();
    std::vector<TwitchCategory> many(500);
    count = 500;
    ASSERT_EQ(SearchTwitchCategories("t", "fort", many.data(), &count), 0);
    EXPECT_NE(server.OnlyRequest().target.find("&first=100"), std::string::npos);

    answers["/helix/search/categories"] = ScriptedAnswer::Ok(kOffline);
    count = 4;
    ASSERT_EQ(SearchTwitchCategories("t", "zzzz", found, &count), 0);
    EXPECT_EQ(count, 0);
}

// A name too long for its field is cut at a whole character; an ID that does not fit, or an
// answer that breaks off, writes nothing and says so.
TEST_F(TwitchHelix, CategorySearchFieldsAndBrokenAnswers) {
    TwitchCategory found[2];
    int count = 2;
    answers["/helix/search/categories"] =
        ScriptedAnswer::Ok(R"({"data":[{"name":")" + LongName() + R"(","id":"1"}]})");
    ASSERT_EQ(SearchTwitchCategories("t", "a", found, &count), 0);
    EXPECT_EQ(std::string(found[0].name), std::string(254, 'a'));

    const std::string broken[] = {
        R"({"data":[{"name":"x","id":")" + std::string(32, '9') + R"("}]})",
        std::string(kSearch).substr(0, 120),
        "<html>Sign in to the network</html>",
    };
    const int results[] = {ResultBufferTooSmall, ResultFailed, ResultFailed};
    for (int i = 0; i < 3; ++i) {
        answers["/helix/search/categories"] = ScriptedAnswer::Ok(broken[i]);
        std::memset(found, 'x', sizeof found);
        count = 2;
        EXPECT_EQ(SearchTwitchCategories("t", "a", found, &count), results[i]) << broken[i];
        EXPECT_EQ(count, 2);
        EXPECT_EQ(found[0].id[0], 'x');
    }
}

TEST_F(TwitchHelix, StreamStatusLiveAndOffline) {
    answers["/helix/streams"] = ScriptedAnswer::Ok(kLiveStream);
    TwitchStreamStatus stream;
    std::memset(&stream, 'x', sizeof stream);
    ASSERT_EQ(GetTwitchStreamStatus("cfabdegwdoklmawdzdo98xt2fo512y", "twitch dev/x", &stream), 0);
    const ReceivedRequest request = server.OnlyRequest();
    EXPECT_EQ(request.method + " " + request.target, "GET /helix/streams?user_login=twitch%20dev%2Fx");
    EXPECT_EQ(OwnHeaderLines(request, kOwnHeaders).size(), 3u);
    EXPECT_EQ(stream.live, 1);
    EXPECT_EQ(stream.viewerCount, 78365);
    EXPECT_STREQ(stream.startedAt, "2021-03-10T15:04:21Z");
    EXPECT_STREQ(stream.title, "TwitchDev Monthly Update");
    EXPECT_STREQ(stream.gameName, "Science & Technology");

    // Offline: the whole record cleared, not only `live`.
    answers["/helix/streams"] = ScriptedAnswer::Ok(kOffline);
    ASSERT_EQ(GetTwitchStreamStatus("t", "twitchdev", &stream), 0);
    const TwitchStreamStatus empty{};
    EXPECT_EQ(std::memcmp(&stream, &empty, sizeof stream), 0);

    // A title past its field is cut at a whole character; an answer cut off changes nothing.
    answers["/helix/streams"] =
        ScriptedAnswer::Ok(R"({"data":[{"title":")" + LongName() + R"(","started_at":"2021-03-10T15:04:21Z"}]})");
    ASSERT_EQ(GetTwitchStreamStatus("t", "twitchdev", &stream), 0);
    EXPECT_EQ(std::string(stream.title), std::string(254, 'a'));
    EXPECT_EQ(stream.viewerCount, 0);
    answers["/helix/streams"] = ScriptedAnswer::Ok(std::string(kLiveStream).substr(0, 200));
    std::memset(&stream, 'x', sizeof stream);
    EXPECT_EQ(GetTwitchStreamStatus("t", "twitchdev", &stream), ResultFailed);
    EXPECT_EQ(stream.title[0], 'x');
}

// What the new calls refuse before any request: their own arguments, no client ID, and the
// original face, which has no such calls (the report says why).
TEST_F(TwitchHelix, NewCallsRefuseBeforeAnyRequest) {
    TwitchCategory found[1];
    TwitchStreamStatus stream;
    int count = 1, none = 0;
    const std::vector<std::function<int()>> refused = {
        [&] { return SearchTwitchCategories("t", "", found, &count); },
        [&] { return SearchTwitchCategories("t", "fort", found, &none); },
        [&] { return SearchTwitchCategories("t", "fort", nullptr, &count); },
        [&] { return SearchTwitchCategories(nullptr, "fort", found, &count); },
        [&] { return GetTwitchStreamStatus("t", "", &stream); },
        [&] { return GetTwitchStreamStatus("t", "twitchdev", nullptr); },
        [&] { return GetTwitchStreamStatus(nullptr, "twitchdev", &stream); },
    };
    for (const auto& call : refused) EXPECT_EQ(call(), ResultInvalidArgument);
    ASSERT_EQ(SetTwitchClientId(""), 0);
    EXPECT_EQ(SearchTwitchCategories("t", "fort", found, &count), ResultInvalidArgument);
    EXPECT_EQ(GetTwitchStreamStatus("t", "twitchdev", &stream), ResultInvalidArgument);
    EXPECT_NE(std::string(LastReport().step).find("SetTwitchClientId"), std::string::npos);
    ASSERT_EQ(SetTwitchClientId("id"), 0);
    ASSERT_EQ(SetVendrelSetting("ServiceApi", "original"), 0);
    EXPECT_EQ(SearchTwitchCategories("t", "fort", found, &count), ResultInvalidArgument);
    EXPECT_EQ(GetTwitchStreamStatus("t", "twitchdev", &stream), ResultInvalidArgument);
    EXPECT_NE(std::string(LastReport().serviceMessage).find("ServiceApi is original"), std::string::npos);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(server.RequestCount(), 0u);
}

// A token read from a file with its newline: every call refuses it before any request, and
// the report names the argument instead of leaving the host a bare -2.
TEST_F(TwitchHelix, TokenWithALineBreakIsNamed) {
    const char* const token = "cfabdegwdoklmawdzdo98xt2fo512y\n";
    TwitchCategory found[1];
    TwitchStreamStatus stream;
    int room = 1;
    char login[64], id[64], scopes[64];
    unsigned loginSize = sizeof login, idSize = sizeof id, scopesSize = sizeof scopes;
    int expires = 0;
    const std::vector<std::function<int()>> calls = {
        [&] { return StreamKey(token); },
        [&] { return Info(token); },
        [&] { return SetTwitchChannelInfo(token, "twitchdev", "t", ""); },
        [&] { return SearchTwitchCategories(token, "fort", found, &room); },
        [&] { return GetTwitchStreamStatus(token, "twitchdev", &stream); },
        [&] { return CheckTwitchAccessToken(token, login, &loginSize, id, &idSize, scopes, &scopesSize, &expires); },
        [&] { return RevokeTwitchToken("client", token); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](), ResultInvalidArgument) << i;
        const VendrelCallReport r = LastReport();
        EXPECT_STREQ(r.step, "") << i;
        EXPECT_NE(std::string(r.serviceMessage).find("holds a line break"), std::string::npos) << r.serviceMessage;
        EXPECT_EQ(std::string(r.serviceMessage).find("cfabdeg"), std::string::npos);
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

// A spent rate limit (https://dev.twitch.tv/docs/api/guide/#twitch-rate-limits): 429 with
// Ratelimit-Reset, the Unix time the bucket fills again. The call gives -18 and both the
// report and GetVendrelLastCallRetryAfter carry the wait.
TEST_F(TwitchHelix, SpentRateLimitNamesTheWait) {
    ScriptedAnswer spent = ScriptedAnswer::Status(429, ErrorBody(429, "Too Many Requests", ""));
    const long reset = static_cast<long>(std::time(nullptr)) + 30;
    spent.headers = {"Ratelimit-Limit: 800", "Ratelimit-Remaining: 0", "Ratelimit-Reset: " + std::to_string(reset)};
    server.SetHandler([&](const ReceivedRequest&) { return spent; });
    ingest.SetHandler([&](const ReceivedRequest&) { return spent; });
    TwitchStreamStatus stream;
    int count = 0;
    const std::vector<std::function<int()>> calls = {
        [&] { return StreamKey(); },
        [&] { return GetTwitchStreamStatus("t", "twitchdev", &stream); },
        [&] { return GetTwitchIngestServerCount(&count); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](), ResultRateLimited) << i;
        const VendrelCallReport r = LastReport();
        int seconds = 0;
        ASSERT_EQ(GetVendrelLastCallRetryAfter(&seconds), 0);
        EXPECT_GE(seconds, 28) << i;
        EXPECT_LE(seconds, 30) << i;
        EXPECT_NE(std::string(r.serviceMessage).find("Too Many Requests; Twitch asks to wait"), std::string::npos)
            << r.serviceMessage;
    }
    // Without the header the code stays; no wait is made up.
    spent.headers.clear();
    EXPECT_EQ(StreamKey(), ResultRateLimited);
    int seconds = -1;
    ASSERT_EQ(GetVendrelLastCallRetryAfter(&seconds), 0);
    EXPECT_EQ(seconds, 0);
    EXPECT_STREQ(LastReport().serviceMessage, "Too Many Requests");
}

}  // namespace
