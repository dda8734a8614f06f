// Twitch as a broadcaster's tools meet it, on four sites:
// - the API host: today's API ("Helix": users, the stream key, channel title, game, language
//   and tags read and changed, games by name, categories searched, live streams), and the v5 API ("kraken": ingest list, the token
//   owner's channel with its stream key, channel title and game changed by PUT), which
//   answers 410 Gone when the simulator plays today's services, as Twitch has since 2022;
// - the ingest host, which lists the ingest servers without credentials;
// - the ID host: the device sign-in for public clients (a code the user enters on another
//   screen, then polls for the tokens), refresh with rotating refresh tokens, the token
//   check and revocation;
// - the legacy stream-key page, which takes the account's login and password, over plain
//   HTTP.
// One channel, "simchannel", whose title and game live as long as the simulator and which is
// offline, and one other user, "otherchannel", always live, whose channel a token may read but
// not change.
//
// Every access token belongs to one application (client ID), one user and a set of scopes,
// and Helix checks each request against them. Tokens the ID host hands out are new each time;
// the ready-made demo token stands for one a host got elsewhere and is taken with any
// client ID.
//
// The answers follow Twitch's own reference pages:
//   https://dev.twitch.tv/docs/api/reference/ (Get Users, Get Stream Key, Get Channel
//     Information, Modify Channel Information, Get Games, Search Categories, Get Streams;
//     errors as {"error", "status", "message"}; each endpoint's "Authorization" section names
//     its scope and says that the broadcaster must be the token's user)
//   https://dev.twitch.tv/docs/api/guide/#twitch-rate-limits (Ratelimit-* headers, 429)
//   https://dev.twitch.tv/docs/video-broadcast/reference/#get-ingest-servers (the ingest list)
//   https://dev.twitch.tv/docs/authentication/getting-tokens-oauth/#device-code-grant-flow
//     (the device flow; its polls are refused as {"status": 400, "message":
//     "authorization_pending"}, as seen in https://github.com/twitchdev/issues/issues/975)
//   https://dev.twitch.tv/docs/authentication/refresh-tokens/ (refresh; public clients send
//     no secret, and each refresh token is good for one use)
//   https://dev.twitch.tv/docs/authentication/validate-tokens/ (the token check)
//   https://dev.twitch.tv/docs/authentication/revoke-tokens/ (revocation: 200 with no body;
//     400 "Invalid token")
//   https://dev.twitch.tv/docs/authentication/scopes/ (the scope names)
// Where a page gives no text (the message of the 410, of "slow_down", of a scope missing,
// of a token and client that do not match), the text is ours or as Twitch is seen to send it.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "sim/json.hpp"
#include "sim/service.hpp"

