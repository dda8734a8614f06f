// vendrel-sim's services run in-process and driven through the library's exports, the road
// a host takes: the settings file the simulator writes, applied line by line, points the
// library at it; then every service it fakes, with the demo credentials and without.
#include <gtest/gtest.h>

#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/exchange.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "sim/http.hpp"
#include "sim/simulator.hpp"
#include "support/go_live_records.hpp"
#include "support/sim_program.hpp"
#include "vendrel.h"

using namespace vendrel;
using vendrel::sim::Simulator;

namespace {

constexpr char kTwitchToken[] = "sim-twitch-token";
constexpr char kStreamKey[] = "live_123456_simulatedstreamkey";
constexpr char kGoogleClientId[] = "sim-client-id.apps.googleusercontent.com";
constexpr char kGoogleToken[] = "sim-youtube-token";
constexpr char kDefaultBroadcast[] = "simPersist1";

YoutubeOauth2Client GoogleClient(int flowKind) {
    YoutubeOauth2Client client{};
    std::snprintf(client.clientId, sizeof client.clientId, "%s", kGoogleClientId);
    std::snprintf(client.clientSecret, sizeof client.clientSecret, "%s", "sim-client-secret");
    client.flowKind = flowKind;
    return client;
}

struct Tokens {
    int result;
    std::string access, refresh;
    int expiresIn;
};
Tokens PollTokens(const YoutubeOauth2Client& client, const char* code) {
    char access[VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY], refresh[VENDREL_GOOGLE_REFRESH_TOKEN_CAPACITY];
    unsigned accessSize = sizeof access, refreshSize = sizeof refresh;
    int expiresIn = 0;
    const int result = GetYoutubeAccessToken(&client, code, access, &accessSize, &expiresIn, refresh, &refreshSize);
    if (result != 0) return {result, {}, {}, 0};
    return {result, access, refresh, expiresIn};
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The simulator in-process, playing the services in the mode given, with the library pointed
// at it by its settings file.
class SimulatedAs : public ::testing::Test {
protected:
    explicit SimulatedAs(sim::ServiceApi api)
        : simulator{[this](const std::string& line) {
                        std::lock_guard<std::mutex> lock(logMutex);
                        log.push_back(line);
                    },
                    0, api} {}

    void SetUp() override {
        ResetSettings();
        ASSERT_EQ(SetVendrelProxy(""), 0);
        ASSERT_EQ(SetTwitchClientId("sim-test-client"), 0);
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vendrel-sim-test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        settingsPath = folder + "/sim.settings";

        // As the command line does with the file: every line that is not a comment is a
        // setting, and each must be taken.
        std::string error;
        ASSERT_TRUE(sim::WriteSettingsFile(settingsPath, simulator.SettingsText(), error)) << error;
        for (const std::string& line : Lines(ReadFile(settingsPath))) {
            if (line.empty() || line[0] == '#') continue;
            const std::size_t equals = line.find('=');
            ASSERT_NE(equals, std::string::npos) << line;
            EXPECT_EQ(SetVendrelSetting(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str()), 0)
                << line;
        }
        // A simulator whose settings name no face of the services answers as the recipes expect.
        if (simulator.SettingsText().find("ServiceApi=") == std::string::npos) {
            ASSERT_EQ(SetVendrelSetting("ServiceApi", "original"), 0);
        }
    }
    void TearDown() override {
        ResetSettings();
        SetTwitchClientId("");
        std::remove(settingsPath.c_str());
        ::rmdir(folder.c_str());
    }

    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> lock(logMutex);
        return log;
    }

    struct Channel {
        int result;
        std::string displayName, status, game;
    };
    static Channel ReadChannel(const char* token) {
        char name[256], status[256], game[256];
        unsigned nameSize = sizeof name, statusSize = sizeof status, gameSize = sizeof game;
        const int result = GetTwitchChannelInfo(token, name, &nameSize, status, &statusSize, game, &gameSize);
        if (result != 0) return {result, {}, {}, {}};
        return {result, std::string(name, nameSize), std::string(status, statusSize), std::string(game, gameSize)};
    }

    // One request to the control interface; the answer's status and its body as JSON.
    struct ControlAnswer {
        long status;
        nlohmann::json body;
    };
    ControlAnswer Control(Method method, const std::string& path, std::optional<std::string> body = {}) {
        const Answer answer = Exchange(
            Request::Custom(method, "http://127.0.0.1:" + std::to_string(simulator.controlPort()) + path, std::move(body))
                .Header("Content-Type: application/json"));
        EXPECT_TRUE(answer.Completed()) << path;
        return {answer.status(), nlohmann::json::parse(answer.body(), nullptr, false)};
    }
    void Fault(const std::string& json) { ASSERT_EQ(Control(Method::Post, "/faults", json).status, 200) << json; }
    void Scenario(const std::string& json) { ASSERT_EQ(Control(Method::Post, "/scenario", json).status, 200) << json; }
    nlohmann::json Journal() { return Control(Method::Get, "/journal").body["entries"]; }

    std::string folder;
    std::string settingsPath;
    std::mutex logMutex;
    std::vector<std::string> log;
    Simulator simulator;
};

// As the library's recipes expect the services.
class Simulated : public SimulatedAs {
protected:
    Simulated() : SimulatedAs(sim::ServiceApi::Original) {}
};

// As the services answer today.
class SimulatedToday : public SimulatedAs {
protected:
    SimulatedToday() : SimulatedAs(sim::ServiceApi::Current) {}
};

TEST_F(Simulated, SettingsFileIsWrittenWholeAndNamesEveryService) {
    const std::string text = ReadFile(settingsPath);
    EXPECT_EQ(text, simulator.SettingsText());
    EXPECT_FALSE(Exists(settingsPath + ".tmp"));

    std::vector<std::string> names;
    std::string pingPort, caBundle;
    for (const std::string& line : Lines(text)) {
        if (line.rfind("# PingPort=", 0) == 0) pingPort = line.substr(11);
        if (line.empty() || line[0] == '#') continue;
        names.push_back(line.substr(0, line.find('=')));
        if (names.back() == "CaBundle") caBundle = line.substr(9);
    }
    // Every host setting of both modes, so that neither reaches a production host.
    EXPECT_EQ(names, (std::vector<std::string>{"ServiceApi", "TwitchApiHost", "TwitchIngestHost", "TwitchIdHost",
                                               "TwitchWebHost", "HitboxApiHost", "HitboxAppToken", "HitboxAppHash",
                                               "NicoSecureHost", "NicoSecurePort", "NicoLiveHost", "NicoLivePort",
                                               "GoogleAccountsHost", "GoogleOAuthHost", "GoogleApisHost",
                                               "UStreamWebHost", "UStreamApiHost", "UStreamGatewayHost",
                                               "UStreamClientId", "UStreamClientCredential", "CaBundle"}));
    EXPECT_NE(text.find("\nServiceApi=original\n"), std::string::npos);
    ASSERT_FALSE(caBundle.empty());
    EXPECT_EQ(caBundle[0], '/');
    EXPECT_TRUE(Exists(caBundle));

    // The probe's port is a comment, and the listener behind it takes the probe.
    ASSERT_EQ(pingPort, std::to_string(simulator.pingPort()));
    int latency = -1;
    EXPECT_EQ(TwitchPing("127.0.0.1", pingPort.c_str(), &latency), 0);
    EXPECT_GE(latency, 0);

    // A second writing replaces the file whole; a folder that is not there leaves nothing.
    std::string error;
    ASSERT_TRUE(sim::WriteSettingsFile(settingsPath, "TwitchApiHost=localhost:1\n", error));
    EXPECT_EQ(ReadFile(settingsPath), "TwitchApiHost=localhost:1\n");
    const std::string nowhere = folder + "/missing/sim.settings";
    EXPECT_FALSE(sim::WriteSettingsFile(nowhere, "X=1\n", error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_FALSE(Exists(nowhere));
}

TEST_F(Simulated, TwitchIngestListHasFourServers) {
    int count = 0;
    ASSERT_EQ(GetTwitchIngestServerCount(&count), 0);
    ASSERT_EQ(count, 4);
    std::vector<std::string> names;
    for (unsigned i = 0; i < 4; ++i) {
        char name[128], url[128];
        unsigned nameSize = sizeof name, urlSize = sizeof url;
        ASSERT_EQ(GetTwitchIngestServer(i, name, &nameSize, url, &urlSize), 0);
        names.push_back(name);
        const std::string base = url;
        EXPECT_EQ(base.rfind("rtmp://", 0), 0u) << base;
        EXPECT_EQ(base.substr(base.size() - 5), "/app/") << base;
    }
    // The library hands the answer's last server out first and its first last.
    EXPECT_EQ(names, (std::vector<std::string>{"Asia: Tokyo, JP", "US East: Ashburn, VA",
                                               "EU: Frankfurt, DE", "US West: San Jose, CA"}));

    ASSERT_EQ(SetTwitchClientId(""), 0);  // the API wants a client ID: 400
    EXPECT_EQ(GetTwitchIngestServerCount(&count), ResultFailed);
}

TEST_F(Simulated, TwitchStreamKeyForTheTokenOnly) {
    char key[128];
    unsigned keySize = sizeof key;
    ASSERT_EQ(GetTwitchStreamKeybyImplicitGrant(kTwitchToken, key, &keySize), 0);
    EXPECT_EQ(std::string(key, keySize), kStreamKey);

    keySize = sizeof key;
    EXPECT_EQ(GetTwitchStreamKeybyImplicitGrant("someone-elses-token", key, &keySize), ResultUnauthorized);
    EXPECT_EQ(GetTwitchStreamKeybyImplicitGrant("", key, &keySize), ResultUnauthorized);
    ASSERT_EQ(SetTwitchClientId(""), 0);
    EXPECT_EQ(GetTwitchStreamKeybyImplicitGrant(kTwitchToken, key, &keySize), ResultFailed);
}

TEST_F(Simulated, TwitchChannelSetThenReadBack) {
    const Channel before = ReadChannel(kTwitchToken);
    ASSERT_EQ(before.result, 0);
    EXPECT_EQ(before.displayName, "Sim Channel");
    EXPECT_EQ(before.status, "Playing in the simulator");
    EXPECT_EQ(before.game, "Simulated Game");

    // Text that only survives when both sides escape and unescape it properly.
    const std::string status = "Live: \"road\" \\ 100% & more\ttabbed\nsecond line \xC3\xBC";
    const std::string game = "Game/2 {\x01}";
    ASSERT_EQ(SetTwitchChannelInfo(kTwitchToken, "simchannel", status.c_str(), game.c_str()), 0);
    const Channel after = ReadChannel(kTwitchToken);
    ASSERT_EQ(after.result, 0);
    EXPECT_EQ(after.status, status);
    EXPECT_EQ(after.game, game);
    EXPECT_EQ(after.displayName, "Sim Channel");

    // Neither another channel nor another token changes anything.
    EXPECT_EQ(SetTwitchChannelInfo(kTwitchToken, "otherchannel", "x", "y"), ResultFailed);
    EXPECT_EQ(SetTwitchChannelInfo("wrong-token", "simchannel", "x", "y"), ResultUnauthorized);
    EXPECT_EQ(ReadChannel("wrong-token").result, ResultUnauthorized);
    EXPECT_EQ(ReadChannel(kTwitchToken).status, status);
}

TEST_F(Simulated, LegacyStreamKeyPageTakesTheDemoLogin) {
    const struct {
        const char* login;
        const char* password;
        int result;
    } cases[] = {
        {"demo", "demo-password", 0},
        {"demo", "wrong-password", ResultValueMissing},
        {"demo", "demo-password&x=1", ResultValueMissing},  // a decoded "&" stays in the value
        {"someone", "demo-password", ResultValueMissing},
        {"", "", ResultValueMissing},
    };
    for (const auto& c : cases) {
        char key[128] = {};
        unsigned keySize = sizeof key;
        EXPECT_EQ(GetJustinTVStreamKey(c.login, c.password, key, &keySize), c.result) << c.login << " " << c.password;
        if (c.result == 0) {
            EXPECT_STREQ(key, kStreamKey);
        }
    }
}

TEST_F(Simulated, HitboxChecksBothWays) {
    const struct {
        int (*check)(const char*, char*, int*);
        const char* value;
        const char* verdict;
    } cases[] = {
        {GetHITBOXCheckAccessToken, "sim-hitbox-token", "true"},
        {GetHITBOXCheckAccessToken, "expired-token", "false"},
        {GetHITBOXCheckAccessToken, "", "false"},
        {GetHITBOXCheckUserAccess, "simcaster", "true"},
        {GetHITBOXCheckUserAccess, "viewer", "false"},
        {GetHITBOXCheckUserAccess, "simcaster2", "false"},
    };
    for (const auto& c : cases) {
        char verdict[8] = {};
        int verdictSize = -1;
        ASSERT_EQ(c.check(c.value, verdict, &verdictSize), 0) << c.value;
        EXPECT_STREQ(verdict, c.verdict) << c.value;
        EXPECT_EQ(verdictSize, static_cast<int>(std::strlen(c.verdict)));
    }
}

TEST_F(Simulated, HitboxSignInThenStreamKey) {
    char token[128] = {};
    unsigned tokenSize = sizeof token;
    ASSERT_EQ(GetHitBoxAccessTokenByAccount("simcaster", "demo-password", token, &tokenSize), 0);
    ASSERT_STREQ(token, "sim-hitbox-token");
    tokenSize = sizeof token;
    EXPECT_EQ(GetHitBoxAccessTokenByAccount("simcaster", "wrong", token, &tokenSize), ResultValueMissing);
    // A quote in the password must stay inside its JSON string.
    EXPECT_EQ(GetHitBoxAccessTokenByAccount("simcaster", "demo-password\",\"x\":\"", token, &tokenSize),
              ResultValueMissing);

    char name[64] = {};
    unsigned nameSize = sizeof name;
    ASSERT_EQ(GetHitBoxUserName("sim-hitbox-token", name, &nameSize), 0);
    EXPECT_STREQ(name, "simcaster");
    EXPECT_EQ(GetHitBoxUserName("someone-elses", name, &nameSize), ResultUnauthorized);

    char key[128] = {};
    unsigned keySize = sizeof key;
    ASSERT_EQ(GetHitBoxStreamKey("sim-hitbox-token", "SimCaster", key, &keySize), 0);
    EXPECT_STREQ(key, "simcaster?key=simkey123456");
    keySize = sizeof key;
    EXPECT_EQ(GetHitBoxStreamKey("sim-hitbox-token", "otherchannel", key, &keySize), ResultUnauthorized);
    EXPECT_EQ(GetHitBoxStreamKey("stale-token", "simcaster", key, &keySize), ResultUnauthorized);

    // The request token is exchanged only for the application the settings name.
    char access[128] = {};
    unsigned accessSize = sizeof access;
    ASSERT_EQ(GetHitBoxAccessToken("sim-request-token", access, &accessSize), 0);
    EXPECT_STREQ(access, "sim-hitbox-access");
    EXPECT_EQ(GetHitBoxAccessToken("made-up", access, &accessSize), ResultUnauthorized);
    ASSERT_EQ(SetVendrelSetting("HitboxAppHash", "other-hash"), 0);
    EXPECT_EQ(GetHitBoxAccessToken("sim-request-token", access, &accessSize), ResultUnauthorized);

    int count = 0;
    ASSERT_EQ(GetHITBOXIngestServerCount(&count), 0);
    ASSERT_EQ(count, 3);
    char where[64], url[128];
    unsigned whereSize = sizeof where, urlSize = sizeof url;
    ASSERT_EQ(GetHITBOXIngestServer(2, where, &whereSize, url, &urlSize), 0);
    EXPECT_STREQ(url, "rtmp://live.fra.hitbox.sim.invalid/push");  // the first comes last
}

TEST_F(Simulated, GoogleDeviceFlowPolledToTheTokensThenUserInfo) {
    YoutubeDeviceCode device{};
    ASSERT_EQ(SendYoutubeOauth2Request(kGoogleClientId, &device), 0);
    EXPECT_STREQ(device.deviceCode, "sim-device-code");
    EXPECT_STREQ(device.userCode, "SIM-CODE");
    EXPECT_STREQ(device.verificationUrl, "https://localhost/device");
    EXPECT_EQ(device.expiresIn, 1800);
    EXPECT_EQ(device.interval, 1);

    // Waiting, then slower, then the tokens, and the tokens again on later polls.
    const YoutubeOauth2Client client = GoogleClient(0);
    const int expected[] = {ResultPending, ResultSlowDown, 0, 0};
    for (const int result : expected) {
        const Tokens tokens = PollTokens(client, device.deviceCode);
        ASSERT_EQ(tokens.result, result);
        if (result != 0) continue;
        EXPECT_EQ(tokens.access, kGoogleToken);
        EXPECT_EQ(tokens.refresh, "sim-refresh-token");
        EXPECT_EQ(tokens.expiresIn, 3600);
    }
    // A new device code starts the wait over; a code the service never issued gets nothing.
    ASSERT_EQ(SendYoutubeUploadOauth2Request(kGoogleClientId, &device), 0);
    EXPECT_EQ(PollTokens(client, device.deviceCode).result, ResultPending);
    EXPECT_EQ(PollTokens(client, "made-up-code").result, ResultFailed);
    EXPECT_EQ(SendYoutubeOauth2Request("someone-elses-client", &device), ResultFailed);

    // The authorization code and the refresh token give a token the APIs take.
    const Tokens granted = PollTokens(GoogleClient(1), "sim-auth-code");
    ASSERT_EQ(granted.result, 0);
    EXPECT_EQ(granted.refresh, "sim-refresh-token");
    char access[256];
    unsigned accessSize = sizeof access;
    int expiresIn = 0;
    ASSERT_EQ(RefreshYoutubeAccessToken(&client, "sim-refresh-token", access, &accessSize, &expiresIn), 0);
    EXPECT_STREQ(access, kGoogleToken);
    EXPECT_EQ(expiresIn, 3600);
    accessSize = sizeof access;
    EXPECT_EQ(RefreshYoutubeAccessToken(&client, "revoked", access, &accessSize, &expiresIn), ResultFailed);

    char name[64], email[64];
    unsigned nameSize = sizeof name, emailSize = sizeof email;
    ASSERT_EQ(GetYoutubeUserInfo(kGoogleToken, name, &nameSize, email, &emailSize), 0);
    EXPECT_STREQ(name, "Sim User");
    EXPECT_STREQ(email, "sim.user@example.com");
    nameSize = sizeof name;
    EXPECT_EQ(GetYoutubeUserName("stale", name, &nameSize), ResultUnauthorized);
}

struct States {
    int result, broadcast, stream;
};
States ReadStates(const YoutubeOauth2Client& client, const char* broadcastId, const char* streamId) {
    int broadcast = -1, stream = -1;
    const int result = GetYoutubeBroadcastEventStatus(&client, kGoogleToken, broadcastId, streamId, &broadcast, &stream);
    return {result, broadcast, stream};
}

TEST_F(Simulated, YoutubeBroadcastCreatedTestedLiveCompletedThenDeleted) {
    const YoutubeOauth2Client client = GoogleClient(0);
    YoutubeBroadcastInfo info{};
    std::snprintf(info.title, sizeof info.title, "%s", "Sim's \"first\" road");
    std::snprintf(info.description, sizeof info.description, "%s", "Line one\nline two");
    std::snprintf(info.privacyStatus, sizeof info.privacyStatus, "%s", "unlisted");
    info.enableEmbed = 1;
    info.recordFromStart = 1;
    YoutubeStreamInfo stream{};
    std::snprintf(stream.format, sizeof stream.format, "%s", "1080p");
    YoutubeVideoInfo video{};
    std::snprintf(video.title, sizeof video.title, "%s", "Sim's \"first\" road");
    std::snprintf(video.tags, sizeof video.tags, "%s", "sim\nroad test");
    std::snprintf(video.categoryId, sizeof video.categoryId, "%s", "22");
    ASSERT_EQ(CreateYoutubeBroadcastEvent(&client, kGoogleToken, &info, &stream, &video, 1), 0);
    const std::string id = info.id, streamId = info.boundStreamId;
    ASSERT_FALSE(id.empty());
    ASSERT_FALSE(streamId.empty());
    EXPECT_STREQ(stream.ingestionAddress, "rtmp://a.rtmp.youtube.sim.invalid/live2");
    EXPECT_STRNE(stream.streamName, "");

    // The list holds the default broadcast and the new one, as they were written.
    int count = 0;
    YoutubeBroadcastList* list = GetYoutubeBroadcastList(&client, kGoogleToken, &count);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 2);
    YoutubeBroadcastInfo listed{};
    ASSERT_EQ(GetYoutubeBroadcastInfo(list, 1, &listed), 0);
    EXPECT_EQ(listed.id, id);
    EXPECT_EQ(listed.boundStreamId, streamId);
    EXPECT_STREQ(listed.title, info.title);
    EXPECT_STREQ(listed.description, info.description);
    EXPECT_STREQ(listed.privacyStatus, "unlisted");
    EXPECT_EQ(listed.enableEmbed, 1);
    EXPECT_EQ(listed.enableDvr, 0);
    EXPECT_EQ(listed.recordFromStart, 1);
    FreeYoutubeBroadcastList(list);

    YoutubeVideoInfo read{};
    ASSERT_EQ(GetYoutubeBroadcastVideoInfo(&client, kGoogleToken, id.c_str(), &read), 0);
    EXPECT_STREQ(read.title, video.title);
    EXPECT_STREQ(read.tags, video.tags);
    EXPECT_STREQ(read.categoryId, "22");

    // Ready (6) with its stream ready (5); live only after testing; the stream is active
    // (1) while tested and live, inactive (4) once the broadcast is complete (2).
    States states = ReadStates(client, id.c_str(), streamId.c_str());
    ASSERT_EQ(states.result, 0);
    EXPECT_EQ(states.broadcast, 6);
    EXPECT_EQ(states.stream, 5);
    EXPECT_EQ(SetYoutubeLiveStatus(&client, kGoogleToken, id.c_str(), 2), ResultForbidden);
    const struct {
        int liveStatus, broadcast, stream;
    } steps[] = {{1, 10, 1}, {1, 10, 1}, {2, 4, 1}, {3, 2, 4}};  // a repeated step is no fault
    for (const auto& step : steps) {
        ASSERT_EQ(SetYoutubeLiveStatus(&client, kGoogleToken, id.c_str(), step.liveStatus), 0) << step.liveStatus;
        states = ReadStates(client, id.c_str(), streamId.c_str());
        ASSERT_EQ(states.result, 0);
        EXPECT_EQ(states.broadcast, step.broadcast) << step.liveStatus;
        EXPECT_EQ(states.stream, step.stream) << step.liveStatus;
    }
    EXPECT_EQ(SetYoutubeLiveStatus(&client, kGoogleToken, id.c_str(), 1), ResultForbidden);
    // A completed broadcast drops out of the list.
    list = GetYoutubeBroadcastList(&client, kGoogleToken, &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 1);
    FreeYoutubeBroadcastList(list);

    ASSERT_EQ(DeleteYoutubeBroadcastEvent(&client, kGoogleToken, id.c_str(), streamId.c_str()), 0);
    EXPECT_EQ(ReadStates(client, id.c_str(), streamId.c_str()).result, ResultValueMissing);
    EXPECT_EQ(DeleteYoutubeBroadcastEvent(&client, kGoogleToken, id.c_str(), streamId.c_str()), ResultFailed);
    EXPECT_EQ(SetYoutubeLiveStatus(&client, "stale", kDefaultBroadcast, 1), ResultUnauthorized);
}

TEST_F(Simulated, YoutubeDefaultBroadcastStreamAndCategories) {
    const YoutubeOauth2Client client = GoogleClient(0);
    int valid = -1;
    ASSERT_EQ(CheckYoutubeAccessTokenValid(&client, kGoogleToken, &valid), 0);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(CheckYoutubeAccessTokenValid(&client, "stale", &valid), ResultUnauthorized);
    EXPECT_EQ(valid, 0);

    YoutubeBroadcastInfo info{};
    YoutubeStreamInfo stream{};
    ASSERT_EQ(GetDefaultStreamEX(&client, kGoogleToken, &info, &stream), 0);
    const std::string streamId = info.boundStreamId;
    EXPECT_STREQ(stream.streamName, "sim0-dflt-strm-key0");
    ASSERT_EQ(SetYoutubeStreamInfo(&client, kGoogleToken, streamId.c_str(), "480p"), 0);
    EXPECT_EQ(SetYoutubeStreamInfo(&client, kGoogleToken, streamId.c_str(), "999p"), ResultFailed);
    YoutubeStreamInfo read{};
    ASSERT_EQ(GetYoutubeStreamInfo(&client, kGoogleToken, streamId.c_str(), &read), 0);
    EXPECT_STREQ(read.format, "480p");
    EXPECT_STREQ(read.backupIngestionAddress, "rtmp://b.rtmp.youtube.sim.invalid/live2?backup=1");

    // The broadcast's update reaches its list entry.
    std::snprintf(info.id, sizeof info.id, "%s", kDefaultBroadcast);
    std::snprintf(info.title, sizeof info.title, "%s", "Renamed");
    std::snprintf(info.privacyStatus, sizeof info.privacyStatus, "%s", "private");
    ASSERT_EQ(SetYoutubeBroadcastInfo(&client, kGoogleToken, &info), 0);
    int count = 0;
    YoutubeBroadcastList* list = GetYoutubeBroadcastList(&client, kGoogleToken, &count);
    ASSERT_NE(list, nullptr);
    YoutubeBroadcastInfo listed{};
    ASSERT_EQ(GetYoutubeBroadcastInfo(list, 0, &listed), 0);
    EXPECT_STREQ(listed.title, "Renamed");
    EXPECT_STREQ(listed.privacyStatus, "private");
    FreeYoutubeBroadcastList(list);
    std::snprintf(info.id, sizeof info.id, "%s", "noSuchBcast");
    EXPECT_EQ(SetYoutubeBroadcastInfo(&client, kGoogleToken, &info), ResultFailed);

    // Only assignable categories are listed, and only they can be given to a video.
    YoutubeCategory categories[16] = {};
    ASSERT_EQ(GetYoutubeCategoryList(&client, kGoogleToken, "US", "en", categories, &count), 0);
    ASSERT_EQ(count, 6);
    EXPECT_STREQ(categories[0].title, "Film & Animation");
    EXPECT_STREQ(categories[3].id, "20");
    YoutubeVideoInfo video{};
    std::snprintf(video.title, sizeof video.title, "%s", "Renamed");
    std::snprintf(video.categoryId, sizeof video.categoryId, "%s", "18");
    EXPECT_EQ(SetYoutubeBroadcastVideoInfo(&client, kGoogleToken, kDefaultBroadcast, &video), ResultFailed);
    std::snprintf(video.categoryId, sizeof video.categoryId, "%s", "20");
    ASSERT_EQ(SetYoutubeBroadcastVideoInfo(&client, kGoogleToken, kDefaultBroadcast, &video), 0);
}

TEST_F(Simulated, UStreamTokenChannelsAndStreamAddress) {
    char token[128] = {};
    unsigned tokenSize = sizeof token;
    EXPECT_EQ(GetUStreamAccessToken("demo", "wrong", token, &tokenSize), ResultValueMissing);
    ASSERT_EQ(GetUStreamAccessToken("demo", "demo-password", token, &tokenSize), 0);
    ASSERT_STREQ(token, "sim-ustream-token");

    int count = 0;
    UStreamChannelEntry* list = nullptr;
    ASSERT_EQ(GetUStreamChannelList(token, &count, &list), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0].title, "Sim Channel One");
    EXPECT_STREQ(list[0].key, "simkey1");
    EXPECT_STREQ(list[1].title, "Sim Channel Two");
    EXPECT_STREQ(list[1].key, "simkey2");
    FreeUStreamChannelList(&list);
    EXPECT_EQ(GetUStreamChannelCount("stale", &count), ResultValueMissing);

    char page[256] = {};
    unsigned pageSize = sizeof page;
    ASSERT_EQ(GetUStreamChannelUrl(token, "simkey2", page, &pageSize), 0);
    EXPECT_STREQ(page, "http://www.ustream.sim.invalid/channel/sim-channel-two");

    // Each channel has its own broadcast authorization.
    const struct {
        const char* title;
        const char* url;
    } cases[] = {
        {"Sim Channel One", "rtmp://fms.ustream.sim.invalid/ustreamVideo/20000001?streamingKey=sim-streaming-key-1"},
        {"Sim Channel Two", "rtmp://fms.ustream.sim.invalid/ustreamVideo/20000002?streamingKey=sim-streaming-key-2"},
    };
    for (const auto& c : cases) {
        char url[256] = {}, name[64] = {};
        unsigned urlSize = sizeof url, nameSize = sizeof name;
        ASSERT_EQ(GetUStreamUrlStream(token, c.title, "-hd", url, &urlSize, name, &nameSize), 0) << c.title;
        EXPECT_STREQ(url, c.url);
        EXPECT_STREQ(name, "broadcaster/live-hd");
    }
    char url[256] = {}, name[64] = {};
    unsigned urlSize = sizeof url, nameSize = sizeof name;
    EXPECT_EQ(GetUStreamUrlStream(token, "No Such Channel", "", url, &urlSize, name, &nameSize), ResultValueMissing);
}

// The XML user API is plain HTTP on the channels API's host, which speaks HTTPS: the one
// UStreamApiHost of the settings file serves both.
TEST_F(Simulated, UStreamPasswordRoadThroughTheXmlApiAndTheGateway) {
    int count = 0;
    ASSERT_EQ(GetUStreamChannelCount("sim-ustream-token", &count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(GetUStreamChannelCountBy3rdParty("demo", &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(GetUStreamChannelCountBy3rdParty("nobody", &count), ResultValueMissing);
    char urlName[64] = {};
    unsigned urlNameSize = sizeof urlName;
    ASSERT_EQ(GetUStreamChannelNameBy3rdParty("demo", 1, urlName, &urlNameSize), 0);
    EXPECT_STREQ(urlName, "sim-channel-two");

    char rtmp[256] = {}, channelToken[64] = {};
    int rtmpSize = sizeof rtmp, channelTokenSize = sizeof channelToken;
    ASSERT_EQ(GetUStreamUrlStreamBy3rdParty("demo", "demo-password", urlName, rtmp, &rtmpSize, channelToken,
                                            &channelTokenSize),
              0);
    EXPECT_STREQ(rtmp, "rtmp://fms.ustream.sim.invalid/ustreamVideo/20000002");
    EXPECT_STREQ(channelToken, "sim-channel-token-2");
    rtmpSize = sizeof rtmp;
    channelTokenSize = sizeof channelToken;
    EXPECT_EQ(GetUStreamUrlStreamBy3rdParty("demo", "wrong", urlName, rtmp, &rtmpSize, channelToken, &channelTokenSize),
              ResultValueMissing);
}

TEST_F(Simulated, NicoStreamUrlForTheDemoAccount) {
    char url[256], stream[256];
    unsigned urlSize = sizeof url, streamSize = sizeof stream;
    int bitrate = -1;
    ASSERT_EQ(GetNicoNicoStreamURLandURL("demo@example.com", "demo-password", url, &urlSize, stream,
                                         &streamSize, &bitrate),
              0);
    EXPECT_EQ(std::string(url, urlSize), "rtmp://localhost/live?sim-rtmp-ticket");
    EXPECT_EQ(std::string(stream, streamSize), "lv123456789");
    EXPECT_EQ(bitrate, 1500);

    for (const auto& [mail, password] : {std::pair{"demo@example.com", "wrong"},
                                         std::pair{"other@example.com", "demo-password"}}) {
        urlSize = sizeof url;
        streamSize = sizeof stream;
        EXPECT_EQ(GetNicoNicoStreamURLandURL(mail, password, url, &urlSize, stream, &streamSize, &bitrate),
                  ResultLoginTicketMissing)
            << mail;
        EXPECT_EQ(urlSize, 0u);
    }
}

// The publish status answers the holder of a ticket that the login issued, and no one else.
TEST_F(Simulated, NicoPublishStatusOnlyForIssuedTickets) {
    const auto status = [](const std::string& ticket) {
        Answer answer = Exchange(Request::Get(UrlWithPort("http", Setting::NicoLiveHost, Setting::NicoLivePort,
                                                          "/api/getpublishstatus?ticket=" + UrlEscaped(ticket))));
        EXPECT_EQ(answer.status(), 200);
        return std::string(answer.body());
    };
    EXPECT_EQ(status("nicolive_antenna_madeup").find("<rtmp"), std::string::npos);
    EXPECT_EQ(status("").find("<rtmp"), std::string::npos);

    const Answer login = Exchange(
        Request::Post(UrlWithPort("https", Setting::NicoSecureHost, Setting::NicoSecurePort,
                                  "/secure/login?site=nicolive_antenna"),
                      "mail=demo%40example.com&password=demo-password")
            .Header("Content-Type: application/x-www-form-urlencoded"));
    const std::string body(login.body());
    const std::size_t start = body.find("<ticket>");
    const std::size_t end = body.find("</ticket>");
    ASSERT_NE(start, std::string::npos) << body;
    ASSERT_NE(end, std::string::npos) << body;
    const std::string ticket = body.substr(start + 8, end - start - 8);
    EXPECT_NE(status(ticket).find("<rtmp"), std::string::npos);
    EXPECT_EQ(status(ticket + "x").find("<rtmp"), std::string::npos);
}

// What the library cannot send: paths and methods off the routes, and a body that is not
// JSON, get the statuses a real server gives.
TEST_F(Simulated, RequestsOffTheRoutes) {
    const std::string twitch = GetSetting(Setting::TwitchApiHost);
    const std::string hitbox = GetSetting(Setting::HitboxApiHost);
    const auto put = [](const std::string& url, const std::string& body) {
        return Request::Custom(Method::Put, url, body)
            .Header("Client-ID: c")
            .Header(std::string("Authorization: OAuth ") + kTwitchToken);
    };
    const struct {
        Request request;
        long status;
    } cases[] = {
        {Request::Get("https://" + hitbox + "/nothing/here"), 404},
        {Request::Get("https://" + hitbox + "/user/"), 404},
        {Request::Custom(Method::Delete, "https://" + hitbox + "/user/simcaster", std::nullopt), 405},
        {Request::Get("https://" + twitch + "/kraken/channels"), 404},
        {put("https://" + twitch + "/kraken/channels/simchannel", "{\"channel\": {\"status\": \"open"), 400},
        {put("https://" + twitch + "/kraken/channels/simchannel", "{\"status\": \"x\"}"), 400},
    };
    for (const auto& c : cases) {
        const Answer answer = Exchange(c.request);
        ASSERT_TRUE(answer.Completed()) << c.request.url;
        EXPECT_EQ(answer.status(), c.status) << MethodName(c.request.method) << " " << c.request.url;
    }
    EXPECT_EQ(ReadChannel(kTwitchToken).status, "Playing in the simulator");
}

TEST_F(Simulated, RequestLogShowsNoSecrets) {
    char buffer[256];
    unsigned size = sizeof buffer;
    int verdictSize = 0, bitrate = 0;
    unsigned streamSize = sizeof buffer;
    ASSERT_EQ(GetJustinTVStreamKey("demo", "demo-password", buffer, &size), 0);
    size = sizeof buffer;
    ASSERT_EQ(GetTwitchStreamKeybyImplicitGrant(kTwitchToken, buffer, &size), 0);
    ASSERT_EQ(GetHITBOXCheckAccessToken("sim-hitbox-token", buffer, &verdictSize), 0);
    size = sizeof buffer;
    char stream[256];
    ASSERT_EQ(GetNicoNicoStreamURLandURL("demo@example.com", "demo-password", buffer, &size, stream,
                                         &streamSize, &bitrate),
              0);
    size = sizeof buffer;
    ASSERT_EQ(GetHitBoxUserName("sim-hitbox-token", buffer, &size), 0);
    int rtmpSize = sizeof buffer, tokenSize = sizeof stream;
    ASSERT_EQ(GetUStreamUrlStreamBy3rdParty("demo", "demo-password", "sim-channel-one", buffer, &rtmpSize, stream,
                                            &tokenSize),
              0);

    const std::vector<std::string> lines = Log();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[6], "UStream gateway: GET /json.php/Ustream.getStreamingServerByLogin/... -> 200");
    EXPECT_EQ(lines[0], "Twitch stream-key page: GET /live/stream_key -> 200");
    for (const std::string& line : lines) {
        for (const char* secret : {"demo-password", "password", kTwitchToken, "sim-hitbox-token",
                                   "nicolive_antenna", "demo%40", "ticket=", "3CE8D030", "3ce8d030"}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

TEST(SimHttp, QueryAndFormValuesArePercentDecoded) {
    const sim::Params params("mail=demo%40example.com&password=a%26b%2bc+d%3D&empty=&flag&x=1&x=2&bad=%zz%4");
    const struct {
        const char* name;
        const char* value;  // null: absent
    } cases[] = {
        {"mail", "demo@example.com"},
        {"password", "a&b+c d="},
        {"empty", ""},
        {"flag", ""},
        {"x", "1"},  // the first of two
        {"bad", "%zz%4"},
        {"missing", nullptr},
        {"a", nullptr},  // no pair is split at a decoded "&"
    };
    for (const auto& c : cases) {
        const auto value = params.Get(c.name);
        if (!c.value) {
            EXPECT_FALSE(value) << c.name;
        } else {
            ASSERT_TRUE(value) << c.name;
            EXPECT_EQ(*value, c.value) << c.name;
        }
    }
    // In a path a plus sign is itself.
    EXPECT_EQ(sim::PercentDecoded("a+b%2Fc%2f", false), "a+b/c/");
}

TEST(SimHttp, RoutesTakeExactPathsAndPrefixes) {
    sim::Router router;
    const auto named = [](std::string name) {
        return [name](const sim::Call& call) { return sim::ScriptedAnswer::Ok(name + "|" + call.rest); };
    };
    router.On("GET", "/kraken/channel", named("own"))
        .On("PUT", "/kraken/channels/", named("any"))
        .On("PUT", "/kraken/channels/special/", named("special"))
        .On("PUT", "/kraken/channels/exact", named("exact"));
    const struct {
        const char* method;
        const char* target;
        int status;
        const char* body;
    } cases[] = {
        {"GET", "/kraken/channel?x=1", 200, "own|"},
        {"GET", "/kraken/channels/simchannel", 405, ""},
        {"PUT", "/kraken/channels/sim%20channel", 200, "any|sim channel"},
        {"PUT", "/kraken/channels/special/x", 200, "special|x"},
        {"PUT", "/kraken/channels/exact", 200, "exact|"},
        {"PUT", "/kraken/channelsx", 404, ""},
        {"GET", "/kraken/channel/", 404, ""},
    };
    for (const auto& c : cases) {
        sim::ReceivedRequest request;
        request.method = c.method;
        request.target = c.target;
        const sim::ScriptedAnswer answer = router.Answer(request);
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(answer.body, c.body) << c.method << " " << c.target;
    }
}

}  // namespace

// ------------------------------------------------------------------ the control interface

TEST_F(Simulated, JournalRecordsARoadWithSecretsMasked) {
    char buffer[256];
    unsigned size = sizeof buffer;
    int verdictSize = 0;
    ASSERT_EQ(ReadChannel(kTwitchToken).result, 0);
    ASSERT_EQ(GetJustinTVStreamKey("demo", "demo-password", buffer, &size), 0);
    ASSERT_EQ(GetHITBOXCheckAccessToken("sim-hitbox-token", buffer, &verdictSize), 0);
    size = sizeof buffer;
    ASSERT_EQ(GetHitBoxUserName("sim-hitbox-token", buffer, &size), 0);
    char token[128];
    unsigned tokenSize = sizeof token;
    ASSERT_EQ(GetHitBoxAccessTokenByAccount("simcaster", "demo-password", token, &tokenSize), 0);
    // A value that says what was asked for stays; a token beside it does not.
    const YoutubeOauth2Client client = GoogleClient(0);
    ASSERT_EQ(SetYoutubeLiveStatus(&client, kGoogleToken, kDefaultBroadcast, 1), 0);
    size = sizeof buffer;
    ASSERT_EQ(GetHitBoxStreamKey("sim-hitbox-token", "simcaster", buffer, &size), 0);

    nlohmann::json entries = Journal();
    ASSERT_EQ(entries.size(), 7u) << entries.dump(1);
    const std::string transition = entries[5]["path"], mediaKey = entries[6]["path"];
    EXPECT_EQ(transition.rfind("/youtube/v3/liveBroadcasts/transition?", 0), 0u) << transition;
    EXPECT_NE(transition.find("broadcastStatus=testing"), std::string::npos) << transition;
    EXPECT_NE(transition.find("id=simPersist1"), std::string::npos) << transition;
    EXPECT_NE(mediaKey.find("authToken=*"), std::string::npos) << mediaKey;
    const std::string whole = entries.dump();
    entries.erase(entries.begin() + 5, entries.end());
    const struct {
        const char* service;
        const char* method;
        const char* path;
    } expected[] = {
        {"Twitch API", "GET", "/kraken/channel"},
        {"Twitch stream-key page", "GET", "/live/stream_key?login=demo&password=*"},
        {"Hitbox API", "GET", "/auth/valid/desktop?token=*"},
        {"Hitbox API", "GET", "/userfromtoken/..."},
        {"Hitbox API", "POST", "/auth/token"},
    };
    ASSERT_EQ(entries.size(), std::size(expected)) << entries.dump(1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const nlohmann::json& e = entries[i];
        EXPECT_EQ(e["service"], expected[i].service);
        EXPECT_EQ(e["method"], expected[i].method);
        EXPECT_EQ(e["path"], expected[i].path);
        EXPECT_EQ(e["status"], 200);
        EXPECT_EQ(e["fault"], "");
        EXPECT_TRUE(e["latencyMs"].is_number_integer()) << e.dump();
        EXPECT_EQ(e["time"].get<std::string>().size(), 24u) << e["time"];  // 2024-05-01T12:00:00.123Z
        EXPECT_EQ(e["sequence"], i + 1);
    }
    for (const char* secret : {"demo-password", kTwitchToken, "sim-hitbox-token", kGoogleToken, "demo\"", "OAuth"}) {
        EXPECT_EQ(whole.find(secret), std::string::npos) << secret;
    }
}

TEST_F(Simulated, ResetBringsServicesFaultsAndJournalBack) {
    const std::string twitch = GetSetting(Setting::TwitchApiHost);
    ASSERT_EQ(SetTwitchChannelInfo(kTwitchToken, "simchannel", "Changed", "Other Game"), 0);
    ASSERT_EQ(ReadChannel(kTwitchToken).status, "Changed");
    Fault(R"({"service": "hitbox", "kind": "hangup", "times": "always"})");
    ASSERT_EQ(Control(Method::Get, "/faults").body["faults"].size(), 1u);

    const ControlAnswer reset = Control(Method::Post, "/reset");
    EXPECT_EQ(reset.status, 200);
    EXPECT_EQ(reset.body["reset"], true);
    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(Control(Method::Get, "/faults").body["faults"].empty());
    // The same ports, the state as at the start.
    EXPECT_EQ(GetSetting(Setting::TwitchApiHost), twitch);
    EXPECT_EQ(ReadChannel(kTwitchToken).status, "Playing in the simulator");
    int verdictSize = 0;
    char verdict[16];
    EXPECT_EQ(GetHITBOXCheckAccessToken("sim-hitbox-token", verdict, &verdictSize), 0);
    EXPECT_EQ(Journal().size(), 2u);
}

// Each kind of fault on the channel call, as the library's export reports it: the exchange
// cut short in any way is a transport failure; a scripted status is mapped; a slow answer
// still arrives whole.
TEST_F(Simulated, EveryFaultKindReachesTheLibraryAsItsCode) {
    SetStallSeconds(1);
    const struct {
        const char* fault;
        int result;
        const char* journalFault;
        int journalStatus;
    } cases[] = {
        {R"({"kind": "status", "status": 401, "body": "{\"error\": \"Unauthorized\"}"})", ResultUnauthorized, "status", 401},
        {R"({"kind": "status", "status": 503, "body": "busy", "contentType": "text/plain"})", ResultFailed, "status", 503},
        // On a kept-alive connection libcurl sends a GET that met a closed connection once
        // more on a new one: the fault holds until cleared, so the second attempt meets it too.
        {R"({"kind": "hangup", "times": "always"})", ResultTransportFailed, "hangup", 0},
        {R"({"kind": "reset"})", ResultTransportFailed, "reset", 200},
        {R"({"kind": "stall", "ms": 2500})", ResultTransportFailed, "stall", 200},
        {R"({"kind": "delay", "ms": 300})", ResultOk, "delay", 200},
        {R"({"kind": "trickle", "chunk": 64, "ms": 2})", ResultOk, "trickle", 200},
    };
    for (const auto& c : cases) {
        nlohmann::json fault = nlohmann::json::parse(c.fault);
        fault["service"] = "twitch api";
        fault["path"] = "/kraken/channel";
        Fault(fault.dump());
        const Channel channel = ReadChannel(kTwitchToken);
        EXPECT_EQ(channel.result, c.result) << c.fault;
        if (c.result == ResultOk) {
            EXPECT_EQ(channel.displayName, "Sim Channel") << c.fault;
        }
        const nlohmann::json last = Journal().back();
        EXPECT_EQ(last["fault"], c.journalFault);
        EXPECT_EQ(last["status"], c.journalStatus);
        if (std::string(c.journalFault) == "delay") {
            EXPECT_GE(last["latencyMs"].get<long>(), 300);
        }
        if (fault.contains("times")) {
            ASSERT_EQ(Control(Method::Delete, "/faults").status, 200);
        }
        // Once was the default: the next call is served as usual.
        EXPECT_EQ(ReadChannel(kTwitchToken).result, 0) << c.fault;
    }
    // A port nothing listens on is refused, which the library reports the same way.
    SetVendrelSetting("TwitchApiHost", ("localhost:" + std::to_string(fake::ClosedPort())).c_str());
    EXPECT_EQ(ReadChannel(kTwitchToken).result, ResultTransportFailed);
    SetStallSeconds(60);
}

TEST_F(Simulated, FaultsHoldOnceNTimesOrUntilCleared) {
    const auto results = [&](int calls) {
        std::vector<int> out;
        for (int i = 0; i < calls; ++i) out.push_back(ReadChannel(kTwitchToken).result);
        return out;
    };
    const int h = ResultTransportFailed;
    Fault(R"({"service": "twitch", "path": "/kraken/*", "kind": "hangup", "times": 2})");
    EXPECT_EQ(results(3), (std::vector<int>{h, h, 0}));
    // Another service's or another path's requests are not taken.
    Fault(R"({"service": "hitbox", "kind": "hangup", "times": "always"})");
    Fault(R"({"service": "twitch", "path": "/kraken/ingests", "kind": "hangup", "times": "always"})");
    EXPECT_EQ(results(1), (std::vector<int>{0}));
    const ControlAnswer listed = Control(Method::Get, "/faults");
    ASSERT_EQ(listed.body["faults"].size(), 2u);
    EXPECT_EQ(listed.body["faults"][0]["times"], "always");
    const int id = listed.body["faults"][0]["id"];
    int verdictSize = 0;
    char verdict[16];
    EXPECT_EQ(GetHITBOXCheckAccessToken("sim-hitbox-token", verdict, &verdictSize), h);
    EXPECT_EQ(GetHITBOXCheckAccessToken("sim-hitbox-token", verdict, &verdictSize), h);
    EXPECT_EQ(Control(Method::Delete, "/faults/" + std::to_string(id)).status, 200);
    EXPECT_EQ(Control(Method::Delete, "/faults/" + std::to_string(id)).status, 404);
    EXPECT_EQ(GetHITBOXCheckAccessToken("sim-hitbox-token", verdict, &verdictSize), 0);
    EXPECT_EQ(Control(Method::Delete, "/faults").body["cleared"], 1);
    EXPECT_TRUE(Control(Method::Get, "/faults").body["faults"].empty());
}

TEST_F(Simulated, ControlRefusesWhatItCannotTake) {
    const struct {
        Method method;
        const char* path;
        const char* body;
        long status;
    } cases[] = {
        {Method::Post, "/faults", "{\"kind\": \"explode\"}", 400},
        {Method::Post, "/faults", "{\"kind\": \"delay\", \"ms\": -1}", 400},
        {Method::Post, "/faults", "{\"kind\": \"status\", \"status\": 99}", 400},
        {Method::Post, "/faults", "{\"kind\": \"status\", \"times\": 0}", 400},
        {Method::Post, "/faults", "{\"kind\": \"status\", \"speed\": 1}", 400},
        {Method::Post, "/faults", "{\"kind\": \"status\", \"contentType\": \"a\\r\\nX: y\"}", 400},
        {Method::Post, "/faults", "[1, 2", 400},
        {Method::Post, "/scenario", "{\"name\": \"device-exploded\"}", 400},
        {Method::Post, "/scenario", "{\"name\": \"device-approved\", \"polls\": 0}", 400},
        {Method::Get, "/nothing", nullptr, 404},
        {Method::Delete, "/faults/x1", nullptr, 404},
        {Method::Put, "/journal", "{}", 405},
    };
    for (const auto& c : cases) {
        const ControlAnswer answer =
            Control(c.method, c.path, c.body ? std::optional<std::string>(c.body) : std::nullopt);
        EXPECT_EQ(answer.status, c.status) << c.path << " " << (c.body ? c.body : "");
        if (c.status != 405) {
            EXPECT_TRUE(answer.body["error"].is_string()) << c.path << " " << answer.body.dump();
        }
    }
    EXPECT_TRUE(Control(Method::Get, "/faults").body["faults"].empty());
    // A web page's request carries an Origin, and is not served.
    const Answer fromPage = Exchange(
        Request::Post("http://127.0.0.1:" + std::to_string(simulator.controlPort()) + "/reset", "")
            .Header("Origin: http://example.com"));
    EXPECT_EQ(fromPage.status(), 403);
}

// Every scenario, as a host meets it through the exports.
TEST_F(Simulated, ScenariosReachTheLibrary) {
    YoutubeDeviceCode device{};
    ASSERT_EQ(SendYoutubeOauth2Request(kGoogleClientId, &device), 0);
    const YoutubeOauth2Client client = GoogleClient(0);
    const auto polls = [&](int count) {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) out.push_back(PollTokens(client, device.deviceCode).result);
        return out;
    };
    Scenario(R"({"name": "device-approved", "polls": 3})");
    EXPECT_EQ(polls(3), (std::vector<int>{ResultPending, ResultPending, ResultOk}));
    const std::string journal = Journal().dump();
    EXPECT_NE(journal.find("\"fault\":\"device-approved\""), std::string::npos);
    // Once a scenario is over, the service's own flow goes on (waiting at its first poll).
    ASSERT_EQ(SendYoutubeOauth2Request(kGoogleClientId, &device), 0);
    Scenario(R"({"name": "device-slow-down", "polls": 2})");
    EXPECT_EQ(polls(3), (std::vector<int>{ResultSlowDown, ResultSlowDown, ResultPending}));
    Scenario(R"({"name": "device-denied"})");
    EXPECT_EQ(polls(2), (std::vector<int>{ResultFailed, ResultFailed}));
    Control(Method::Delete, "/faults");
    Scenario(R"({"name": "device-expired"})");
    EXPECT_EQ(polls(1), (std::vector<int>{ResultFailed}));
    // The refresh shares the token endpoint and is not taken.
    char access[256];
    unsigned accessSize = sizeof access;
    int expiresIn = 0;
    EXPECT_EQ(RefreshYoutubeAccessToken(&client, "sim-refresh-token", access, &accessSize, &expiresIn), 0);
    Control(Method::Delete, "/faults");

    Scenario(R"({"name": "youtube-transition-refused"})");
    EXPECT_EQ(SetYoutubeLiveStatus(&client, kGoogleToken, kDefaultBroadcast, 1), ResultForbidden);
    int count = 0;
    YoutubeBroadcastList* list = GetYoutubeBroadcastList(&client, kGoogleToken, &count);
    EXPECT_NE(list, nullptr);
    FreeYoutubeBroadcastList(list);
    Scenario(R"({"name": "youtube-quota-exceeded"})");
    list = GetYoutubeBroadcastList(&client, kGoogleToken, &count);
    EXPECT_EQ(list, nullptr);
    FreeYoutubeBroadcastList(list);
    Control(Method::Delete, "/faults");

    Scenario(R"({"name": "twitch-signin-refused"})");
    EXPECT_EQ(ReadChannel(kTwitchToken).result, ResultUnauthorized);
    char key[256];
    unsigned keySize = sizeof key;
    EXPECT_EQ(GetJustinTVStreamKey("demo", "demo-password", key, &keySize), ResultValueMissing);

    Scenario(R"({"name": "hitbox-signin-refused"})");
    char token[128];
    unsigned tokenSize = sizeof token;
    EXPECT_EQ(GetHitBoxAccessTokenByAccount("simcaster", "demo-password", token, &tokenSize), ResultValueMissing);
    int verdictSize = 0;
    EXPECT_EQ(GetHITBOXCheckAccessToken("sim-hitbox-token", token, &verdictSize), 0);
    EXPECT_STREQ(token, "false");
}

// Twenty calls at once while a client holds a connection open and sends nothing: each is
// served on its own, so twenty answers delayed by a second arrive together, not one after
// another (which would take twenty seconds; the bound leaves room for slow runs, such as
// under valgrind).
TEST_F(Simulated, ConcurrentConnectionsDoNotWaitOnEachOther) {
    const int idle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string host = GetSetting(Setting::TwitchApiHost);
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(host.substr(host.find(':') + 1))));
    ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    Fault(R"({"service": "twitch api", "path": "/kraken/channel", "kind": "delay", "ms": 1000, "times": "always"})");
    constexpr int kCalls = 20;
    std::vector<int> results(kCalls, 99);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> calls;
    for (int i = 0; i < kCalls; ++i) calls.emplace_back([&results, i] { results[i] = ReadChannel(kTwitchToken).result; });
    for (std::thread& call : calls) call.join();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ::close(idle);

    EXPECT_EQ(results, std::vector<int>(kCalls, 0));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    EXPECT_EQ(Journal().size(), static_cast<std::size_t>(kCalls));
}

TEST(SimPorts, PortBasePlansEveryListener) {
    // Below the system's ephemeral range, apart for each process of a parallel run.
    const auto base = static_cast<std::uint16_t>(20000 + (::getpid() % 400) * 30);
    Simulator simulator({}, base);
    EXPECT_EQ(simulator.controlPort(), base);
    EXPECT_EQ(simulator.pingPort(), base + 1);
    const std::vector<sim::SettingLine> settings = simulator.Settings();
    ASSERT_GE(settings.size(), 2u);
    EXPECT_EQ(settings[0].name, "ServiceApi");
    EXPECT_EQ(settings[0].value, "current");
    EXPECT_EQ(settings[1].name, "TwitchApiHost");
    EXPECT_EQ(settings[1].value, "localhost:" + std::to_string(base + 2));
    EXPECT_NE(simulator.SettingsText().find("# ControlPort=" + std::to_string(base) + "\n"), std::string::npos);
    // A second simulator on the same plan cannot start.
    EXPECT_THROW(Simulator({}, base), std::runtime_error);
}

TEST(SimPorts, PatternsMatchPaths) {
    const struct {
        const char* pattern;
        const char* path;
        bool matches;
    } cases[] = {
        {"*", "/anything", true},           {"/kraken/*", "/kraken/channel", true},
        {"/kraken/*", "/kraken", false},    {"/a/*/c", "/a/b/x/c", true},
        {"/a/*/c", "/a/b/c/d", false},      {"/exact", "/exact", true},
        {"/exact", "/exactly", false},      {"*transition", "/youtube/v3/liveBroadcasts/transition", true},
    };
    for (const auto& c : cases) EXPECT_EQ(sim::PatternMatches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

// ------------------------------------------------------------------ today's services

namespace {

// One request as a client of today's services sends it, whatever the method (the library's
// exchange has no PATCH); the CA is the simulator's.
struct Reply {
    long status = 0;
    std::string body;
    std::string head;  // the header lines as received
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
    // The value of a header line (name in any case), or "".
    std::string header(const std::string& name) const {
        for (const std::string& line : Lines(head)) {
            if (line.size() > name.size() && line[name.size()] == ':' &&
                strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
                std::string value = line.substr(name.size() + 1);
                value.erase(0, value.find_first_not_of(' '));
                while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
                return value;
            }
        }
        return {};
    }
};
Reply Send(const std::string& method, const std::string& url, const std::vector<std::string>& headers = {},
           const std::optional<std::string>& body = std::nullopt, const std::string& ca = fake::TrustedCaFile()) {
    Reply reply;
    CURL* curl = curl_easy_init();
    if (!curl) return reply;
    curl_slist* list = nullptr;
    for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    });
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.head);
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return reply;
}

std::string Https(Setting host, const std::string& path) { return "https://" + GetSetting(host) + path; }

const std::vector<std::string> kHelix = {"Client-Id: sim-test-client", std::string("Authorization: Bearer ") + kTwitchToken};
std::vector<std::string> HelixJson() {
    std::vector<std::string> headers = kHelix;
    headers.push_back("Content-Type: application/json");
    return headers;
}
const std::vector<std::string> kForm = {"Content-Type: application/x-www-form-urlencoded"};

}  // namespace

TEST_F(SimulatedToday, TwitchKrakenIsGoneAndHelixChecksItsClient) {
    const Reply gone = Send("GET", Https(Setting::TwitchApiHost, "/kraken/ingests"), {"Client-ID: x"});
    EXPECT_EQ(gone.status, 410);
    EXPECT_EQ(gone.json()["error"], "Gone");
    EXPECT_EQ(gone.json()["status"], 410);
    EXPECT_TRUE(gone.json()["message"].is_string());
    EXPECT_EQ(Send("PUT", Https(Setting::TwitchApiHost, "/kraken/channels/simchannel"), {}, "{}").status, 410);

    const std::string users = Https(Setting::TwitchApiHost, "/helix/users");
    const struct {
        std::vector<std::string> headers;
        long status;
    } clients[] = {
        {kHelix, 200},
        {{std::string("Authorization: Bearer ") + kTwitchToken}, 401},       // no Client-Id
        {{"Client-Id: c"}, 401},                                              // no token
        {{"Client-Id: c", std::string("Authorization: OAuth ") + kTwitchToken}, 401},  // v5's scheme
        {{"Client-Id: c", "Authorization: Bearer someone-elses"}, 401},
    };
    for (const auto& c : clients) {
        const Reply reply = Send("GET", users, c.headers);
        EXPECT_EQ(reply.status, c.status) << (c.headers.empty() ? "" : c.headers.back());
        if (c.status == 401) {
            EXPECT_EQ(reply.json()["error"], "Unauthorized");
            EXPECT_TRUE(reply.json()["message"].is_string());
        }
    }
    // The refused sign-in reaches today's API and the token check too.
    Scenario(R"({"name": "twitch-signin-refused"})");
    EXPECT_EQ(Send("GET", users, kHelix).status, 401);
    EXPECT_EQ(Send("GET", Https(Setting::TwitchIdHost, "/oauth2/validate"),
                   {std::string("Authorization: OAuth ") + kTwitchToken})
                  .status,
              401);
}

// https://dev.twitch.tv/docs/api/reference/#get-users, #get-stream-key, #get-channel-information,
// #get-games, #modify-channel-information
TEST_F(SimulatedToday, TwitchHelixUsersKeyChannelAndGames) {
    const auto get = [](const std::string& path) { return Send("GET", Https(Setting::TwitchApiHost, path), kHelix); };
    const nlohmann::json own = get("/helix/users").json()["data"];
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]["id"], "123456");
    EXPECT_EQ(own[0]["login"], "simchannel");
    EXPECT_EQ(own[0]["display_name"], "Sim Channel");
    EXPECT_EQ(get("/helix/users?login=otherchannel").json()["data"][0]["id"], "654321");
    EXPECT_TRUE(get("/helix/users?login=nobody").json()["data"].empty());

    EXPECT_EQ(get("/helix/streams/key?broadcaster_id=123456").json()["data"][0]["stream_key"], kStreamKey);
    EXPECT_EQ(get("/helix/streams/key?broadcaster_id=654321").status, 401);
    EXPECT_EQ(get("/helix/streams/key").status, 400);

    const nlohmann::json channel = get("/helix/channels?broadcaster_id=123456").json()["data"][0];
    EXPECT_EQ(channel["broadcaster_name"], "Sim Channel");
    EXPECT_EQ(channel["title"], "Playing in the simulator");
    EXPECT_EQ(channel["game_name"], "Simulated Game");
    EXPECT_EQ(channel["game_id"], "1001");
    EXPECT_TRUE(get("/helix/channels?broadcaster_id=999").json()["data"].empty());

    EXPECT_EQ(get("/helix/games?name=Simulated%20Game%202").json()["data"][0]["id"], "1002");
    EXPECT_TRUE(get("/helix/games?name=No%20Such%20Game").json()["data"].empty());
    EXPECT_EQ(get("/helix/games").status, 400);
    EXPECT_EQ(get("/helix/nothing").status, 404);
}

TEST_F(SimulatedToday, TwitchHelixChannelUpdate) {
    const std::string own = Https(Setting::TwitchApiHost, "/helix/channels?broadcaster_id=123456");
    const auto read = [&] { return Send("GET", own, kHelix).json()["data"][0]; };
    const std::string title = "Live: \"road\" \\ 100% & more\ttabbed\nsecond line \xC3\xBC \xE9\x85\x8D";
    const nlohmann::json body = {{"title", title}, {"game_id", "1002"}};
    const Reply changed = Send("PATCH", own, HelixJson(), body.dump());
    EXPECT_EQ(changed.status, 204);
    EXPECT_TRUE(changed.body.empty());
    EXPECT_EQ(read()["title"], title);
    EXPECT_EQ(read()["game_name"], "Simulated Game 2");

    const struct {
        std::string target;
        std::vector<std::string> headers;
        std::string body;
        long status;
    } refused[] = {
        {"?broadcaster_id=654321", HelixJson(), R"({"title": "x"})", 401},  // not the token's user
        {"?broadcaster_id=123456", HelixJson(), R"({"title": ""})", 400},
        {"?broadcaster_id=123456", HelixJson(), R"({"game_id": "31337"})", 400},
        {"?broadcaster_id=123456", HelixJson(), R"({'title': 'single quotes'})", 400},
        {"?broadcaster_id=123456", kHelix, R"({"title": "no type"})", 400},
        {"?broadcaster_id=123456", {"Client-Id: c"}, R"({"title": "no token"})", 401},
        {"", HelixJson(), R"({"title": "x"})", 400},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(Send("PATCH", Https(Setting::TwitchApiHost, "/helix/channels" + c.target), c.headers, c.body).status,
                  c.status)
            << c.target << " " << c.body;
    }
    EXPECT_EQ(read()["title"], title);

    // An empty game clears it, and the title stays when it is left out.
    EXPECT_EQ(Send("PATCH", own, HelixJson(), R"({"game_id": ""})").status, 204);
    EXPECT_EQ(read()["game_name"], "");
    EXPECT_EQ(read()["game_id"], "");
    EXPECT_EQ(read()["title"], title);
}

// https://dev.twitch.tv/docs/video-broadcast/reference/#get-ingest-servers
TEST_F(SimulatedToday, TwitchIngestHostListsServersWithoutCredentials) {
    const Reply reply = Send("GET", Https(Setting::TwitchIngestHost, "/ingests"));
    ASSERT_EQ(reply.status, 200);
    const nlohmann::json ingests = reply.json()["ingests"];
    ASSERT_EQ(ingests.size(), 5u);
    int defaults = 0;
    for (std::size_t i = 0; i < ingests.size(); ++i) {
        const nlohmann::json& ingest = ingests[i];
        const std::string plain = ingest["url_template"], secure = ingest["url_template_secure"];
        EXPECT_EQ(plain.rfind("rtmp://", 0), 0u) << plain;
        EXPECT_EQ(secure.rfind("rtmps://", 0), 0u) << secure;
        EXPECT_EQ(plain.substr(plain.size() - 17), "/app/{stream_key}") << plain;
        EXPECT_EQ(secure.substr(secure.size() - 17), "/app/{stream_key}") << secure;
        EXPECT_EQ(ingest["priority"], i);  // listed lowest first
        EXPECT_EQ(ingest["_id"], i);
        EXPECT_EQ(ingest["availability"], 1.0);
        defaults += ingest["default"] == true;
    }
    EXPECT_EQ(ingests[0]["name"], "Default");
    EXPECT_EQ(ingests[0]["default"], true);
    EXPECT_EQ(defaults, 1);
}

// Twitch as strict as its reference pages: every token its own client, user and scopes.
class SimTwitch : public SimulatedToday {
protected:
    std::string Id(const std::string& path) const { return Https(Setting::TwitchIdHost, path); }
    std::string Api(const std::string& path) const { return Https(Setting::TwitchApiHost, path); }

    static std::string DevicePoll(const std::string& client, const std::string& code) {
        return "client_id=" + client + "&device_code=" + code +
               "&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code";
    }
    // A device sign-in run to its tokens: {access, refresh}.
    std::pair<std::string, std::string> SignIn(const std::string& client, const std::string& scopes) {
        const Reply code = Send("POST", Id("/oauth2/device"), kForm, "client_id=" + client + "&scopes=" + scopes);
        EXPECT_EQ(code.status, 200) << code.body;
        const std::string deviceCode = code.json().value("device_code", "");
        for (int poll = 0; poll < 10; ++poll) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const Reply answer = Send("POST", Id("/oauth2/token"), kForm, DevicePoll(client, deviceCode));
            if (answer.status == 200) return {answer.json()["access_token"], answer.json()["refresh_token"]};
        }
        ADD_FAILURE() << "no tokens for " << client;
        return {};
    }
    static std::vector<std::string> Helix(const std::string& client, const std::string& token) {
        return {"Client-Id: " + client, "Authorization: Bearer " + token, "Content-Type: application/json"};
    }
    static void ExpectUnauthorized(const Reply& reply, const std::string& message) {
        EXPECT_EQ(reply.status, 401) << reply.body;
        EXPECT_EQ(reply.json(), nlohmann::json({{"error", "Unauthorized"}, {"status", 401}, {"message", message}}))
            << reply.body;
    }
};

// https://dev.twitch.tv/docs/authentication/getting-tokens-oauth/#device-code-grant-flow,
// /docs/authentication/refresh-tokens/, /docs/authentication/validate-tokens/
TEST_F(SimTwitch, DeviceCodesGiveTokensOnceAndRefreshTokensRotate) {
    const std::string device = Id("/oauth2/device");
    const std::string token = Id("/oauth2/token");
    const Reply code = Send("POST", device, kForm, "client_id=public-client&scopes=channel%3Aread%3Astream_key");
    ASSERT_EQ(code.status, 200);
    EXPECT_EQ(code.json()["interval"], 1);
    EXPECT_EQ(code.json()["user_code"], "SIMTWTCH");
    const std::string deviceCode = code.json()["device_code"];
    EXPECT_EQ(Send("POST", device, kForm, "scopes=x").status, 400);

    const std::string poll = DevicePoll("public-client", deviceCode);
    const auto message = [&](const std::string& form) { return Send("POST", token, kForm, form).json()["message"]; };
    EXPECT_EQ(message(poll), "authorization_pending");
    EXPECT_EQ(message(poll), "slow_down");  // at once: too soon
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(message(poll), "authorization_pending");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(message(DevicePoll("another-client", deviceCode)), "invalid device code");
    const Reply granted = Send("POST", token, kForm, poll);
    ASSERT_EQ(granted.status, 200) << granted.body;
    const std::string access = granted.json()["access_token"];
    EXPECT_NE(access, kTwitchToken);
    EXPECT_EQ(granted.json()["scope"], nlohmann::json::array({"channel:read:stream_key"}));
    EXPECT_EQ(granted.json()["token_type"], "bearer");
    // The code is spent: polled again, it is one Twitch does not know, and no second token comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Reply again = Send("POST", token, kForm, poll);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.json()["message"], "invalid device code");
    EXPECT_EQ(message(DevicePoll("public-client", "made-up")), "invalid device code");

    // Scenarios: the user said no, or the code ran out.
    const std::string fresh = Send("POST", device, kForm, "client_id=public-client").json()["device_code"];
    for (const auto& [scenario, said] : {std::pair{"twitch-device-denied", "authorization_denied"},
                                         std::pair{"twitch-device-expired", "invalid device code"}}) {
        Scenario(std::string(R"({"name": ")") + scenario + "\"}");
        EXPECT_EQ(message(DevicePoll("public-client", fresh)), said);
        Control(Method::Delete, "/faults");
    }

    // The check names the token's own application, user and scopes: the demo token keeps its
    // own client after another client's sign-in.
    const std::string validate = Id("/oauth2/validate");
    const Reply valid = Send("GET", validate, {"Authorization: OAuth " + access});
    ASSERT_EQ(valid.status, 200);
    EXPECT_EQ(valid.json()["login"], "simchannel");
    EXPECT_EQ(valid.json()["user_id"], "123456");
    EXPECT_EQ(valid.json()["client_id"], "public-client");
    EXPECT_EQ(valid.json()["scopes"], nlohmann::json::array({"channel:read:stream_key"}));
    EXPECT_GT(valid.json()["expires_in"].get<int>(), 0);
    EXPECT_EQ(Send("GET", validate, {std::string("Authorization: OAuth ") + kTwitchToken}).json()["client_id"],
              "sim-twitch-client");
    const Reply invalid = Send("GET", validate, {"Authorization: OAuth stale"});
    EXPECT_EQ(invalid.status, 401);
    EXPECT_EQ(invalid.json()["message"], "invalid access token");

    // Each refresh token is good once, for its own client, with a secret or without (a public
    // client); each refresh brings a new access token that works.
    std::string refresh = granted.json()["refresh_token"];
    EXPECT_EQ(Send("POST", token, kForm, "grant_type=refresh_token&client_id=another-client&refresh_token=" + refresh)
                  .json()["message"],
              "Invalid refresh token");
    for (const char* secret : {"", "&client_secret=sim-secret"}) {
        const std::string form = "grant_type=refresh_token&client_id=public-client" + std::string(secret) +
                                 "&refresh_token=" + refresh;
        const Reply renewed = Send("POST", token, kForm, form);
        ASSERT_EQ(renewed.status, 200) << renewed.body;
        EXPECT_NE(renewed.json()["refresh_token"], refresh);
        EXPECT_EQ(renewed.json()["scope"], nlohmann::json::array({"channel:read:stream_key"}));
        EXPECT_EQ(Send("GET", validate, {"Authorization: OAuth " + renewed.json()["access_token"].get<std::string>()})
                      .json()["client_id"],
                  "public-client");
        const Reply replayed = Send("POST", token, kForm, form);
        EXPECT_EQ(replayed.status, 400);
        EXPECT_EQ(replayed.json()["message"], "Invalid refresh token");
        refresh = renewed.json()["refresh_token"];
    }
}

// https://dev.twitch.tv/docs/api/reference/#get-stream-key (channel:read:stream_key),
// #modify-channel-information (channel:manage:broadcast); the broadcaster is the token's user.
TEST_F(SimTwitch, TokensAreCheckedForTheirClientScopeAndUser) {
    const auto [keyOnly, ignored1] = SignIn("key-app", "channel%3Aread%3Astream_key");
    const auto [manageOnly, ignored2] = SignIn("manage-app", "channel%3Amanage%3Abroadcast");
    const std::string key = Api("/helix/streams/key?broadcaster_id=123456");
    const std::string own = Api("/helix/channels?broadcaster_id=123456");
    const std::string title = R"({"title": "checked"})";

    EXPECT_EQ(Send("GET", key, Helix("key-app", keyOnly)).status, 200);
    EXPECT_EQ(Send("PATCH", own, Helix("manage-app", manageOnly), title).status, 204);
    ExpectUnauthorized(Send("PATCH", own, Helix("key-app", keyOnly), title), "Missing scope: channel:manage:broadcast");
    ExpectUnauthorized(Send("GET", key, Helix("manage-app", manageOnly)), "Missing scope: channel:read:stream_key");
    // Another application's token, with scopes or without.
    ExpectUnauthorized(Send("GET", key, Helix("manage-app", keyOnly)), "Client ID and OAuth token do not match");
    ExpectUnauthorized(Send("GET", Api("/helix/users"), Helix("key-app", manageOnly)),
                       "Client ID and OAuth token do not match");
    // Someone else's channel.
    ExpectUnauthorized(Send("GET", Api("/helix/streams/key?broadcaster_id=654321"), Helix("key-app", keyOnly)),
                       "The ID in broadcaster_id must match the user ID found in the request's OAuth token.");
    ExpectUnauthorized(Send("PATCH", Api("/helix/channels?broadcaster_id=654321"), Helix("manage-app", manageOnly), title),
                       "The ID in broadcaster_id must match the user ID found in the request's OAuth token.");
    // The demo token holds both scopes and is taken with any client ID.
    EXPECT_EQ(Send("GET", key, Helix("any-app", kTwitchToken)).status, 200);
    EXPECT_EQ(Send("PATCH", own, Helix("any-app", kTwitchToken), title).status, 204);
}

// https://dev.twitch.tv/docs/api/reference/#get-users, #get-channel-information, #get-games:
// a list is sent as the parameter repeated.
TEST_F(SimTwitch, RepeatedParametersAreReadWholeAndLoginsInAnyCase) {
    const auto data = [](const std::string& path) {
        return Send("GET", Https(Setting::TwitchApiHost, path), kHelix).json()["data"];
    };
    const nlohmann::json users = data("/helix/users?login=simchannel&login=OtherChannel&login=SIMCHANNEL&login=nobody");
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0]["login"], "simchannel");
    EXPECT_EQ(users[1]["id"], "654321");
    EXPECT_EQ(users[2]["login"], "simchannel");
    EXPECT_EQ(data("/helix/users?id=654321&login=simchannel").size(), 2u);
    const nlohmann::json channels = data("/helix/channels?broadcaster_id=123456&broadcaster_id=654321");
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[1]["broadcaster_login"], "otherchannel");
    EXPECT_EQ(data("/helix/games?name=Simulated%20Game&name=Just%20Chatting&id=1002").size(), 3u);
    std::string many = "/helix/users?id=1";
    for (int i = 0; i < 100; ++i) many += "&login=x" + std::to_string(i);
    EXPECT_EQ(Send("GET", Https(Setting::TwitchApiHost, many), kHelix).status, 400);
}

// https://dev.twitch.tv/docs/api/reference/#modify-channel-information: every field optional,
// tags at most 10 of at most 25 characters without spaces or special characters.
TEST_F(SimTwitch, ChannelUpdateOfTagsOrLanguageAlone) {
    const std::string own = Api("/helix/channels?broadcaster_id=123456");
    const auto read = [&] { return Send("GET", own, kHelix).json()["data"][0]; };
    EXPECT_EQ(Send("PATCH", own, HelixJson(), R"({"tags": ["English", "Simulated"]})").status, 204);
    EXPECT_EQ(read()["tags"], nlohmann::json::array({"English", "Simulated"}));
    EXPECT_EQ(Send("PATCH", own, HelixJson(), R"({"broadcaster_language": "de"})").status, 204);
    EXPECT_EQ(read()["broadcaster_language"], "de");
    EXPECT_EQ(read()["title"], "Playing in the simulator");
    EXPECT_EQ(Send("PATCH", own, HelixJson(), R"({"tags": []})").status, 204);
    EXPECT_TRUE(read()["tags"].empty());
    for (const char* refused : {R"({"tags": ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"]})",
                                R"({"tags": ["two words"]})", R"({"tags": ["abcdefghijklmnopqrstuvwxyz"]})",
                                R"({"tags": [""]})", R"({"tags": "English"})", R"({})"}) {
        const Reply reply = Send("PATCH", own, HelixJson(), refused);
        EXPECT_EQ(reply.status, 400) << refused;
        EXPECT_EQ(reply.json()["error"], "Bad Request") << refused;
    }
}