namespace vendrel::sim {
namespace {

constexpr char kAccessToken[] = "sim-twitch-token";
constexpr char kRefreshToken[] = "sim-twitch-refresh-token";
// The application the demo token names when it is checked; Helix takes it with any client ID.
constexpr char kDemoClientId[] = "sim-twitch-client";
constexpr char kChannelName[] = "simchannel";
constexpr char kDisplayName[] = "Sim Channel";
constexpr char kUserId[] = "123456";
constexpr char kOtherName[] = "otherchannel";
constexpr char kOtherDisplayName[] = "Other Channel";
constexpr char kOtherId[] = "654321";
constexpr char kStreamKey[] = "live_123456_simulatedstreamkey";
constexpr char kPageLogin[] = "demo";
constexpr char kPagePassword[] = "demo-password";
constexpr char kDeviceCode[] = "sim-twitch-device-code";
constexpr char kUserCode[] = "SIMTWTCH";
constexpr char kReadStreamKey[] = "channel:read:stream_key";
constexpr char kManageBroadcast[] = "channel:manage:broadcast";
constexpr char kDefaultScopes[] = "channel:read:stream_key channel:manage:broadcast";
constexpr int kTokenLifetime = 14400;
constexpr int kPollInterval = 1;
// Polls answered "authorization_pending" before the tokens come.
constexpr int kPendingPolls = 2;
// A poll sooner than this after the last one is told to slow down.
constexpr std::chrono::milliseconds kFastPoll{250};
// Get Users, Get Channel Information and Get Streams take at most 100 names or IDs a request.
constexpr std::size_t kMostPerRequest = 100;
// Search Categories: 20 a page unless "first" asks for 1 to 100.
constexpr int kSearchPage = 20;
// Modify Channel Information: at most 10 tags of at most 25 characters, letters and digits.
constexpr std::size_t kMostTags = 10;
constexpr std::size_t kLongestTag = 25;

struct Ingest {
    int id;
    const char* name;
    const char* host;
    bool isDefault;
};

// Real-looking servers whose hosts cannot resolve: nothing a host pushes to them leaves the
// machine. v5 listed its servers with their own IDs, the recommended one marked default.
constexpr Ingest kKrakenIngests[] = {
    {24, "US West: San Jose, CA", "live-sjc.sim.invalid", true},
    {25, "US East: Ashburn, VA", "live-iad.sim.invalid", false},
    {26, "EU: Frankfurt, DE", "live-fra.sim.invalid", false},
    {27, "Asia: Tokyo, JP", "live-tyo.sim.invalid", false},
};
// Today's list, as https://dev.twitch.tv/docs/video-broadcast/reference/ingest/ shows it:
// sequential IDs, in priority order (the lowest first), led by "Default", the global address
// that picks a server itself. Twitch calls "default" reserved; it marks the server to pick
// without asking, as the list's maker documents it
// (https://docs.aws.amazon.com/ivs/latest/BroadcastSWIntegAPIReference/structures-Ingest.html).
constexpr Ingest kIngests[] = {
    {0, "Default", "ingest.global-contribute.sim.invalid", true},
    {1, "US West: San Jose, CA", "sjc06.contribute.sim.invalid", false},
    {2, "US East: Ashburn, VA", "iad05.contribute.sim.invalid", false},
    {3, "EU: Frankfurt, DE", "fra05.contribute.sim.invalid", false},
    {4, "Asia: Tokyo, JP", "tyo05.contribute.sim.invalid", false},
};

struct Game {
    const char* id;
    const char* name;
};
constexpr Game kGames[] = {
    {"1001", "Simulated Game"},
    {"1002", "Simulated Game 2"},
    {"509658", "Just Chatting"},
    {"509670", "Science & Technology"},
    {"1003", "Simulated Racing"},
    {"1004", "Space Simulator"},
};

struct User {
    const char* id;
    const char* login;
    const char* displayName;
};
constexpr User kUsers[] = {{kUserId, kChannelName, kDisplayName}, {kOtherId, kOtherName, kOtherDisplayName}};

// The other user's stream, live for as long as the simulator runs.
struct LiveStream {
    const char* id;
    const User* user;
    const char* gameId;
    const char* title;
    int viewers;
    const char* startedAt;
};
constexpr LiveStream kLive = {"40952121085", &kUsers[1], "509658", "Chatting with the simulator", 42,
                              "2024-01-01T12:00:00Z"};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const Game* GameWithName(const std::string& name) {
    for (const Game& game : kGames) {
        if (name == game.name) return &game;
    }
    return nullptr;
}
const Game* GameWithId(const std::string& id) {
    for (const Game& game : kGames) {
        if (id == game.id) return &game;
    }
    return nullptr;
}
const User* UserWithId(const std::string& id) {
    for (const User& user : kUsers) {
        if (id == user.id) return &user;
    }
    return nullptr;
}
// Logins are lower case on Twitch, and a lookup by login takes any case.
const User* UserWithLogin(const std::string& login) {
    for (const User& user : kUsers) {
        if (Lower(login) == user.login) return &user;
    }
    return nullptr;
}

ScriptedAnswer Error(int status, const char* error, const std::string& message) {
    return JsonAnswer(status, Compact({{"error", error}, {"status", status}, {"message", message}}));
}
ScriptedAnswer Unauthorized(const std::string& message) { return Error(401, "Unauthorized", message); }
ScriptedAnswer BadRequest(const std::string& message) { return Error(400, "Bad Request", message); }

// The ID host's refusals carry no "error" member.
ScriptedAnswer IdError(int status, const std::string& message) {
    return JsonAnswer(status, Compact({{"status", status}, {"message", message}}));
}

// The links of an answer point back at the server the client asked.
std::string ApiBase(const Call& call) {
    const std::string host = call.Header("Host");
    return "https://" + (host.empty() ? std::string("localhost") : host) + "/kraken";
}

// The scheme of an authorization is case-insensitive, as HTTP has it.
bool IsScheme(std::string_view scheme, std::string_view wanted) {
    if (scheme.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(scheme[i])) != wanted[i]) return false;
    }
    return true;
}

// The token of an "Authorization: SCHEME TOKEN" line when its scheme is one of those
// given (lower case), else nothing.
std::optional<std::string> TokenOf(const Call& call, std::initializer_list<std::string_view> schemes) {
    const std::string authorization = call.Header("Authorization");
    const std::size_t blank = authorization.find(' ');
    if (blank == std::string::npos) return std::nullopt;
    for (std::string_view scheme : schemes) {
        if (IsScheme(std::string_view(authorization).substr(0, blank), scheme)) return authorization.substr(blank + 1);
    }
    return std::nullopt;
}

// v5: every API request names its application; the ones on a user's behalf carry the token.
std::optional<ScriptedAnswer> RefuseClient(const Call& call, bool needsToken) {
    if (call.Header("Client-ID").empty()) return Error(400, "Bad Request", "No client id specified");
    if (!needsToken) return std::nullopt;
    if (TokenOf(call, {"oauth"}) == std::string(kAccessToken)) return std::nullopt;
    return Error(401, "Unauthorized", "Token invalid or missing required scope");
}