// https://dev.twitch.tv/docs/api/reference/#search-categories, #get-streams
TEST_F(SimTwitch, SearchCategoriesAndStreams) {
    const auto get = [](const std::string& path) { return Send("GET", Https(Setting::TwitchApiHost, path), kHelix); };
    const nlohmann::json found = get("/helix/search/categories?query=SIMULATED").json()["data"];
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], nlohmann::json({{"box_art_url", "https://static-cdn.jtvnw.sim.invalid/ttv-boxart/1001-{width}x{height}.jpg"},
                                        {"name", "Simulated Game"},
                                        {"id", "1001"}}));
    EXPECT_EQ(get("/helix/search/categories?query=game%20simulated").json()["data"].size(), 2u);  // every word
    EXPECT_EQ(get("/helix/search/categories?query=simulated&first=1").json()["data"].size(), 1u);
    EXPECT_TRUE(get("/helix/search/categories?query=zzz").json()["data"].empty());
    for (const char* refused : {"", "?query=", "?query=a&first=0", "?query=a&first=101", "?query=a&first=x"}) {
        EXPECT_EQ(get(std::string("/helix/search/categories") + refused).status, 400) << refused;
    }

    EXPECT_TRUE(get("/helix/streams?user_login=simchannel").json()["data"].empty());  // offline
    const nlohmann::json live = get("/helix/streams?user_login=simchannel&user_login=OtherChannel").json()["data"];
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]["user_login"], "otherchannel");
    EXPECT_EQ(live[0]["type"], "live");
    EXPECT_EQ(live[0]["viewer_count"], 42);
    EXPECT_EQ(live[0]["started_at"], "2024-01-01T12:00:00Z");
    EXPECT_EQ(live[0]["game_name"], "Just Chatting");
    EXPECT_TRUE(live[0]["title"].is_string());
    EXPECT_EQ(get("/helix/streams?user_id=654321").json()["data"].size(), 1u);
    EXPECT_EQ(Send("GET", Https(Setting::TwitchApiHost, "/helix/streams"), {"Client-Id: c"}).status, 401);
}

// The library's road through today's Twitch: a device sign-in, then the key, the channel
// changed by its login in another case and read back, the check, a refresh, the ingest list.
TEST_F(SimTwitch, LibraryRoadPassesTheRules) {
    TwitchDeviceCode code{};
    ASSERT_EQ(SendTwitchDeviceCodeRequest("sim-test-client", "", &code), 0);
    char access[VENDREL_TWITCH_TOKEN_CAPACITY], refresh[VENDREL_TWITCH_TOKEN_CAPACITY];
    unsigned accessSize = sizeof access, refreshSize = sizeof refresh;
    int expiresIn = 0, result = ResultPending;
    for (int poll = 0; poll < 10 && (result == ResultPending || result == ResultSlowDown); ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        accessSize = sizeof access, refreshSize = sizeof refresh;
        result = GetTwitchDeviceAccessToken("sim-test-client", "", code.deviceCode, access, &accessSize, refresh,
                                            &refreshSize, &expiresIn);
    }
    ASSERT_EQ(result, 0);
    const std::string token = access;
    accessSize = sizeof access, refreshSize = sizeof refresh;
    EXPECT_EQ(GetTwitchDeviceAccessToken("sim-test-client", "", code.deviceCode, access, &accessSize, refresh,
                                         &refreshSize, &expiresIn),
              ResultValueMissing);  // the code is spent

    char key[128];
    unsigned keySize = sizeof key;
    ASSERT_EQ(GetTwitchStreamKeybyImplicitGrant(token.c_str(), key, &keySize), 0);
    EXPECT_EQ(std::string(key, keySize), kStreamKey);
    ASSERT_EQ(SetTwitchChannelInfo(token.c_str(), "SimChannel", "Road title", "Simulated Game 2"), 0);
    const Channel after = ReadChannel(token.c_str());
    ASSERT_EQ(after.result, 0);
    EXPECT_EQ(after.status, "Road title");
    EXPECT_EQ(after.game, "Simulated Game 2");
    // Twitch refuses an empty title: the library leaves it out and the game still changes.
    ASSERT_EQ(SetTwitchChannelInfo(token.c_str(), "simchannel", "", "Simulated Game"), 0);
    EXPECT_EQ(ReadChannel(token.c_str()).status, "Road title");
    EXPECT_EQ(ReadChannel(token.c_str()).game, "Simulated Game");
    // Another user's channel is not the token's to change.
    EXPECT_EQ(SetTwitchChannelInfo(token.c_str(), "otherchannel", "x", "Simulated Game"), ResultUnauthorized);

    char login[64], userId[64], scopes[256];
    unsigned loginSize = sizeof login, userIdSize = sizeof userId, scopesSize = sizeof scopes;
    ASSERT_EQ(CheckTwitchAccessToken(token.c_str(), login, &loginSize, userId, &userIdSize, scopes, &scopesSize,
                                     &expiresIn),
              0);
    EXPECT_STREQ(login, "simchannel");

    const std::string oldRefresh = refresh;
    accessSize = sizeof access, refreshSize = sizeof refresh;
    ASSERT_EQ(RefreshTwitchAccessToken("sim-test-client", "", oldRefresh.c_str(), access, &accessSize, refresh,
                                       &refreshSize, &expiresIn),
              0);
    keySize = sizeof key;
    EXPECT_EQ(GetTwitchStreamKeybyImplicitGrant(access, key, &keySize), 0);
    accessSize = sizeof access, refreshSize = sizeof refresh;
    EXPECT_EQ(RefreshTwitchAccessToken("sim-test-client", "", oldRefresh.c_str(), access, &accessSize, refresh,
                                       &refreshSize, &expiresIn),
              ResultUnauthorized);

    // Another application's client ID with this token is refused as Twitch refuses it.
    ASSERT_EQ(SetTwitchClientId("another-app"), 0);
    keySize = sizeof key;
    EXPECT_EQ(GetTwitchStreamKeybyImplicitGrant(token.c_str(), key, &keySize), ResultUnauthorized);
    int count = 0;
    ASSERT_EQ(GetTwitchIngestServerCount(&count), 0);
    EXPECT_EQ(count, 5);

    // The category search, a channel's stream and the sign-out, as the strict routes take them.
    ASSERT_EQ(SetTwitchClientId("sim-test-client"), 0);
    TwitchCategory found[2];
    int room = 2;
    ASSERT_EQ(SearchTwitchCategories(access, "simulated", found, &room), 0);
    EXPECT_EQ(room, 2);
    EXPECT_STREQ(found[0].name, "Simulated Game");
    TwitchStreamStatus stream;
    ASSERT_EQ(GetTwitchStreamStatus(access, "OtherChannel", &stream), 0);
    EXPECT_EQ(stream.live, 1);
    EXPECT_EQ(stream.viewerCount, 42);
    EXPECT_STREQ(stream.startedAt, "2024-01-01T12:00:00Z");
    ASSERT_EQ(GetTwitchStreamStatus(access, "simchannel", &stream), 0);
    EXPECT_EQ(stream.live, 0);
    ASSERT_EQ(RevokeTwitchToken("sim-test-client", access), 0);
    keySize = sizeof key;
    EXPECT_EQ(GetTwitchStreamKeybyImplicitGrant(access, key, &keySize), ResultUnauthorized);
    EXPECT_EQ(RevokeTwitchToken("sim-test-client", access), ResultUnauthorized);  // already revoked
}