// "a b c" as ["a", "b", "c"], as the token endpoint and the check list scopes.
Json ScopeList(const std::string& scopes) {
    Json list = Json::array();
    for (std::size_t at = 0; at < scopes.size();) {
        const std::size_t end = std::min(scopes.find(' ', at), scopes.size());
        if (end > at) list.push_back(scopes.substr(at, end - at));
        at = end + 1;
    }
    return list;
}

bool HasScope(const std::string& scopes, std::string_view scope) {
    for (const Json& granted : ScopeList(scopes)) {
        if (granted.get<std::string>() == scope) return true;
    }
    return false;
}

Json Data(Json items) { return {{"data", std::move(items)}}; }

Json UserJson(const User& user) {
    return {{"id", user.id},
            {"login", user.login},
            {"display_name", user.displayName},
            {"type", ""},
            {"broadcaster_type", ""},
            {"description", ""},
            {"profile_image_url", ""},
            {"offline_image_url", ""},
            {"view_count", 0},
            {"created_at", "2013-06-03T19:12:02Z"}};
}

std::string BoxArtUrl(const Game& game) {
    return std::string("https://static-cdn.jtvnw.sim.invalid/ttv-boxart/") + game.id + "-{width}x{height}.jpg";
}

Json StreamJson(const LiveStream& stream) {
    const Game* game = GameWithId(stream.gameId);
    return {{"id", stream.id},
            {"user_id", stream.user->id},
            {"user_login", stream.user->login},
            {"user_name", stream.user->displayName},
            {"game_id", stream.gameId},
            {"game_name", game ? game->name : ""},
            {"type", "live"},
            {"title", stream.title},
            {"tags", Json::array({"English"})},
            {"viewer_count", stream.viewers},
            {"started_at", stream.startedAt},
            {"language", "en"},
            {"thumbnail_url", std::string("https://static-cdn.jtvnw.sim.invalid/previews-ttv/live_user_") +
                                  stream.user->login + "-{width}x{height}.jpg"},
            {"tag_ids", Json::array()},
            {"is_mature", false}};
}

Json IngestJson(const Ingest& ingest, bool today) {
    Json json = {{"_id", ingest.id},
                 {"availability", 1.0},
                 {"default", ingest.isDefault},
                 {"name", ingest.name},
                 {"url_template", std::string("rtmp://") + ingest.host + "/app/{stream_key}"}};
    if (today) {
        json["url_template_secure"] = std::string("rtmps://") + ingest.host + "/app/{stream_key}";
        json["priority"] = ingest.id;
    }
    return json;
}

// A tag as Modify Channel Information takes it: 1 to 25 letters or digits, no blank, no
// punctuation (https://dev.twitch.tv/docs/api/reference/#modify-channel-information).
bool IsTag(const std::string& tag) {
    if (tag.empty() || tag.size() > kLongestTag) return false;
    return std::all_of(tag.begin(), tag.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
    });
}

// Every word of the query in the name, in any case, as Search Categories matches.
bool NameHoldsWords(const std::string& name, const std::string& query) {
    const std::string lowerName = Lower(name);
    bool any = false;
    for (std::size_t at = 0; at < query.size();) {
        const std::size_t end = std::min(query.find(' ', at), query.size());
        if (end > at) {
            any = true;
            if (lowerName.find(Lower(query.substr(at, end - at))) == std::string::npos) return false;
        }
        at = end + 1;
    }
    return any;
}

class Twitch : public Service {
public:
    explicit Twitch(Hub& hub)
        : today_(hub.SpeaksCurrent()),
          api_("Twitch API", FakeServer::Tls::Trusted, ApiRoutes(), hub),
          ingest_("Twitch ingest list", FakeServer::Tls::Trusted, IngestRoutes(), hub),
          id_("Twitch ID", FakeServer::Tls::Trusted, IdRoutes(), hub),
          page_("Twitch stream-key page", FakeServer::Tls::None, PageRoutes(), hub) {}

    std::vector<const Site*> Sites() const override { return {&api_, &ingest_, &id_, &page_}; }
    std::vector<SettingLine> Settings() const override {
        return {{"TwitchApiHost", api_.hostPort()},
                {"TwitchIngestHost", ingest_.hostPort()},
                {"TwitchIdHost", id_.hostPort()},
                {"TwitchWebHost", page_.hostPort()}};
    }

private:
    Router ApiRoutes() {
        Router router;
        if (today_) {
            // Twitch removed v5 on 28 February 2022; every path under it is gone.
            const auto gone = [](const Call&) {
                return Error(410, "Gone",
                             "The v5 API (kraken) has been removed; use the Twitch API "
                             "(https://dev.twitch.tv/docs/api/)");
            };
            for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
                router.On(method, "/kraken", gone).On(method, "/kraken/", gone);
            }
        } else {
            router.On("GET", "/kraken/ingests", [](const Call& call) {
                if (auto refused = RefuseClient(call, false)) return *refused;
                return JsonAnswer(200, KrakenIngestList(call));
            });
            router.On("GET", "/kraken/channel", [this](const Call& call) {
                if (auto refused = RefuseClient(call, true)) return *refused;
                return JsonAnswer(200, ChannelObject(call, true));
            });
            router.On("PUT", "/kraken/channels/", [this](const Call& call) { return Update(call); });
        }
        router.On("GET", "/helix/users", [this](const Call& call) { return HelixUsers(call); });
        router.On("GET", "/helix/streams/key", [this](const Call& call) { return HelixStreamKey(call); });
        router.On("GET", "/helix/streams", [this](const Call& call) { return HelixStreams(call); });
        router.On("GET", "/helix/channels", [this](const Call& call) { return HelixChannel(call); });
        router.On("PATCH", "/helix/channels", [this](const Call& call) { return HelixUpdate(call); });
        router.On("GET", "/helix/games", [this](const Call& call) { return HelixGames(call); });
        router.On("GET", "/helix/search/categories", [this](const Call& call) { return HelixSearchCategories(call); });
        router.Otherwise([](const Call&) { return Error(404, "Not Found", "No such resource"); });
        return router;
    }

    Router IngestRoutes() {
        Router router;
        router.On("GET", "/ingests", [](const Call&) {
            Json list = Json::array();
            for (const Ingest& ingest : kIngests) list.push_back(IngestJson(ingest, true));
            return JsonAnswer(200, Compact({{"ingests", list}}));
        });
        router.Otherwise([](const Call&) { return Error(404, "Not Found", "No such resource"); });
        return router;
    }

    Router IdRoutes() {
        Router router;
        router.On("POST", "/oauth2/device", [this](const Call& call) { return DeviceCode(call.Form()); });
        router.On("POST", "/oauth2/token", [this](const Call& call) { return Token(call.Form()); });
        router.On("GET", "/oauth2/validate", [this](const Call& call) { return Validate(call); });
        router.On("POST", "/oauth2/revoke", [this](const Call& call) { return Revoke(call.Form()); });
        router.Otherwise([](const Call&) { return IdError(404, "Not Found"); });
        return router;
    }

    Router PageRoutes() {
        Router router;
        router.On("GET", "/live/stream_key", [](const Call& call) {
            // Success is the bare key as plain text. Either value being wrong gives a 404 with an
            // empty body, not the API's JSON error.
            if (call.query.Value("login") == kPageLogin && call.query.Value("password") == kPagePassword) {
                return TextAnswer(200, kStreamKey);
            }
            return TextAnswer(404, "");
        });
        return router;
    }

    // ---------------------------------------------------------------- v5

    static std::string KrakenIngestList(const Call& call) {
        Json list = Json::array();
        for (const Ingest& ingest : kKrakenIngests) list.push_back(IngestJson(ingest, false));
        return Compact({{"_links", {{"self", ApiBase(call) + "/ingests"}}}, {"ingests", list}});
    }

    // The channel as the API shows it. The owner's own view ends with the stream key, after
    // the links, which name a "stream_key" link of their own first.
    std::string ChannelObject(const Call& call, bool withStreamKey) const {
        const std::string self = ApiBase(call) + "/channels/" + kChannelName;
        std::string status, game, updated;
        {
            // The three texts are copied together, so an answer never mixes two updates, and the
            // JSON is built after the lock is released.
            std::lock_guard<std::mutex> lock(mutex_);
            status = status_;
            game = game_;
            updated = updatedAt_;
        }
        Json channel = {{"mature", false},
                        {"status", status},
                        {"broadcaster_language", "en"},
                        {"display_name", kDisplayName},
                        {"game", game},
                        {"delay", nullptr},
                        {"language", "en"},
                        {"_id", 123456},
                        {"name", kChannelName},
                        {"created_at", "2013-06-03T19:12:02Z"},
                        {"updated_at", updated},
                        {"logo", nullptr},
                        {"banner", nullptr},
                        {"video_banner", nullptr},
                        {"background", nullptr},
                        {"profile_banner", nullptr},
                        {"profile_banner_background_color", nullptr},
                        {"partner", false},
                        {"url", "https://www.twitch.tv/simchannel"},
                        {"views", 4242},
                        {"followers", 42},
                        {"_links",
                         {{"self", self},
                          {"follows", self + "/follows"},
                          {"commercial", self + "/commercial"},
                          {"stream_key", self + "/stream_key"},
                          {"chat", ApiBase(call) + "/chat/" + kChannelName},
                          {"features", self + "/features"},
                          {"subscriptions", self + "/subscriptions"},
                          {"editors", self + "/editors"},
                          {"videos", self + "/videos"}}}};
        // Only GET /kraken/channel passes true; the answer to an update leaves the key out.
        if (withStreamKey) channel["stream_key"] = kStreamKey;
        return Compact(channel);
    }

    // {"channel": {"status": ..., "game": ...}}: either member may be left out; null clears.
    ScriptedAnswer Update(const Call& call) {
        if (auto refused = RefuseClient(call, true)) return *refused;
        // The token belongs to one channel, so any other name gets a 404, but only after the
        // client ID and token have passed.
        if (call.rest != kChannelName) {
            return Error(404, "Not Found", "Channel '" + call.rest + "' does not exist");
        }
        // The pointers taken below refer into this parsed body, so it has to outlive them. A body
        // that does not parse, has no "channel" or has one that is not an object ends in the same
        // 400.
        const std::optional<Json> body = ParseJson(call.request.body);
        const Json* channel = body ? Member(*body, "channel") : nullptr;
        if (!channel || !channel->is_object()) {
            return Error(400, "Bad Request", "Expected {\"channel\": {...}}");
        }
        const Json* status = Member(*channel, "status");
        const Json* game = Member(*channel, "game");
        // Both members are checked before either is stored, so a valid status beside a numeric
        // game changes nothing. A null pointer means the member was left out; a JSON null is let
        // through to clear the text.
        for (const Json* value : {status, game}) {
            if (value && !value->is_string() && !value->is_null()) {
                return Error(400, "Bad Request", "status and game are text");
            }
        }
        const auto text = [](const Json& value) {
            return value.is_string() ? value.get<std::string>() : std::string();
        };
        {
            // {"channel": {"status": "Hi"}} sets the status and keeps the game; {"channel":
            // {"game": null}} empties the game. An empty channel object changes neither text but
            // still moves the update time.
            std::lock_guard<std::mutex> lock(mutex_);
            if (status) status_ = text(*status);
            if (game) game_ = text(*game);
            updatedAt_ = UtcTimestamp();
        }
        // ChannelObject() takes mutex_ itself and std::mutex is not recursive, so the block above
        // must have ended by now or this would deadlock.
        return JsonAnswer(200, ChannelObject(call, false));
    }

    // ---------------------------------------------------------------- Helix

    // What an access token stands for.
    struct Grant {
        std::string clientId;  // "" for the demo token, which any client ID may send
        const User* user = &kUsers[0];
        std::string scopes;    // as granted, blank-separated
    };

    std::optional<Grant> GrantOf(const std::string& token) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = tokens_.find(token);
        if (it == tokens_.end()) return std::nullopt;
        return it->second;
    }

    // Every Helix request: the application's Client-Id and a user access token as "Bearer",
    // issued to that application, holding the scope the endpoint names ("" for none).
    // https://dev.twitch.tv/docs/api/reference/ ("Authorization" of each endpoint),
    // https://dev.twitch.tv/docs/authentication/#sending-user-access-and-app-access-tokens
    std::optional<ScriptedAnswer> RefuseHelixClient(const Call& call, std::string_view scope, Grant& grant) const {
        const std::string clientId = call.Header("Client-Id");
        if (clientId.empty()) return Unauthorized("Client ID is missing");
        const std::optional<std::string> token = TokenOf(call, {"bearer"});
        if (!token) return Unauthorized("OAuth token is missing");
        const std::optional<Grant> granted = GrantOf(*token);
        if (!granted) return Unauthorized("Invalid OAuth token");
        if (!granted->clientId.empty() && granted->clientId != clientId) {
            return Unauthorized("Client ID and OAuth token do not match");
        }
        if (!scope.empty() && !HasScope(granted->scopes, scope)) {
            return Unauthorized("Missing scope: " + std::string(scope));
        }
        grant = *granted;
        return std::nullopt;
    }

    // The users named by login (any case) or id, each as often as given; unknown ones are
    // left out. None named: the token's own user.
    // https://dev.twitch.tv/docs/api/reference/#get-users
    ScriptedAnswer HelixUsers(const Call& call) const {
        Grant grant;
        if (auto refused = RefuseHelixClient(call, "", grant)) return *refused;
        const std::vector<std::string> logins = call.query.All("login");
        const std::vector<std::string> ids = call.query.All("id");
        if (logins.size() + ids.size() > kMostPerRequest) {
            return BadRequest("The sum of the id and login parameters may not exceed 100");
        }
        Json users = Json::array();
        if (logins.empty() && ids.empty()) users.push_back(UserJson(*grant.user));
        for (const std::string& id : ids) {
            if (const User* user = UserWithId(id)) users.push_back(UserJson(*user));
        }
        for (const std::string& login : logins) {
            if (const User* user = UserWithLogin(login)) users.push_back(UserJson(*user));
        }
        return JsonAnswer(200, Compact(Data(users)));
    }

    // The broadcaster named, which must be the token's own user where the endpoint changes or
    // reveals what is the user's alone.
    static std::optional<ScriptedAnswer> RefuseBroadcaster(const Call& call, const Grant& grant) {
        const std::string id = call.query.Value("broadcaster_id");
        if (id.empty()) return BadRequest("Missing required parameter \"broadcaster_id\"");
        if (id != grant.user->id) {
            return Unauthorized("The ID in broadcaster_id must match the user ID found in the request's OAuth token.");
        }
        return std::nullopt;
    }

    // https://dev.twitch.tv/docs/api/reference/#get-stream-key (scope channel:read:stream_key)
    ScriptedAnswer HelixStreamKey(const Call& call) const {
        Grant grant;
        if (auto refused = RefuseHelixClient(call, kReadStreamKey, grant)) return *refused;
        if (auto refused = RefuseBroadcaster(call, grant)) return *refused;
        return JsonAnswer(200, Compact(Data(Json::array({{{"stream_key", kStreamKey}}}))));
    }

    // The live streams among the users named by login (any case) or id; an offline user is
    // left out, so a channel that is not live gives an empty list. None named: every live
    // stream. https://dev.twitch.tv/docs/api/reference/#get-streams
    ScriptedAnswer HelixStreams(const Call& call) const {
        Grant grant;
        if (auto refused = RefuseHelixClient(call, "", grant)) return *refused;
        const std::vector<std::string> logins = call.query.All("user_login");
        const std::vector<std::string> ids = call.query.All("user_id");
        if (logins.size() > kMostPerRequest || ids.size() > kMostPerRequest) {
            return BadRequest("You may specify up to 100 user_login and user_id parameters each");
        }
        bool named = logins.empty() && ids.empty();
        for (const std::string& login : logins) named = named || UserWithLogin(login) == kLive.user;
        for (const std::string& id : ids) named = named || UserWithId(id) == kLive.user;
        Json streams = Json::array();
        if (named) streams.push_back(StreamJson(kLive));
        return JsonAnswer(200, Compact({{"data", streams}, {"pagination", Json::object()}}));
    }

    // Every broadcaster named, as often as named; unknown ones are left out.
    // https://dev.twitch.tv/docs/api/reference/#get-channel-information
    ScriptedAnswer HelixChannel(const Call& call) const {
        Grant grant;
        if (auto refused = RefuseHelixClient(call, "", grant)) return *refused;
        const std::vector<std::string> ids = call.query.All("broadcaster_id");
        if (ids.empty() || ids[0].empty()) return BadRequest("Missing required parameter \"broadcaster_id\"");
        if (ids.size() > kMostPerRequest) return BadRequest("You may specify up to 100 broadcaster_id parameters");
        Json channels = Json::array();
        for (const std::string& id : ids) {
            const User* user = UserWithId(id);
            if (!user) continue;
            std::string title = kLive.title, game = GameWithId(kLive.gameId)->name, language = "en";
            Json tags = Json::array();
            if (user == &kUsers[0]) {
                std::lock_guard<std::mutex> lock(mutex_);
                title = status_;
                game = game_;
                language = language_;
                tags = tags_;
            }
            const Game* known = GameWithName(game);
            channels.push_back({{"broadcaster_id", user->id},
                                {"broadcaster_login", user->login},
                                {"broadcaster_name", user->displayName},
                                {"broadcaster_language", language},
                                {"game_id", known ? known->id : ""},
                                {"game_name", game},
                                {"title", title},
                                {"delay", 0},
                                {"tags", tags},
                                {"content_classification_labels", Json::array()},
                                {"is_branded_content", false}});
        }
        return JsonAnswer(200, Compact(Data(channels)));
    }

    // A JSON body with any of "title", "game_id", "broadcaster_language" and "tags"; "" or "0"
    // as the game clears it; an empty title is refused, as are more than 10 tags or a tag that
    // is not 1 to 25 letters and digits. 204 with no body once changed.
    // https://dev.twitch.tv/docs/api/reference/#modify-channel-information (scope
    // channel:manage:broadcast). The page names no length limit for the title.
    ScriptedAnswer HelixUpdate(const Call& call) {
        Grant grant;
        if (auto refused = RefuseHelixClient(call, kManageBroadcast, grant)) return *refused;
        if (auto refused = RefuseBroadcaster(call, grant)) return *refused;
        const std::string type = call.Header("Content-Type");
        if (type.compare(0, 16, "application/json") != 0) {
            return BadRequest("The Content-Type header must be application/json");
        }
        const std::optional<Json> body = ParseJson(call.request.body);
        if (!body || !body->is_object()) return BadRequest("The request body is not valid JSON");
        const Json* title = Member(*body, "title");
        const Json* gameId = Member(*body, "game_id");
        const Json* language = Member(*body, "broadcaster_language");
        const Json* tags = Member(*body, "tags");
        if ((title && !title->is_string()) || (gameId && !gameId->is_string()) ||
            (language && !language->is_string())) {
            return BadRequest("title, game_id and broadcaster_language are strings");
        }
        if (title && title->get<std::string>().empty()) {
            return BadRequest("The title field may not contain an empty string");
        }
        if (tags) {
            if (!tags->is_array()) return BadRequest("tags is an array of strings");
            if (tags->size() > kMostTags) return BadRequest("The tags field may contain a maximum of 10 tags");
            for (const Json& tag : *tags) {
                if (!tag.is_string() || !IsTag(tag.get<std::string>())) {
                    return BadRequest("A tag is 1 to 25 characters without spaces or special characters");
                }
            }
        }
        const Game* game = nullptr;
        const bool clearsGame = gameId && (gameId->get<std::string>().empty() || *gameId == "0");
        if (gameId && !clearsGame) {
            game = GameWithId(gameId->get<std::string>());
            if (!game) return BadRequest("The game_id is not valid");
        }
        if (!title && !gameId && !language && !tags) return BadRequest("No fields to update");
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (title) status_ = title->get<std::string>();
            if (gameId) game_ = game ? game->name : "";
            if (language) language_ = language->get<std::string>();
            if (tags) tags_ = *tags;
            updatedAt_ = UtcTimestamp();
        }
        return ScriptedAnswer::Status(204);
    }

    // Games by exact name or id, each as often as given; names it does not know are left out.
    // https://dev.twitch.tv/docs/api/reference/#get-games
    ScriptedAnswer HelixGames(const Call& call) const {
        Grant grant;
        if (auto refused = RefuseHelixClient(call, "", grant)) return *refused;
        const std::vector<std::string> names = call.query.All("name");
        const std::vector<std::string> ids = call.query.All("id");
        if (names.empty() && ids.empty()) {
            return BadRequest("Missing required parameter \"id\", \"name\" or \"igdb_id\"");
        }
        Json games = Json::array();
        const auto add = [&games](const Game* game) {
            if (game) games.push_back({{"id", game->id}, {"name", game->name}, {"box_art_url", BoxArtUrl(*game)}, {"igdb_id", ""}});
        };
        for (const std::string& id : ids) add(GameWithId(id));
        for (const std::string& name : names) add(GameWithName(name));
        return JsonAnswer(200, Compact(Data(games)));
    }

    // The first page of the categories whose names hold every word of the query, in any case.
    // https://dev.twitch.tv/docs/api/reference/#search-categories
    ScriptedAnswer HelixSearchCategories(const Call& call) const {
        Grant grant;
        if (auto refused = RefuseHelixClient(call, "", grant)) return *refused;
        const std::string query = call.query.Value("query");
        if (query.empty()) return BadRequest("Missing required parameter \"query\"");
        int first = kSearchPage;
        if (const std::optional<std::string> asked = call.query.Get("first")) {
            const bool digits = !asked->empty() && asked->size() <= 3 &&
                                asked->find_first_not_of("0123456789") == std::string::npos;
            first = digits ? std::stoi(*asked) : 0;
            if (first < 1 || first > 100) return BadRequest("The parameter \"first\" is 1 to 100");
        }
        Json found = Json::array();
        for (const Game& game : kGames) {
            if (static_cast<int>(found.size()) == first) break;
            if (NameHoldsWords(game.name, query)) {
                found.push_back({{"box_art_url", BoxArtUrl(game)}, {"name", game.name}, {"id", game.id}});
            }
        }
        return JsonAnswer(200, Compact({{"data", found}, {"pagination", Json::object()}}));
    }

    // ---------------------------------------------------------------- the ID host

    // Any non-empty client ID is a public client. Each request gets a code of its own, good for
    // one grant.
    ScriptedAnswer DeviceCode(const Params& form) {
        const std::string clientId = form.Value("client_id");
        if (clientId.empty()) return IdError(400, "missing client_id");
        std::string scopes = form.Value("scopes");
        if (scopes.empty()) scopes = kDefaultScopes;
        std::string code;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            code = std::string(kDeviceCode) + "-" + std::to_string(++issued_);
            devices_[code] = {clientId, scopes, 0, {}};
        }
        return JsonAnswer(200, Compact({{"device_code", code},
                                        {"expires_in", 1800},
                                        {"interval", kPollInterval},
                                        {"user_code", kUserCode},
                                        {"verification_uri", std::string("https://www.twitch.sim.invalid/activate"
                                                                         "?public=true&device-code=") +
                                                                 kUserCode}}));
    }

    ScriptedAnswer Token(const Params& form) {
        const std::string clientId = form.Value("client_id");
        if (clientId.empty()) return IdError(400, "missing client_id");
        const std::string grant = form.Value("grant_type");
        if (grant == "urn:ietf:params:oauth:grant-type:device_code") return DevicePoll(form);
        if (grant == "refresh_token") return Refresh(form);
        return IdError(400, "unsupported grant type");
    }

    // A code gives its tokens once; a later poll of it is refused as a code Twitch does not
    // know. https://dev.twitch.tv/docs/authentication/getting-tokens-oauth/#device-code-grant-flow
    ScriptedAnswer DevicePoll(const Params& form) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto device = devices_.find(form.Value("device_code"));
        if (device == devices_.end() || form.Value("client_id") != device->second.clientId) {
            return IdError(400, "invalid device code");
        }
        DeviceGrant& waiting = device->second;
        const auto now = std::chrono::steady_clock::now();
        const bool tooSoon = waiting.polls > 0 && now - waiting.lastPoll < kFastPoll;
        waiting.lastPoll = now;
        if (tooSoon) return IdError(400, "slow_down");
        if (waiting.polls++ < kPendingPolls) return IdError(400, "authorization_pending");
        const Grant grant{waiting.clientId, &kUsers[0], waiting.scopes};
        devices_.erase(device);
        return JsonAnswer(200, Compact(IssueLocked(grant)));
    }

    // Each refresh token is good for one use, by the application it was issued to: the answer
    // brings a new access token and the next refresh token.
    // https://dev.twitch.tv/docs/authentication/refresh-tokens/
    ScriptedAnswer Refresh(const Params& form) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = refreshTokens_.find(form.Value("refresh_token"));
        const std::string clientId = form.Value("client_id");
        if (it == refreshTokens_.end() || (!it->second.clientId.empty() && it->second.clientId != clientId)) {
            return IdError(400, "Invalid refresh token");
        }
        Grant grant = it->second;
        grant.clientId = clientId;
        refreshTokens_.erase(it);
        return JsonAnswer(200, Compact(IssueLocked(grant)));
    }

    // A new access token and refresh token for the grant. The mutex is held.
    Json IssueLocked(const Grant& grant) {
        const std::string serial = std::to_string(++issued_);
        const std::string access = std::string(kAccessToken) + "-" + serial;
        const std::string refresh = "sim-twitch-refresh-" + serial;
        tokens_[access] = grant;
        refreshTokens_[refresh] = grant;
        return {{"access_token", access},
                {"expires_in", kTokenLifetime},
                {"refresh_token", refresh},
                {"scope", ScopeList(grant.scopes)},
                {"token_type", "bearer"}};
    }

    // The token's own application, user and scopes.
    // https://dev.twitch.tv/docs/authentication/validate-tokens/
    ScriptedAnswer Validate(const Call& call) const {
        const std::optional<std::string> token = TokenOf(call, {"oauth", "bearer"});
        const std::optional<Grant> grant = token ? GrantOf(*token) : std::nullopt;
        if (!grant) return IdError(401, "invalid access token");
        return JsonAnswer(200, Compact({{"client_id", grant->clientId.empty() ? kDemoClientId : grant->clientId},
                                        {"login", grant->user->login},
                                        {"scopes", ScopeList(grant->scopes)},
                                        {"user_id", grant->user->id},
                                        {"expires_in", kTokenLifetime}}));
    }

    // The token stops working. Only the application it was issued to may revoke it; the demo
    // token any. https://dev.twitch.tv/docs/authentication/revoke-tokens/
    ScriptedAnswer Revoke(const Params& form) {
        const std::string clientId = form.Value("client_id");
        if (clientId.empty()) return IdError(400, "missing client_id");
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = tokens_.find(form.Value("token"));
        if (it == tokens_.end() || (!it->second.clientId.empty() && it->second.clientId != clientId)) {
            return IdError(400, "Invalid token");
        }
        tokens_.erase(it);
        return ScriptedAnswer::Status(200);
    }

    struct DeviceGrant {
        std::string clientId;
        std::string scopes;
        int polls = 0;
        std::chrono::steady_clock::time_point lastPoll;
    };

    const bool today_;
    mutable std::mutex mutex_;  // the channel and the grants are shared by every request's thread
    std::string status_ = "Playing in the simulator";
    std::string game_ = "Simulated Game";
    std::string language_ = "en";
    Json tags_ = Json::array();
    std::string updatedAt_ = "2024-01-01T00:00:00Z";
    std::map<std::string, DeviceGrant> devices_;  // by device code, until its tokens are given
    std::map<std::string, Grant> tokens_ = {{kAccessToken, {"", &kUsers[0], kDefaultScopes}}};
    std::map<std::string, Grant> refreshTokens_ = {{kRefreshToken, {"", &kUsers[0], kDefaultScopes}}};
    int issued_ = 0;  // device codes and tokens handed out
    Site api_;
    Site ingest_;
    Site id_;
    Site page_;
};

}  // namespace

std::vector<std::string> TwitchCredentials() {
    return {std::string("Twitch API: any non-empty client ID with the demo access token \"") + kAccessToken +
                "\", channel \"" + kChannelName + "\" (user " + kUserId + ", offline; \"" + kOtherName +
                "\" is live), games \"" + kGames[0].name + "\" and \"" + kGames[1].name + "\"",
            std::string("Twitch sign-in: any non-empty client ID; a new device code each time (user code \"") +
                kUserCode + "\", tokens on the third poll, once), refresh token \"" + kRefreshToken +
                "\" (good once; each refresh brings the next); tokens handed out belong to their client ID",
            std::string("Twitch stream-key page: login \"") + kPageLogin + "\", password \"" +
                kPagePassword + "\""};
}

std::unique_ptr<Service> MakeTwitch(Hub& hub) { return std::make_unique<Twitch>(hub); }

}  // namespace vendrel::sim