// https://dev.twitch.tv/docs/authentication/revoke-tokens/
TEST_F(SimTwitch, RevokedTokenStopsWorking) {
    const auto [access, refresh] = SignIn("revoking-app", "channel%3Aread%3Astream_key");
    const std::string revoke = Id("/oauth2/revoke");
    const std::string users = Api("/helix/users");
    ASSERT_EQ(Send("GET", users, Helix("revoking-app", access)).status, 200);
    // Only the token's own application may revoke it.
    const Reply foreign = Send("POST", revoke, kForm, "client_id=another-app&token=" + access);
    EXPECT_EQ(foreign.status, 400);
    EXPECT_EQ(foreign.json(), nlohmann::json({{"status", 400}, {"message", "Invalid token"}}));
    EXPECT_EQ(Send("POST", revoke, kForm, "token=" + access).status, 400);
    const Reply revoked = Send("POST", revoke, kForm, "client_id=revoking-app&token=" + access);
    EXPECT_EQ(revoked.status, 200);
    EXPECT_TRUE(revoked.body.empty());
    ExpectUnauthorized(Send("GET", users, Helix("revoking-app", access)), "Invalid OAuth token");
    EXPECT_EQ(Send("GET", Id("/oauth2/validate"), {"Authorization: OAuth " + access}).status, 401);
    EXPECT_EQ(Send("POST", revoke, kForm, "client_id=revoking-app&token=" + access).status, 400);
    // The demo token too, until the simulator is reset.
    EXPECT_EQ(Send("POST", revoke, kForm, std::string("client_id=any&token=") + kTwitchToken).status, 200);
    EXPECT_EQ(Send("GET", users, kHelix).status, 401);
    ASSERT_EQ(Control(Method::Post, "/reset").status, 200);
    EXPECT_EQ(Send("GET", users, kHelix).status, 200);
}

// Scenarios and faults as a tester sets them through the control interface.
class SimScenario : public SimulatedToday {
protected:
    nlohmann::json InForce() { return Control(Method::Get, "/scenarios").body["scenarios"]; }
    std::vector<std::string> NamesInForce() {
        std::vector<std::string> names;
        for (const nlohmann::json& s : InForce()) names.push_back(s["name"]);
        return names;
    }
};

TEST_F(SimScenario, SettingAScenarioReplacesTheOneOnItsRoutes) {
    const std::string token = Https(Setting::GoogleOAuthHost, "/token");
    const std::string poll = std::string("client_id=") + kGoogleClientId +
                             "&client_secret=sim-client-secret&device_code=any"
                             "&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code";
    Fault(R"({"service": "hitbox", "kind": "hangup", "times": "always"})");  // set by hand: stays
    Scenario(R"({"name": "device-denied"})");
    Scenario(R"({"name": "twitch-device-denied"})");  // another route: both in force
    const ControlAnswer expired = Control(Method::Post, "/scenario", R"({"name": "device-expired"})");
    ASSERT_EQ(expired.status, 200);
    EXPECT_EQ(expired.body["replaced"], 1);
    EXPECT_EQ(Send("POST", token, kForm, poll).json()["error"], "expired_token");
    EXPECT_EQ(NamesInForce(), (std::vector<std::string>{"twitch-device-denied", "device-expired"}));
    const nlohmann::json listed = InForce()[1];
    EXPECT_TRUE(listed["description"].get<std::string>().find("expired_token") != std::string::npos);
    ASSERT_EQ(listed["faults"].size(), 1u);
    EXPECT_EQ(listed["faults"][0]["times"], "always");

    // The same scenario again, and one whose route lies within another's.
    Scenario(R"({"name": "device-expired"})");
    Scenario(R"({"name": "youtube-quota-exceeded"})");
    Scenario(R"({"name": "youtube-transition-refused"})");
    EXPECT_EQ(NamesInForce(), (std::vector<std::string>{"twitch-device-denied", "device-expired",
                                                        "youtube-transition-refused"}));
    // A scenario over its count leaves the list; clearing counts what was in force.
    Scenario(R"({"name": "device-approved", "polls": 1})");
    EXPECT_EQ(Send("POST", token, kForm, poll).status, 200);
    EXPECT_EQ(NamesInForce(), (std::vector<std::string>{"twitch-device-denied", "youtube-transition-refused"}));
    EXPECT_EQ(Control(Method::Delete, "/faults").body["cleared"], 3);
    EXPECT_TRUE(InForce().empty());
}

// https://dev.twitch.tv/docs/api/guide/#twitch-rate-limits; Retry-After for Google's hosts
// (https://developers.google.com/youtube/v3/docs/errors, RFC 9110 section 10.2.3).
TEST_F(SimScenario, RateLimitFaultAnswersAsEachServiceDoes) {
    Fault(R"({"service": "twitch api", "kind": "ratelimit", "seconds": 30})");
    const long long before = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const Reply twitch = Send("GET", Https(Setting::TwitchApiHost, "/helix/users"), kHelix);
    EXPECT_EQ(twitch.status, 429);
    EXPECT_EQ(twitch.json(), nlohmann::json({{"error", "Too Many Requests"},
                                             {"status", 429},
                                             {"message", "Too many requests; wait for the rate limit to reset"}}));
    EXPECT_EQ(twitch.header("Ratelimit-Limit"), "800");
    EXPECT_EQ(twitch.header("Ratelimit-Remaining"), "0");
    const long long reset = std::atoll(twitch.header("Ratelimit-Reset").c_str());
    EXPECT_GE(reset, before + 30);
    EXPECT_LE(reset, before + 32);
    EXPECT_EQ(twitch.header("Retry-After"), "");
    EXPECT_EQ(Send("GET", Https(Setting::TwitchApiHost, "/helix/users"), kHelix).status, 200);  // once

    Fault(R"({"service": "google apis", "path": "/youtube/v3/*", "kind": "ratelimit"})");
    const Reply youtube = Send("GET", Https(Setting::GoogleApisHost, "/youtube/v3/liveBroadcasts?part=id&mine=true"),
                               {std::string("Authorization: Bearer ") + kGoogleToken});
    EXPECT_EQ(youtube.status, 429);
    EXPECT_EQ(youtube.header("Retry-After"), "60");
    EXPECT_EQ(youtube.json()["error"]["code"], 429);
    EXPECT_EQ(youtube.json()["error"]["errors"][0]["reason"], "rateLimitExceeded");

    Fault(R"({"service": "google oauth", "kind": "ratelimit", "seconds": 5})");
    const Reply oauth = Send("POST", Https(Setting::GoogleOAuthHost, "/token"), kForm, "grant_type=x");
    EXPECT_EQ(oauth.status, 429);
    EXPECT_EQ(oauth.header("Retry-After"), "5");
    EXPECT_EQ(oauth.json()["error"], "rate_limit_exceeded");

    Fault(R"({"service": "hitbox", "kind": "ratelimit", "seconds": 0})");
    const Reply hitbox = Send("GET", Https(Setting::HitboxApiHost, "/ingests/default_list"));
    EXPECT_EQ(hitbox.status, 429);
    EXPECT_EQ(hitbox.header("Retry-After"), "0");

    // The library sees a refusal, never a success.
    Fault(R"({"service": "twitch api", "kind": "ratelimit"})");
    char key[128];
    unsigned keySize = sizeof key;
    EXPECT_LT(GetTwitchStreamKeybyImplicitGrant(kTwitchToken, key, &keySize), 0);
    EXPECT_EQ(Journal().back()["fault"], "ratelimit");

    for (const char* refused : {R"({"kind": "ratelimit", "seconds": -1})", R"({"kind": "ratelimit", "seconds": "5"})",
                                R"({"kind": "ratelimt"})"}) {
        EXPECT_EQ(Control(Method::Post, "/faults", refused).status, 400) << refused;
    }
}

// https://developers.google.com/identity/protocols/oauth2/limited-input-device
TEST_F(SimulatedToday, GoogleDeviceFlowAtItsDocumentedEndpoints) {
    const std::string grant = "&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code";
    const std::string client = std::string("client_id=") + kGoogleClientId + "&client_secret=sim-client-secret";
    const Reply code = Send("POST", Https(Setting::GoogleOAuthHost, "/device/code"), kForm,
                            std::string("client_id=") + kGoogleClientId +
                                "&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fyoutube");
    ASSERT_EQ(code.status, 200) << code.body;
    EXPECT_EQ(code.json()["device_code"], "sim-device-code");
    const std::string token = Https(Setting::GoogleOAuthHost, "/token");
    const struct {
        std::string form;
        long status;
        const char* error;
    } polls[] = {
        {client + "&device_code=sim-device-code" + grant, 428, "authorization_pending"},
        {client + "&device_code=sim-device-code" + grant, 403, "slow_down"},
        {client + "&code=sim-device-code" + grant, 400, "invalid_grant"},  // the legacy parameter
        {client + "&device_code=sim-device-code&grant_type=http%3A%2F%2Foauth.net%2Fgrant_type%2Fdevice%2F1.0", 400,
         "unsupported_grant_type"},
        {client + "&device_code=sim-device-code" + grant, 200, nullptr},
    };
    for (const auto& poll : polls) {
        const Reply reply = Send("POST", token, kForm, poll.form);
        EXPECT_EQ(reply.status, poll.status) << poll.form;
        if (poll.error) {
            EXPECT_EQ(reply.json()["error"], poll.error) << poll.form;
        } else {
            EXPECT_EQ(reply.json()["access_token"].get<std::string>().rfind(std::string(kGoogleToken) + ".", 0), 0u)
                << reply.body;
        }
    }
    // The legacy paths keep answering at the accounts host.
    EXPECT_EQ(Send("POST", Https(Setting::GoogleAccountsHost, "/o/oauth2/device/code"), kForm,
                   std::string("client_id=") + kGoogleClientId + "&scope=email")
                  .status,
              200);
}

// https://developers.google.com/youtube/v3/live/guides/migration-guide-default-broadcasts,
// https://developers.google.com/youtube/v3/live/docs/liveStreams/insert
TEST_F(SimulatedToday, YoutubeHasNoDefaultsAndTakesJsonBodies) {
    const std::vector<std::string> auth = {std::string("Authorization: Bearer ") + kGoogleToken,
                                           "Content-Type: application/json"};
    const auto api = [](const std::string& path) { return Https(Setting::GoogleApisHost, "/youtube/v3/" + path); };
    for (const char* lookup : {"liveBroadcasts?part=id,snippet,contentDetails&default=true",
                               "liveStreams?part=id,snippet,cdn&default=true", "liveStreams?part=id&mine=true",
                               "liveBroadcasts?part=id&broadcastStatus=upcoming"}) {
        const Reply reply = Send("GET", api(lookup), auth);
        EXPECT_EQ(reply.status, 200) << lookup;
        EXPECT_TRUE(reply.json()["items"].empty()) << lookup;
    }

    // Streams by resolution and frame rate, reusable; single quotes are not JSON.
    std::vector<std::string> streams;
    for (int i = 0; i < 6; ++i) {
        const nlohmann::json body = {{"snippet", {{"title", "Vendrel 720p " + std::to_string(i)}}},
                                     {"cdn", {{"ingestionType", "rtmp"}, {"resolution", "720p"}, {"frameRate", "60fps"}}},
                                     {"contentDetails", {{"isReusable", true}}}};
        const Reply inserted = Send("POST", api("liveStreams?part=id,snippet,cdn,contentDetails"), auth, body.dump());
        ASSERT_EQ(inserted.status, 200) << inserted.body;
        EXPECT_EQ(inserted.json()["cdn"]["resolution"], "720p");
        EXPECT_EQ(inserted.json()["cdn"]["frameRate"], "60fps");
        EXPECT_EQ(inserted.json()["contentDetails"]["isReusable"], true);
        streams.push_back(inserted.json()["id"]);
    }
    EXPECT_EQ(Send("POST", api("liveStreams?part=id,snippet,cdn"), auth,
                   "{'snippet': {'title': 'quoted'}, 'cdn': {'ingestionType': 'rtmp', 'resolution': '720p', "
                   "'frameRate': '30fps'}}")
                  .status,
              400);
    const Reply first = Send("GET", api("liveStreams?part=id,snippet&mine=true"), auth);
    EXPECT_EQ(first.json()["items"].size(), 5u);
    const std::string next = first.json()["nextPageToken"];
    const Reply second = Send("GET", api("liveStreams?part=id,snippet&mine=true&pageToken=" + next), auth);
    EXPECT_EQ(second.json()["items"].size(), 1u);
    EXPECT_FALSE(second.json().contains("nextPageToken"));

    // A broadcast that starts now, with auto-start and auto-stop, bound: upcoming until live.
    const nlohmann::json broadcast = {
        {"snippet", {{"title", "Now \"live\""}, {"scheduledStartTime", "2030-01-01T00:00:00Z"}}},
        {"status", {{"privacyStatus", "unlisted"}}},
        {"contentDetails", {{"enableAutoStart", true}, {"enableAutoStop", true}}}};
    const Reply inserted = Send("POST", api("liveBroadcasts?part=id,snippet,status,contentDetails"), auth, broadcast.dump());
    ASSERT_EQ(inserted.status, 200) << inserted.body;
    EXPECT_EQ(inserted.json()["contentDetails"]["enableAutoStart"], true);
    const std::string id = inserted.json()["id"];
    ASSERT_EQ(Send("POST", api("liveBroadcasts/bind?part=id,contentDetails&id=" + id + "&streamId=" + streams[0]), auth)
                  .status,
              200);
    const nlohmann::json upcoming =
        Send("GET", api("liveBroadcasts?part=id,snippet,contentDetails,status&broadcastStatus=upcoming"), auth)
            .json()["items"];
    ASSERT_EQ(upcoming.size(), 1u);
    EXPECT_EQ(upcoming[0]["contentDetails"]["boundStreamId"], streams[0]);
    EXPECT_EQ(upcoming[0]["status"]["lifeCycleStatus"], "ready");
    EXPECT_EQ(upcoming[0]["snippet"]["title"], "Now \"live\"");
}

// ------------------------------------------------------------------ what the listeners refuse

namespace {

int ConnectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

bool SendAll(int fd, const char* data, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
        const ssize_t n = ::send(fd, data + at, size - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

std::string ReadToEnd(int fd) {
    std::string answer;
    char chunk[4096];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
    return answer;
}

// Sends `head`, reads the answer the server gives before taking more, then tries to send
// `more` bytes after it: how many went out before the server's end was gone.
struct Oversized {
    std::string answer;
    std::size_t sentAfter = 0;
};
Oversized SendOversized(std::uint16_t port, const std::string& head, std::size_t more) {
    Oversized outcome;
    const int fd = ConnectTo(port);
    if (fd < 0) return outcome;
    if (SendAll(fd, head.data(), head.size())) outcome.answer = ReadToEnd(fd);
    const std::string piece(1 << 20, 'a');
    while (outcome.sentAfter < more && SendAll(fd, piece.data(), piece.size())) outcome.sentAfter += piece.size();
    ::close(fd);
    return outcome;
}

}  // namespace

TEST_F(Simulated, ControlTakesOnlyLoopbackHostsAndJsonWrites) {
    const std::string port = std::to_string(simulator.controlPort());
    const struct {
        const char* method;
        std::string host;
        const char* type;  // null: none
        long status;
    } cases[] = {
        {"GET", "127.0.0.1:" + port, nullptr, 200},
        {"GET", "localhost:" + port, nullptr, 200},
        {"GET", "LOCALHOST", nullptr, 200},
        {"GET", "[::1]:" + port, nullptr, 200},
        {"GET", "attacker.example:" + port, nullptr, 403},  // a name rebound to 127.0.0.1
        {"GET", "127.0.0.1.attacker.example", nullptr, 403},
        {"GET", "localhost:" + port + "@evil", nullptr, 403},
        {"GET", "", nullptr, 403},
        {"POST", "127.0.0.1:" + port, "application/json", 200},
        {"POST", "127.0.0.1:" + port, "application/json; charset=utf-8", 200},
        {"POST", "127.0.0.1:" + port, "text/plain", 415},  // what a page's form may send unasked
        {"POST", "127.0.0.1:" + port, "application/x-www-form-urlencoded", 415},
        {"POST", "127.0.0.1:" + port, nullptr, 415},
        {"DELETE", "127.0.0.1:" + port, nullptr, 415},
        {"DELETE", "127.0.0.1:" + port, "application/json", 200},
    };
    for (const auto& c : cases) {
        const int fd = ConnectTo(simulator.controlPort());
        ASSERT_GE(fd, 0);
        const std::string path = "/faults";
        const std::string body = std::string(c.method) == "POST" ? R"({"service": "hitbox", "kind": "hangup"})" : "";
        std::string request = std::string(c.method) + " " + path + " HTTP/1.1\r\n";
        if (!c.host.empty()) request += "Host: " + c.host + "\r\n";
        if (c.type) request += std::string("Content-Type: ") + c.type + "\r\n";
        request += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ASSERT_TRUE(SendAll(fd, request.data(), request.size()));
        const std::string answer = ReadToEnd(fd);
        ::close(fd);
        EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 " + std::to_string(c.status)), 0)
            << c.method << " Host: " << c.host << " type " << (c.type ? c.type : "none") << "\n" << answer;
    }
    // Only the two JSON writes were taken: one fault added, then every fault cleared.
    EXPECT_TRUE(Control(Method::Get, "/faults").body["faults"].empty());
}

// The control port and every service's listener read at most 64 KiB of head and 1 MiB of
// body: a 128 MiB header line and a 256 MiB body are refused after the head, the server's
// end closed long before the client is through.
TEST_F(Simulated, OversizedRequestsAreRefusedBeforeTheyAreRead) {
    const std::string page = GetSetting(Setting::TwitchWebHost);
    const auto plainPage = static_cast<std::uint16_t>(std::stoi(page.substr(page.find(':') + 1)));
    for (const std::uint16_t port : {simulator.controlPort(), plainPage}) {
        const std::string name = "port " + std::to_string(port);
        // The head's limit and the end of a head, but no end: the server reads all of it.
        std::string head = "GET /journal HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: ";
        head.resize(64 * 1024 + 4, 'a');
        const Oversized longLine = SendOversized(port, head, std::size_t(128) << 20);
        EXPECT_EQ(longLine.answer.compare(0, 12, "HTTP/1.1 431"), 0) << name << "\n" << longLine.answer;
        EXPECT_LT(longLine.sentAfter, std::size_t(128) << 20) << name;

        const Oversized body = SendOversized(
            port,
            "POST /faults HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: 268435456\r\n\r\n",
            std::size_t(256) << 20);
        EXPECT_EQ(body.answer.compare(0, 12, "HTTP/1.1 413"), 0) << name << "\n" << body.answer;
        EXPECT_LT(body.sentAfter, std::size_t(256) << 20) << name;
    }
    // A body at the limit is still read whole.
    const std::string json = R"({"service": "hitbox", "kind": "status", "body": ")" + std::string(1000 * 1000, 'x') + "\"}";
    EXPECT_EQ(Control(Method::Post, "/faults", json).status, 200);
    EXPECT_EQ(Control(Method::Get, "/faults").body["faults"].size(), 1u);
}

TEST(SimSettingsFile, WrittenPrivateAndAPlantedLinkIsNotFollowed) {
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/vendrel-sim-file.XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/sim.settings", target = folder + "/victim";
    {
        std::ofstream victim(target);
        victim << "precious\n";
    }
    // Links at the names a writer might take, the old temporary name among them.
    ASSERT_EQ(::symlink(target.c_str(), (path + ".tmp").c_str()), 0);
    std::string error;
    ASSERT_TRUE(sim::WriteSettingsFile(path, "ServiceApi=current\n", error)) << error;
    EXPECT_EQ(ReadFile(path), "ServiceApi=current\n");
    EXPECT_EQ(ReadFile(target), "precious\n");
    struct stat info {};
    ASSERT_EQ(::lstat((path + ".tmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link at the file itself is replaced, not followed.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    ASSERT_TRUE(sim::WriteSettingsFile(path, "ServiceApi=original\n", error)) << error;
    EXPECT_EQ(ReadFile(target), "precious\n");
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));

    // Nothing else is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sim.settings", "sim.settings.tmp", "victim"}));
    std::filesystem::remove_all(folder);
}

// ------------------------------------------------------------------ the program

#ifdef VENDREL_SIM_PATH
namespace {

// A port the system hands to outgoing connections (Linux's default range starts at 32768).
std::string EphemeralPort() {
    long low = 32768, high = 60999;
    if (std::FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(range, "%ld %ld", &low, &high) != 2) low = 32768;
        std::fclose(range);
    }
    return std::to_string(low + 100);
}

using test::ProgramRun;

ProgramRun RunSim(const std::vector<std::string>& args) { return test::RunProgram(VENDREL_SIM_PATH, args); }

// A simulator running in the background, writing its settings file to `settings`.
struct Background : test::BackgroundSim {
    Background(const std::string& settings, const std::string& ready, const std::vector<std::string>& extra = {})
        : BackgroundSim(VENDREL_SIM_PATH, settings, ready, extra) {}
};

class SimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/vendrel-sim-program.XXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        settings = folder + "/sim.settings";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    ProgramRun Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"ctl", "--settings-file", settings});
        return RunSim(args);
    }
    std::string folder, settings;
};

}  // namespace

TEST_F(SimProgram, ASecondSimulatorLeavesTheFirstOnesSettingsFileAlone) {
    Background first(settings, folder + "/first.ready");
    ASSERT_TRUE(Exists(settings));
    const std::string written = ReadFile(settings);
    EXPECT_TRUE(Exists(settings + ".lock"));

    const ProgramRun second = RunSim({"--settings-file", settings, "--quiet", "--for", "5"});
    EXPECT_EQ(second.status, 2) << second.err;
    EXPECT_NE(second.err.find("belongs to a running simulator"), std::string::npos) << second.err;
    EXPECT_EQ(ReadFile(settings), written);
    EXPECT_EQ(Ctl({"journal"}).status, 0);  // the first one still answers at the file's port

    // Once the first one has stopped, the file is free again.
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_FALSE(Exists(settings));
    EXPECT_FALSE(Exists(settings + ".lock"));
    const ProgramRun third = RunSim({"--settings-file", settings, "--quiet", "--for", "0"});
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_FALSE(Exists(settings + ".lock"));

    // A simulator that was killed leaves its files, but no claim: the next one takes them.
    Background killed(settings, folder + "/killed.ready");
    EXPECT_EQ(killed.Stop(SIGKILL), 128 + SIGKILL);
    EXPECT_TRUE(Exists(settings + ".lock"));
    const ProgramRun after = RunSim({"--settings-file", settings, "--quiet", "--for", "0"});
    EXPECT_EQ(after.status, 0) << after.err;
}

TEST_F(SimProgram, CtlVerifyPassesAndFails) {
    Background simulator(settings, folder + "/sim.ready");
    ASSERT_TRUE(Exists(settings));
    std::string api, ca;
    for (const std::string& line : Lines(ReadFile(settings))) {
        if (line.rfind("TwitchApiHost=", 0) == 0) api = line.substr(14);
        if (line.rfind("CaBundle=", 0) == 0) ca = line.substr(9);
    }
    for (const char* login : {"simchannel", "otherchannel"}) {
        ASSERT_EQ(Send("GET", "https://" + api + "/helix/users?login=" + login, kHelix, std::nullopt, ca).status, 200);
    }
    ASSERT_EQ(Send("GET", "https://" + api + "/kraken/channel", kHelix, std::nullopt, ca).status, 410);

    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"GET", "/helix/users"}, 0, "holds 2 request(s) GET /helix/users"},
        {{"get", "/helix/*", "--count", "2"}, 0, "holds 2"},
        {{"*", "/*", "--count", "3"}, 0, "holds 3"},
        {{"GET", "/helix/users?login=otherchannel", "--count", "1"}, 0, "holds 1"},  // plain values stay
        {{"GET", "/helix/users", "--count", "1"}, 1, "1 request(s) GET /helix/users expected, the journal holds 2"},
        {{"POST", "/helix/users"}, 1, "the closest it holds: GET /helix/users"},
        {{"GET", "/helix/user"}, 1, "the closest it holds: GET /helix/users"},
        {{"GET", "/kraken/channel", "--count", "0"}, 1, "holds 1"},
        {{"GET", "/nothing", "--count", "0"}, 0, "holds 0"},
        {{"GET"}, 2, "wrong arguments"},
        {{"GET", "/x", "--cuont", "1"}, 2, "did you mean \"--count\""},
        {{"GET", "/x", "--count", "many"}, 2, "takes a count"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"verify"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = Ctl(args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << "\n" << run.err;
        EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << c.says << "\n" << run.out << run.err;
    }
}

TEST_F(SimProgram, TyposGetTheClosestName) {
    Background simulator(settings, folder + "/sim.ready");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--qiet"}, 2, "did you mean \"--quiet\""},
        {{"--servce-api", "original"}, 2, "did you mean \"--service-api\""},
        {{"--service-api", "today"}, 2, "current or original"},
        // The system's ephemeral ports: a base among them fails now and then.
        {{"--port-base", EphemeralPort()}, 2, "lies in the system's ephemeral port range"},
        {{"ctl", "--setings-file", "x", "journal"}, 2, "did you mean \"--settings-file\""},
        {{"ctl", "--settings-file", settings, "scenaro", "device-approved"}, 2, "did you mean \"scenario\""},
        {{"ctl", "--settings-file", settings, "jurnal"}, 2, "did you mean \"journal\""},
        {{"ctl", "--settings-file", settings, "scenario", "device-aproved"}, 1, "did you mean \"device-approved\""},
        {{"ctl", "--settings-file", settings, "fault", R"({"service": "twich", "kind": "hangup"})"}, 1,
         "did you mean \"twitch\""},
        {{"ctl", "--settings-file", settings, "fault", R"({"service": "hitbox", "path": "/auth/tokn", "kind": "hangup"})"},
         1, "did you mean \"/auth/token\""},
        {{"ctl", "--settings-file", settings, "fault", R"({"service": "hitbox", "kind": "hangp"})"}, 1,
         "did you mean \"hangup\""},
        {{"ctl", "--settings-file", settings, "fault", R"({"service": "hitbox", "kind": "hangup", "time": 2})"}, 1,
         "did you mean \"times\""},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunSim(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.says << "\n" << run.err;
    }
    // None of the refused faults was kept.
    const ProgramRun faults = Ctl({"faults"});
    EXPECT_NE(faults.out.find("\"faults\": []"), std::string::npos) << faults.out;
}
#endif

// ------------------------------------------------------------------ YouTube as strict as its references

namespace {

const std::vector<std::string> kYoutube = {std::string("Authorization: Bearer ") + kGoogleToken,
                                           "Content-Type: application/json"};
std::string YoutubeApi(const std::string& path) { return Https(Setting::GoogleApisHost, "/youtube/v3/" + path); }
Reply Youtube(const std::string& method, const std::string& path, const std::optional<nlohmann::json>& body = {}) {
    return Send(method, YoutubeApi(path), kYoutube, body ? std::optional<std::string>(body->dump()) : std::nullopt);
}

// The reason of a Google API error, after checking the error's shape:
// {"error": {"code", "message", "errors": [{"domain", "reason", "message"}]}}.
std::string Reason(const Reply& reply) {
    const nlohmann::json json = reply.json();
    const nlohmann::json& error = json.value("error", nlohmann::json::object());
    const bool shaped = error.value("code", 0) == reply.status && error.contains("message") &&
                        error.contains("errors") && error["errors"].is_array() && error["errors"].size() == 1 &&
                        error["errors"][0].contains("domain") && error["errors"][0].contains("message");
    if (!shaped) return "not a Google error: " + reply.body;
    return error["errors"][0].value("reason", "");
}

nlohmann::json StreamBody(const std::string& title) {
    return {{"snippet", {{"title", title}}},
            {"cdn", {{"ingestionType", "rtmp"}, {"resolution", "720p"}, {"frameRate", "30fps"}}},
            {"contentDetails", {{"isReusable", true}}}};
}

}  // namespace

class SimYoutube : public SimulatedToday {
protected:
    // An encoder starting or stopping its feed, through the control interface.
    long Encoder(const std::string& action, const std::string& json) {
        return Control(Method::Post, "/encoder/" + action, json).status;
    }
};

TEST_F(SimYoutube, QuotaLedgerChargesEachMethodAndRefusesPastTheBudget) {
    const struct {
        const char* method;
        std::string path;
        std::optional<nlohmann::json> body;
        long status;
        long long units;
    } calls[] = {
        {"GET", "liveStreams?part=id&mine=true", {}, 200, 1},
        {"POST", "liveStreams?part=id,snippet,cdn", StreamBody("Quota"), 200, 50},
        {"POST", "liveStreams?part=id,snippet,cdn", nlohmann::json{{"snippet", {{"title", "no cdn"}}}}, 400, 1},
        {"GET", "liveBroadcasts?part=id", {}, 400, 1},  // no filter: refused, still a unit
        {"GET", "videoCategories?part=snippet&regionCode=US", {}, 200, 1},
    };
    for (const auto& c : calls) EXPECT_EQ(Youtube(c.method, c.path, c.body).status, c.status) << c.path;
    // A request without valid credentials is no project's.
    EXPECT_EQ(Send("GET", YoutubeApi("liveStreams?part=id&mine=true")).status, 401);

    const nlohmann::json entries = Journal();
    ASSERT_EQ(entries.size(), std::size(calls) + 1);
    for (std::size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(entries[i]["quotaUnits"], calls[i].units) << i;
    EXPECT_TRUE(entries.back()["quotaUnits"].is_null());

    nlohmann::json quota = Control(Method::Get, "/quota").body;
    EXPECT_EQ(quota["total"], 54);
    EXPECT_EQ(quota["requests"], 5);
    EXPECT_EQ(quota["budget"], 10000);
    EXPECT_EQ(quota["remaining"], 10000 - 54);
    EXPECT_EQ(quota["methods"], (nlohmann::json{{"liveBroadcasts.list", 1}, {"liveStreams.insert", 51},
                                                 {"liveStreams.list", 1}, {"videoCategories.list", 1}}));
    EXPECT_EQ(quota["calls"]["liveStreams.insert"], 2);

    // Room for a list, not for an insert: the insert is refused as the service refuses it and
    // costs nothing.
    simulator.hub().Quota().SetBudget(54 + 10);
    const Reply refused = Youtube("POST", "liveStreams?part=id,snippet,cdn", StreamBody("Over"));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(Reason(refused), "quotaExceeded");
    EXPECT_EQ(refused.json()["error"]["errors"][0]["domain"], "youtube.quota");
    EXPECT_EQ(Youtube("GET", "liveStreams?part=id&mine=true").status, 200);
    EXPECT_EQ(Control(Method::Get, "/quota").body["total"], 55);

    quota = Control(Method::Post, "/quota/reset").body;
    EXPECT_EQ(quota["total"], 0);
    EXPECT_EQ(quota["budget"], 64);
    EXPECT_TRUE(quota["methods"].empty());
    EXPECT_EQ(Youtube("POST", "liveStreams?part=id,snippet,cdn", StreamBody("After")).status, 200);
    ASSERT_EQ(Control(Method::Post, "/reset").status, 200);
    EXPECT_EQ(Control(Method::Get, "/quota").body["total"], 0);
}

namespace {

// "2030-01-01T00:00:00Z" for a moment `offset` seconds from now.
std::string StartIn(long long offset) {
    const std::time_t moment = std::time(nullptr) + offset;
    std::tm utc{};
    gmtime_r(&moment, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

nlohmann::json BroadcastBody(const std::string& title, const std::string& privacy = "unlisted") {
    return {{"snippet", {{"title", title}, {"scheduledStartTime", StartIn(3600)}}},
            {"status", {{"privacyStatus", privacy}}},
            {"contentDetails", {{"enableAutoStart", false}}}};
}

constexpr char kBroadcastParts[] = "part=id,snippet,status,contentDetails";

// A body with members changed (RFC 7396: a null removes one).
nlohmann::json Patched(nlohmann::json body, const nlohmann::json& patch) {
    body.merge_patch(patch);
    return body;
}

}  // namespace

class SimYoutubeRules : public SimYoutube {
protected:
    void SetUp() override {
        SimYoutube::SetUp();
        const Reply stream = Youtube("POST", "liveStreams?part=id,snippet,cdn,contentDetails", StreamBody("Rules"));
        ASSERT_EQ(stream.status, 200) << stream.body;
        streamId = stream.json()["id"];
        streamKey = stream.json()["cdn"]["ingestionInfo"]["streamName"];
        const Reply broadcast = Youtube("POST", std::string("liveBroadcasts?") + kBroadcastParts, BroadcastBody("Rules"));
        ASSERT_EQ(broadcast.status, 200) << broadcast.body;
        broadcastId = broadcast.json()["id"];
        ASSERT_EQ(Youtube("POST", "liveBroadcasts/bind?part=id&id=" + broadcastId + "&streamId=" + streamId).status, 200);
    }
    // The broadcast as a body for an update, with changes.
    nlohmann::json Update(const nlohmann::json& patch) {
        nlohmann::json body = BroadcastBody("Rules");
        body["id"] = broadcastId;
        body.merge_patch(patch);
        return body;
    }
    nlohmann::json Broadcast(const std::string& parts = kBroadcastParts) {
        return Youtube("GET", "liveBroadcasts?" + parts + "&id=" + broadcastId).json()["items"][0];
    }
    nlohmann::json StreamStatus() {
        return Youtube("GET", "liveStreams?part=status&id=" + streamId).json()["items"][0]["status"];
    }
    std::string streamId, streamKey, broadcastId;
};

// Each request breaks one rule of its reference and is refused as the service refuses it:
// the status and the reason in Google's error shape.
TEST_F(SimYoutubeRules, RequestsBreakingARuleAreRefusedAsTheServiceRefusesThem) {
    const std::string insert = std::string("liveBroadcasts?") + kBroadcastParts;
    const std::string update = insert;
    const std::string streams = "liveStreams?part=id,snippet,cdn";
    nlohmann::json noPrivacy = BroadcastBody("x");
    noPrivacy.erase("status");
    nlohmann::json noIngestion = StreamBody("x");
    noIngestion["cdn"].erase("ingestionType");
    const struct {
        const char* method;
        std::string path;
        std::optional<nlohmann::json> body;
        long status;
        const char* reason;
    } cases[] = {
        // https://developers.google.com/youtube/v3/live/docs/liveBroadcasts/insert
        {"POST", insert, noPrivacy, 400, "privacyStatusRequired"},
        {"POST", insert, BroadcastBody("x", "Public"), 400, "invalidPrivacyStatus"},
        {"POST", insert, BroadcastBody(std::string(101, 't')), 400, "invalidTitle"},
        {"POST", insert, BroadcastBody(""), 400, "invalidTitle"},
        {"POST", insert, Patched(BroadcastBody("x"), {{"snippet", {{"description", std::string(5001, 'd')}}}}),
         400, "invalidDescription"},
        {"POST", insert, Patched(BroadcastBody("x"), {{"snippet", {{"scheduledStartTime", StartIn(-3600)}}}}),
         400, "invalidScheduledStartTime"},
        {"POST", insert, Patched(BroadcastBody("x"), {{"contentDetails", {{"latencyPreference", "fast"}}}}),
         400, "invalid"},
        {"POST", insert,
         Patched(BroadcastBody("x"), {{"contentDetails", {{"latencyPreference", "low"}, {"enableLowLatency", false}}}}),
         400, "invalidLatencyPreferenceOptions"},
        // https://developers.google.com/youtube/v3/live/docs/liveBroadcasts/update
        {"PUT", update, Update({{"snippet", {{"scheduledStartTime", nullptr}}}}), 400, "scheduledStartTimeRequired"},
        {"PUT", update, Update({{"snippet", {{"scheduledStartTime", StartIn(-600)}}}}), 400, "invalidScheduledStartTime"},
        {"PUT", update, Update({{"status", {{"selfDeclaredMadeForKids", false}}}}), 400, "invalidValue"},
        {"PUT", update, Update({{"status", {{"privacyStatus", "PRIVATE"}}}}), 400, "invalidPrivacyStatus"},
        // https://developers.google.com/youtube/v3/live/docs/liveStreams/insert
        {"POST", streams, noIngestion, 400, "ingestionTypeRequired"},
        {"POST", streams, Patched(StreamBody("x"), {{"cdn", {{"ingestionType", "RTMP"}}}}), 400,
         "invalidIngestionType"},
        {"POST", streams, Patched(StreamBody("x"), {{"cdn", {{"frameRate", nullptr}}}}), 400,
         "frameRateRequired"},
        // Exactly one filter (the list references; https://developers.google.com/youtube/v3/docs/errors).
        {"GET", "liveBroadcasts?part=id&mine=true&broadcastStatus=all", {}, 400, "incompatibleParameters"},
        {"GET", "liveStreams?part=id", {}, 400, "missingRequiredParameter"},
        {"GET", "videoCategories?part=snippet&regionCode=US&id=20", {}, 400, "incompatibleParameters"},
        {"GET", "videoCategories?part=snippet&regionCode=ZZ", {}, 400, "invalidRegionCode"},
        // https://developers.google.com/youtube/v3/docs/videos/update
        {"PUT", "videos?part=id,snippet", nlohmann::json{{"id", broadcastId}, {"snippet", {{"title", "No category"}}}}, 400,
         "invalidCategoryId"},
        // https://developers.google.com/youtube/v3/live/docs/liveBroadcasts/transition
        {"POST", "liveBroadcasts/transition?part=status&broadcastStatus=testing&id=" + broadcastId, {}, 403,
         "errorStreamInactive"},
        {"POST", "liveBroadcasts/transition?part=status&broadcastStatus=Testing&id=" + broadcastId, {}, 400, "invalid"},
    };
    for (const auto& c : cases) {
        const Reply reply = Youtube(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << (c.body ? c.body->dump() : "") << "\n"
                                          << reply.body;
        EXPECT_EQ(Reason(reply), c.reason) << c.path << " " << (c.body ? c.body->dump() : "");
    }
    // Nothing refused was kept.
    const nlohmann::json kept = Broadcast();
    EXPECT_EQ(kept["snippet"]["title"], "Rules");
    EXPECT_EQ(kept["status"]["privacyStatus"], "unlisted");
    EXPECT_EQ(Youtube("GET", "liveBroadcasts?part=id&broadcastStatus=all").json()["items"].size(), 1u);

    // What the same rules take: a title of 100 characters (of two bytes each), another of
    // the documented ingestion types, a category by id.
    std::string accented;
    for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";
    const Reply long100 = Youtube("POST", insert, BroadcastBody(accented));
    EXPECT_EQ(long100.status, 200) << long100.body;
    const Reply webrtc =
        Youtube("POST", streams, Patched(StreamBody("webrtc"), {{"cdn", {{"ingestionType", "webrtc"}}}}));
    ASSERT_EQ(webrtc.status, 200) << webrtc.body;
    EXPECT_EQ(webrtc.json()["cdn"]["ingestionType"], "webrtc");
    const nlohmann::json categories = Youtube("GET", "videoCategories?part=snippet&id=20").json()["items"];
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0]["snippet"]["title"], "Gaming");
}

// A list parameter sent repeated, as Google's and Twitch's clients send one, is read whole.
TEST_F(SimYoutubeRules, RepeatedQueryParametersAreReadWhole) {
    const Reply parts = Youtube("GET", "liveBroadcasts?part=id&part=snippet&part=status,contentDetails&id=" + broadcastId);
    ASSERT_EQ(parts.status, 200) << parts.body;
    const nlohmann::json item = parts.json()["items"][0];
    EXPECT_EQ(item["snippet"]["title"], "Rules");
    EXPECT_EQ(item["status"]["privacyStatus"], "unlisted");
    EXPECT_EQ(item["contentDetails"]["boundStreamId"], streamId);
    const Reply two = Youtube("POST", "liveStreams?part=id&part=snippet&part=cdn", StreamBody("Second"));
    ASSERT_EQ(two.status, 200) << two.body;
    const Reply ids = Youtube("GET", "liveStreams?part=id&id=" + streamId + "&id=" + two.json()["id"].get<std::string>());
    EXPECT_EQ(ids.json()["items"].size(), 2u) << ids.body;

    const sim::Params query("login=a&login=b&id=1,2&id=3&part=&part=,x");
    EXPECT_EQ(query.All("login"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(query.Items("id"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(query.Items("part"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(query.Value("login"), "a");
    EXPECT_TRUE(query.All("none").empty());
}

// An update overrides every mutable member of each part it names: what it leaves out goes
// back to its default (https://developers.google.com/youtube/v3/live/docs/liveBroadcasts/update);
// parts it does not name stay. Every write the references allow is stored and echoed.
TEST_F(SimYoutubeRules, UpdatesReplaceTheNamedPartsAndEveryWriteIsKept) {
    const std::string parts = std::string("liveBroadcasts?") + kBroadcastParts;
    nlohmann::json full = Patched(BroadcastBody("Full", "public"),
                                  {{"snippet", {{"description", "All of it"}}},
                                   {"status", {{"selfDeclaredMadeForKids", true}}},
                                   {"contentDetails",
                                    {{"enableAutoStart", true},
                                     {"enableClosedCaptions", true},
                                     {"enableDvr", false},
                                     {"latencyPreference", "low"},
                                     {"enableLowLatency", true},
                                     {"monitorStream", {{"enableMonitorStream", true}, {"broadcastStreamDelayMs", 5}}}}}});
    const Reply inserted = Youtube("POST", parts, full);
    ASSERT_EQ(inserted.status, 200) << inserted.body;
    const nlohmann::json made = inserted.json();
    EXPECT_EQ(made["status"]["selfDeclaredMadeForKids"], true);
    EXPECT_EQ(made["status"]["madeForKids"], true);
    EXPECT_EQ(made["contentDetails"]["latencyPreference"], "low");
    EXPECT_EQ(made["contentDetails"]["enableLowLatency"], true);
    EXPECT_EQ(made["contentDetails"]["enableClosedCaptions"], true);
    EXPECT_EQ(made["contentDetails"]["monitorStream"]["broadcastStreamDelayMs"], 5);
    EXPECT_FALSE(made["snippet"]["liveChatId"].get<std::string>().empty());
    const std::string id = made["id"];

    // Snippet and contentDetails named, each with one member: the rest of both is back to
    // its default; the status, not named, stays.
    const nlohmann::json sparse = {{"id", id},
                                   {"snippet", {{"title", "Sparse"}, {"scheduledStartTime", StartIn(7200)}}},
                                   {"contentDetails", {{"latencyPreference", "ultraLow"}}}};
    const Reply updated = Youtube("PUT", "liveBroadcasts?part=id,snippet,contentDetails", sparse);
    ASSERT_EQ(updated.status, 200) << updated.body;
    const nlohmann::json after =
        Youtube("GET", "liveBroadcasts?part=id,snippet,status,contentDetails&id=" + id).json()["items"][0];
    EXPECT_EQ(after["snippet"]["title"], "Sparse");
    EXPECT_EQ(after["snippet"]["description"], "");
    EXPECT_EQ(after["contentDetails"]["enableAutoStart"], false);
    EXPECT_EQ(after["contentDetails"]["enableClosedCaptions"], false);
    EXPECT_EQ(after["contentDetails"]["enableDvr"], true);
    EXPECT_EQ(after["contentDetails"]["latencyPreference"], "ultraLow");
    EXPECT_EQ(after["contentDetails"]["enableLowLatency"], false);
    EXPECT_EQ(after["contentDetails"]["monitorStream"]["broadcastStreamDelayMs"], 0);
    EXPECT_EQ(after["status"]["privacyStatus"], "public");
    EXPECT_EQ(after["status"]["selfDeclaredMadeForKids"], true);

    // The status named without a privacy: back to the default privacy.
    ASSERT_EQ(Youtube("PUT", "liveBroadcasts?part=id,status", nlohmann::json{{"id", id}, {"status", nlohmann::json::object()}})
                  .status,
              200);
    EXPECT_EQ(Youtube("GET", "liveBroadcasts?part=status&id=" + id).json()["items"][0]["status"]["privacyStatus"], "private");

    // videos.update the same: tags and description go when the snippet leaves them out, the
    // status is stored and shared with the broadcast.
    const nlohmann::json video = {
        {"id", id},
        {"snippet", {{"title", "Video"}, {"categoryId", "20"}, {"tags", {"a", "b"}}, {"description", "D"}}},
        {"status", {{"privacyStatus", "unlisted"}, {"selfDeclaredMadeForKids", false}, {"embeddable", false}}}};
    ASSERT_EQ(Youtube("PUT", "videos?part=id,snippet,status", video).status, 200);
    ASSERT_EQ(Youtube("PUT", "videos?part=id,snippet",
                      nlohmann::json{{"id", id}, {"snippet", {{"title", "Video 2"}, {"categoryId", "10"}}}})
                  .status,
              200);
    const nlohmann::json listed = Youtube("GET", "videos?part=snippet,status&id=" + id).json()["items"][0];
    EXPECT_EQ(listed["snippet"]["title"], "Video 2");
    EXPECT_EQ(listed["snippet"]["categoryId"], "10");
    EXPECT_FALSE(listed["snippet"].contains("tags"));
    EXPECT_EQ(listed["snippet"]["description"], "");
    EXPECT_EQ(listed["status"]["privacyStatus"], "unlisted");
    EXPECT_EQ(listed["status"]["embeddable"], false);
    EXPECT_EQ(listed["status"]["madeForKids"], false);
    EXPECT_EQ(Youtube("GET", "liveBroadcasts?part=status&id=" + id).json()["items"][0]["status"]["privacyStatus"],
              "unlisted");
}

// The life cycle as YouTube's: testing and live only while an encoder feeds the bound stream,
// each through its starting state; nothing on air deleted; auto-start and auto-stop follow
// the encoder.
TEST_F(SimYoutubeRules, LifeCycleFollowsTheEncoder) {
    const auto transition = [&](const std::string& to, const std::string& id) {
        return Youtube("POST", "liveBroadcasts/transition?part=status&broadcastStatus=" + to + "&id=" + id);
    };
    EXPECT_EQ(StreamStatus()["streamStatus"], "ready");
    EXPECT_EQ(Encoder("start", R"({"streamKey": "no-such-key"})"), 404);
    EXPECT_EQ(Encoder("start", R"({"streamKey": ")" + streamKey + R"(", "health": "fine"})"), 400);
    ASSERT_EQ(Encoder("start", R"({"streamKey": ")" + streamKey + R"(", "health": "bad"})"), 200);
    const nlohmann::json status = StreamStatus();
    EXPECT_EQ(status["streamStatus"], "active");
    EXPECT_EQ(status["healthStatus"]["status"], "bad");
    ASSERT_EQ(status["healthStatus"]["configurationIssues"].size(), 1u);
    EXPECT_EQ(status["healthStatus"]["configurationIssues"][0]["type"], "bitrateLow");

    const Reply testing = transition("testing", broadcastId);
    ASSERT_EQ(testing.status, 200) << testing.body;
    EXPECT_EQ(testing.json()["status"]["lifeCycleStatus"], "testStarting");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(Broadcast()["status"]["lifeCycleStatus"], "testing");
    EXPECT_EQ(Reason(Youtube("DELETE", "liveStreams?id=" + streamId)), "liveStreamDeletionNotAllowed");
    EXPECT_EQ(transition("live", broadcastId).json()["status"]["lifeCycleStatus"], "liveStarting");
    const Reply onAir = Youtube("DELETE", "liveBroadcasts?id=" + broadcastId);
    EXPECT_EQ(onAir.status, 403);
    EXPECT_EQ(Reason(onAir), "liveBroadcastDeletionNotAllowed");
    EXPECT_EQ(transition("complete", broadcastId).json()["status"]["lifeCycleStatus"], "complete");
    EXPECT_EQ(Youtube("DELETE", "liveStreams?id=" + streamId).status, 204);  // bound to a complete one only
    EXPECT_EQ(Youtube("DELETE", "liveBroadcasts?id=" + broadcastId).status, 204);

    // A broadcast that starts and stops by itself, on a new stream.
    const Reply stream = Youtube("POST", "liveStreams?part=id,snippet,cdn", StreamBody("Auto"));
    const std::string autoStream = stream.json()["id"], autoKey = stream.json()["cdn"]["ingestionInfo"]["streamName"];
    const Reply made = Youtube("POST", std::string("liveBroadcasts?") + kBroadcastParts,
                               Patched(BroadcastBody("Auto"), {{"contentDetails", {{"enableAutoStart", true}, {"enableAutoStop", true}}}}));
    const std::string autoId = made.json()["id"];
    ASSERT_EQ(Youtube("POST", "liveBroadcasts/bind?part=id&id=" + autoId + "&streamId=" + autoStream).status, 200);
    const auto state = [&] {
        return Youtube("GET", "liveBroadcasts?part=status&id=" + autoId).json()["items"][0]["status"]["lifeCycleStatus"];
    };
    EXPECT_EQ(state(), "ready");
    ASSERT_EQ(Encoder("start", R"({"streamKey": ")" + autoKey + R"("})"), 200);
    EXPECT_EQ(state(), "liveStarting");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(state(), "live");
    ASSERT_EQ(Encoder("stop", R"({"streamKey": ")" + autoKey + R"("})"), 200);
    EXPECT_EQ(state(), "complete");
    EXPECT_EQ(Youtube("GET", "liveStreams?part=status&id=" + autoStream).json()["items"][0]["status"]["streamStatus"],
              "inactive");
}

// The library's own road against today's rules: go live now (first and reused), the encoder,
// testing, live, complete; every request taken and charged.
TEST_F(SimYoutube, TheLibrarysGoLiveRoadPasses) {
    const YoutubeOauth2Client client = GoogleClient(0);
    test::GoLiveRecords records("Road", "unlisted");
    YoutubeBroadcastInfo& info = records.info;
    info.enableDvr = info.enableEmbed = info.recordFromStart = 1;
    YoutubeStreamInfo& stream = records.stream;
    YoutubeVideoInfo& video = records.video;
    char channel[1024];
    // What each road costs, as the ledger counts it, kept in the test's record.
    long long spent = 0;
    const auto road = [&](const char* name) {
        const long long total = Control(Method::Get, "/quota").body["total"];
        RecordProperty(name, std::to_string(total - spent));
        spent = total;
    };
    ASSERT_EQ(CreateStreamNow(&client, kGoogleToken, &info, &stream, &video, channel), 0);
    road("firstGoLiveUnits");
    const std::string first = info.id;
    ASSERT_EQ(CreateStreamNow(&client, kGoogleToken, &info, &stream, &video, channel), 0);
    road("unchangedReuseUnits");
    std::snprintf(info.title, sizeof info.title, "%s", "Road, again");
    std::snprintf(video.title, sizeof video.title, "%s", "Road, again");
    ASSERT_EQ(CreateStreamNow(&client, kGoogleToken, &info, &stream, &video, channel), 0);
    road("changedReuseUnits");
    EXPECT_EQ(std::string(info.id), first);
    const nlohmann::json entries = Journal();
    for (const nlohmann::json& e : entries) EXPECT_LT(e["status"].get<int>(), 300) << e.dump();

    // The go-live broadcast starts by itself once the encoder sends; asked to go live, it
    // already is.
    ASSERT_EQ(Encoder("start", nlohmann::json{{"streamKey", stream.streamName}}.dump()), 200);
    int broadcastState = 0, streamState = 0;
    ASSERT_EQ(GetYoutubeBroadcastEventStatus(&client, kGoogleToken, info.id, info.boundStreamId, &broadcastState,
                                             &streamState),
              0);
    road("statusUnits");
    EXPECT_EQ(broadcastState, 5);  // liveStarting
    EXPECT_EQ(SetYoutubeLiveStatus(&client, kGoogleToken, info.id, 2), 0);
    EXPECT_EQ(SetYoutubeLiveStatus(&client, kGoogleToken, info.id, 3), 0);
    ASSERT_EQ(GetYoutubeBroadcastEventStatus(&client, kGoogleToken, info.id, info.boundStreamId, &broadcastState,
                                             &streamState),
              0);
    EXPECT_EQ(broadcastState, 2);  // complete
    EXPECT_EQ(streamState, 1);     // active: the encoder still sends

    long long charged = 0;
    for (const nlohmann::json& e : Journal()) charged += e["quotaUnits"].is_null() ? 0 : e["quotaUnits"].get<long long>();
    EXPECT_EQ(Control(Method::Get, "/quota").body["total"], charged);
    EXPECT_EQ(Youtube("GET", "liveBroadcasts?part=snippet&id=" + first).json()["items"][0]["snippet"]["title"],
              "Road, again");
}

// The host's latency and made-for-kids choices reach the broadcast, stored and echoed.
TEST_F(SimYoutube, TheHostsLatencyAndMadeForKidsChoicesAreKept) {
    ASSERT_EQ(SetVendrelSetting("YoutubeLatency", "ultraLow"), 0);
    ASSERT_EQ(SetVendrelSetting("YoutubeMadeForKids", "yes"), 0);
    const YoutubeOauth2Client client = GoogleClient(0);
    test::GoLiveRecords records("Kids", "unlisted");
    YoutubeBroadcastInfo& info = records.info;
    YoutubeStreamInfo& stream = records.stream;
    YoutubeVideoInfo& video = records.video;
    char channel[1024];
    ASSERT_EQ(CreateStreamNow(&client, kGoogleToken, &info, &stream, &video, channel), 0);
    const nlohmann::json made =
        Youtube("GET", std::string("liveBroadcasts?part=status,contentDetails&id=") + info.id).json()["items"][0];
    EXPECT_EQ(made["contentDetails"]["latencyPreference"], "ultraLow");
    EXPECT_EQ(made["status"]["selfDeclaredMadeForKids"], true);
    EXPECT_EQ(made["status"]["madeForKids"], true);
}

// Reusing its upcoming broadcast, the go-live road must send a start YouTube takes: once
// the broadcast's own start has passed, resending it is refused (invalidScheduledStartTime),
// and the host's new privacy would be lost behind a result of 0 (the title reaches the
// broadcast through its video as well).
TEST_F(SimYoutube, AReuseAfterTheStartHasPassedStillAppliesTheHostsChoices) {
    const YoutubeOauth2Client client = GoogleClient(0);
    test::GoLiveRecords records("Before", "unlisted");
    YoutubeBroadcastInfo& info = records.info;
    YoutubeStreamInfo& stream = records.stream;
    YoutubeVideoInfo& video = records.video;
    char channel[1024];
    ASSERT_EQ(CreateStreamNow(&client, kGoogleToken, &info, &stream, &video, channel), 0);
    // The broadcast's start moved to just within what the service takes, then left behind.
    nlohmann::json broadcast =
        Youtube("GET", std::string("liveBroadcasts?") + kBroadcastParts + "&id=" + info.id).json()["items"][0];
    broadcast["snippet"]["scheduledStartTime"] = StartIn(-8);
    ASSERT_EQ(Youtube("PUT", "liveBroadcasts?part=id,snippet", broadcast).status, 200);
    std::this_thread::sleep_for(std::chrono::seconds(3));

    std::snprintf(info.privacyStatus, sizeof info.privacyStatus, "%s", "public");
    ASSERT_EQ(CreateStreamNow(&client, kGoogleToken, &info, &stream, &video, channel), 0);
    const nlohmann::json now =
        Youtube("GET", std::string("liveBroadcasts?part=status&id=") + info.id).json()["items"][0];
    EXPECT_EQ(now["status"]["privacyStatus"], "public");
}

// ------------------------------------------------------------------ Google sign-in as documented

namespace {

std::string OAuth(const std::string& path) { return Https(Setting::GoogleOAuthHost, path); }
std::string Scope(const std::string& name) { return "https%3A%2F%2Fwww.googleapis.com%2Fauth%2F" + name; }
const std::string kGoogleClientForm = std::string("client_id=") + kGoogleClientId + "&client_secret=sim-client-secret";
const std::string kDeviceGrant = "&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code";

Reply DeviceCodeFor(const std::string& scope) {
    return Send("POST", OAuth("/device/code"), kForm, std::string("client_id=") + kGoogleClientId + "&scope=" + scope);
}
Reply PollFor(const std::string& code) {
    return Send("POST", OAuth("/token"), kForm, kGoogleClientForm + "&device_code=" + code + kDeviceGrant);
}

}  // namespace

class SimGoogle : public SimulatedToday {};

// https://developers.google.com/identity/protocols/oauth2/limited-input-device: the scopes the
// device flow allows, a flow per device code (its own polls, redeemed once), tokens that know
// their client and scopes, revocation of the whole grant.
TEST_F(SimGoogle, DeviceFlowsAreTheirOwnAndTokensKnowTheirGrant) {
    const Reply upload = DeviceCodeFor(Scope("youtube.upload"));
    EXPECT_EQ(upload.status, 400);
    EXPECT_EQ(upload.json()["error"], "invalid_scope");
    EXPECT_EQ(DeviceCodeFor(Scope("youtube") + "+" + Scope("gmail.send")).json()["error"], "invalid_scope");
    EXPECT_EQ(DeviceCodeFor("openid+email+" + Scope("youtube.readonly")).status, 200);

    const std::string first = DeviceCodeFor(Scope("youtube")).json()["device_code"];
    const std::string second = DeviceCodeFor(Scope("youtube") + "+" + Scope("userinfo.email")).json()["device_code"];
    ASSERT_NE(first, second);
    // Polls of one flow do not move the other.
    for (const char* expected : {"authorization_pending", "slow_down"}) {
        EXPECT_EQ(PollFor(first).json()["error"], expected);
    }
    EXPECT_EQ(PollFor(second).json()["error"], "authorization_pending");
    const Reply granted = PollFor(first);
    ASSERT_EQ(granted.status, 200) << granted.body;
    const Reply again = PollFor(first);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.json()["error"], "invalid_grant");
    EXPECT_EQ(PollFor("never-issued").json()["error"], "invalid_grant");

    const std::string access = granted.json()["access_token"], refresh = granted.json()["refresh_token"];
    const Reply info = Send("GET", OAuth("/tokeninfo?access_token=" + access));
    ASSERT_EQ(info.status, 200) << info.body;
    EXPECT_EQ(info.json()["aud"], kGoogleClientId);
    EXPECT_EQ(info.json()["scope"], "https://www.googleapis.com/auth/youtube");
    EXPECT_EQ(std::stoi(info.json()["expires_in"].get<std::string>()) > 3500, true);
    const std::vector<std::string> bearer = {"Authorization: Bearer " + access};
    EXPECT_EQ(Send("GET", YoutubeApi("liveStreams?part=id&mine=true"), bearer).status, 200);

    // A refresh gives a token of the same grant; revoking the refresh token ends them all.
    const Reply refreshed =
        Send("POST", OAuth("/token"), kForm, kGoogleClientForm + "&grant_type=refresh_token&refresh_token=" + refresh);
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    const std::string renewed = refreshed.json()["access_token"];
    EXPECT_EQ(Send("POST", OAuth("/revoke"), kForm, "token=" + refresh).status, 200);
    for (const std::string& token : {access, renewed}) {
        const Reply gone = Send("GET", OAuth("/tokeninfo?access_token=" + token));
        EXPECT_EQ(gone.status, 400);
        EXPECT_EQ(gone.json()["error"], "invalid_token");
        EXPECT_EQ(Send("GET", YoutubeApi("liveStreams?part=id&mine=true"), {"Authorization: Bearer " + token}).status, 401);
    }
    const Reply stale =
        Send("POST", OAuth("/token"), kForm, kGoogleClientForm + "&grant_type=refresh_token&refresh_token=" + refresh);
    EXPECT_EQ(stale.status, 400);
    EXPECT_EQ(stale.json()["error"], "invalid_grant");
    EXPECT_EQ(Send("POST", OAuth("/revoke"), kForm, "token=" + refresh).json()["error"], "invalid_token");
    // The journal shows neither token.
    const std::string journal = Journal().dump();
    for (const std::string& secret : {access, refresh, renewed}) EXPECT_EQ(journal.find(secret), std::string::npos);
}

// The library's sign-in road against today's rules.
TEST_F(SimGoogle, TheLibrarysDeviceSignInPasses) {
    YoutubeDeviceCode device{};
    ASSERT_EQ(SendYoutubeOauth2Request(kGoogleClientId, &device), 0);
    const YoutubeOauth2Client client = GoogleClient(0);
    EXPECT_EQ(PollTokens(client, device.deviceCode).result, ResultPending);
    EXPECT_EQ(PollTokens(client, device.deviceCode).result, ResultSlowDown);
    const Tokens tokens = PollTokens(client, device.deviceCode);
    ASSERT_EQ(tokens.result, 0);
    char name[64], email[64];
    unsigned nameSize = sizeof name, emailSize = sizeof email;
    EXPECT_EQ(GetYoutubeUserInfo(tokens.access.c_str(), name, &nameSize, email, &emailSize), 0);
    char access[256];
    unsigned accessSize = sizeof access;
    int expiresIn = 0;
    EXPECT_EQ(RefreshYoutubeAccessToken(&client, tokens.refresh.c_str(), access, &accessSize, &expiresIn), 0);
    EXPECT_EQ(expiresIn, 3600);
}

// The library's token check, sign-out and stream health against today's rules: the check
// costs no quota, a revoked token is refused everywhere after.
TEST_F(SimGoogle, TheLibrarysTokenCheckSignOutAndStreamHealthPass) {
    const YoutubeOauth2Client client = GoogleClient(0);
    int valid = 0;
    ASSERT_EQ(CheckYoutubeAccessTokenValid(&client, kGoogleToken, &valid), 0);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(Control(Method::Get, "/quota").body["total"], 0);

    const Reply stream = Youtube("POST", "liveStreams?part=id,snippet,cdn", StreamBody("Health"));
    ASSERT_EQ(stream.status, 200) << stream.body;
    const std::string id = stream.json()["id"], key = stream.json()["cdn"]["ingestionInfo"]["streamName"];
    YoutubeStreamHealth health{};
    ASSERT_EQ(GetYoutubeStreamHealth(&client, kGoogleToken, id.c_str(), &health), 0);
    EXPECT_STREQ(health.streamStatus, "ready");
    EXPECT_STREQ(health.healthStatus, "noData");
    ASSERT_EQ(Control(Method::Post, "/encoder/start", nlohmann::json{{"streamKey", key}, {"health", "ok"}}.dump()).status,
              200);
    ASSERT_EQ(GetYoutubeStreamHealth(&client, kGoogleToken, id.c_str(), &health), 0);
    EXPECT_STREQ(health.streamStatus, "active");
    EXPECT_STREQ(health.healthStatus, "ok");
    EXPECT_STREQ(health.issues, "Keyframe frequency too long");

    EXPECT_EQ(RevokeYoutubeToken(kGoogleToken), 0);
    EXPECT_EQ(CheckYoutubeAccessTokenValid(&client, kGoogleToken, &valid), ResultUnauthorized);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(RevokeYoutubeToken("sim-refresh-token"), ResultUnauthorized);  // gone with its pair
    EXPECT_EQ(GetYoutubeStreamHealth(&client, kGoogleToken, id.c_str(), &health), ResultUnauthorized);
}

// The library's token check and sign-out against today's rules: the check spends no YouTube
// unit, and after the sign-out neither token is good (the refresh token "sign in again").
TEST_F(SimGoogle, TheLibrarysTokenCheckAndSignOut) {
    YoutubeDeviceCode device{};
    ASSERT_EQ(SendYoutubeOauth2Request(kGoogleClientId, &device), 0);
    const YoutubeOauth2Client client = GoogleClient(0);
    Tokens tokens{ResultPending, {}, {}, 0};
    for (int poll = 0; poll < 3 && tokens.result != 0; ++poll) tokens = PollTokens(client, device.deviceCode);
    ASSERT_EQ(tokens.result, 0);
    int valid = -1;
    EXPECT_EQ(CheckYoutubeAccessTokenValid(&client, tokens.access.c_str(), &valid), 0);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(Control(Method::Get, "/quota").body["total"], 0);
    EXPECT_EQ(RevokeYoutubeToken(tokens.refresh.c_str()), 0);
    EXPECT_EQ(CheckYoutubeAccessTokenValid(&client, tokens.access.c_str(), &valid), ResultUnauthorized);
    EXPECT_EQ(valid, 0);
    char access[VENDREL_GOOGLE_ACCESS_TOKEN_CAPACITY];
    unsigned accessSize = sizeof access;
    int expiresIn = 0;
    EXPECT_EQ(RefreshYoutubeAccessToken(&client, tokens.refresh.c_str(), access, &accessSize, &expiresIn),
              ResultUnauthorized);
    EXPECT_EQ(RevokeYoutubeToken(tokens.refresh.c_str()), ResultUnauthorized);
}

#ifdef VENDREL_SIM_PATH
TEST_F(SimProgram, CtlQuotaPrintsTheLedgerAndTheBudgetIsAnOption) {
    Background simulator(settings, folder + "/sim.ready", {"--youtube-quota", "120"});
    ASSERT_TRUE(Exists(settings));
    std::string apis, ca;
    for (const std::string& line : Lines(ReadFile(settings))) {
        if (line.rfind("GoogleApisHost=", 0) == 0) apis = line.substr(15);
        if (line.rfind("CaBundle=", 0) == 0) ca = line.substr(9);
    }
    const std::string streams = "https://" + apis + "/youtube/v3/liveStreams?part=id,snippet,cdn";
    for (long expected : {200L, 200L, 403L}) {
        EXPECT_EQ(Send("POST", streams, kYoutube, StreamBody("Budget").dump(), ca).status, expected);
    }

    const ProgramRun json = Ctl({"quota", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json report = nlohmann::json::parse(json.out, nullptr, false);
    EXPECT_EQ(report["total"], 100) << json.out;
    EXPECT_EQ(report["budget"], 120);
    EXPECT_EQ(report["requests"], 2);
    EXPECT_EQ(report["methods"]["liveStreams.insert"], 100);

    const ProgramRun table = Ctl({"quota"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("liveStreams.insert"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("20 left"), std::string::npos) << table.out;
    EXPECT_EQ(Ctl({"quota", "reset"}).status, 0);
    EXPECT_EQ(nlohmann::json::parse(Ctl({"quota", "--json"}).out, nullptr, false)["total"], 0);
    EXPECT_EQ(Ctl({"quota", "--jsn"}).status, 2);
    EXPECT_EQ(RunSim({"--youtube-quota", "lots", "--for", "0"}).status, 2);
}
#endif
