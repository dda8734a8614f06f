// Twitch as a broadcaster's tools meet it, on four sites:
// - the API host: today's API ("Helix": the token's user, the stream key, channel title and
//   game read and changed, games by name), and the v5 API ("kraken": ingest list, the token
//   owner's channel with its stream key, channel title and game changed by PUT), which
//   answers 410 Gone when the simulator plays today's services, as Twitch has since 2022;
// - the ingest host, which lists the ingest servers without credentials;
// - the ID host: the device sign-in for public clients (a code the user enters on another
//   screen, then polls for the tokens), refresh with rotating refresh tokens, and the token
//   check;
// - the legacy stream-key page, which takes the account's login and password, over plain
//   HTTP.
// One channel, "simchannel", whose title and game live as long as the simulator, and one
// other user, "otherchannel", whose channel the token may read but not change.
//
// The answers follow Twitch's own reference pages:
//   https://dev.twitch.tv/docs/api/reference/ (Get Users, Get Stream Key, Get Channel
//     Information, Modify Channel Information, Get Games; errors as {"error", "status",
//     "message"})
//   https://dev.twitch.tv/docs/video-broadcast/reference/#get-ingest-servers (the ingest list)
//   https://dev.twitch.tv/docs/authentication/getting-tokens-oauth/#device-code-grant-flow
//     (the device flow; its polls are refused as {"status": 400, "message":
//     "authorization_pending"}, as seen in https://github.com/twitchdev/issues/issues/975)
//   https://dev.twitch.tv/docs/authentication/refresh-tokens/ (refresh; public clients send
//     no secret, and each refresh token is good for one use)
//   https://dev.twitch.tv/docs/authentication/validate-tokens/ (the token check)
// Where a page gives no text (the message of the 410, of "slow_down"), the text is ours.
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>

#include "sim/json.hpp"
#include "sim/service.hpp"

namespace vendrel::sim {
namespace {

constexpr char kAccessToken[] = "sim-twitch-token";
constexpr char kRefreshToken[] = "sim-twitch-refresh-token";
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
constexpr char kDefaultScopes[] = "channel:read:stream_key channel:manage:broadcast";
constexpr int kTokenLifetime = 14400;
constexpr int kPollInterval = 1;
// Polls answered "authorization_pending" before the tokens come.
constexpr int kPendingPolls = 2;
// A poll sooner than this after the last one is told to slow down.
constexpr std::chrono::milliseconds kFastPoll{250};

struct Ingest {
    int id;
    const char* name;
    const char* host;
    bool isDefault;
};

// Real-looking servers whose hosts cannot resolve: nothing a host pushes to them leaves the
// machine.
constexpr Ingest kIngests[] = {
    {24, "US West: San Jose, CA", "live-sjc.sim.invalid", true},
    {25, "US East: Ashburn, VA", "live-iad.sim.invalid", false},
    {26, "EU: Frankfurt, DE", "live-fra.sim.invalid", false},
    {27, "Asia: Tokyo, JP", "live-tyo.sim.invalid", false},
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
};

struct User {
    const char* id;
    const char* login;
    const char* displayName;
};
constexpr User kUsers[] = {{kUserId, kChannelName, kDisplayName}, {kOtherId, kOtherName, kOtherDisplayName}};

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
const User* UserWith(const std::string& value, const char* User::*member) {
    for (const User& user : kUsers) {
        if (value == user.*member) return &user;
    }
    return nullptr;
}

ScriptedAnswer Error(int status, const char* error, const std::string& message) {
    return JsonAnswer(status, Compact({{"error", error}, {"status", status}, {"message", message}}));
}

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

// Helix: a user access token as "Bearer", and the application's Client-Id, on every request.
std::optional<ScriptedAnswer> RefuseHelixClient(const Call& call) {
    if (call.Header("Client-Id").empty()) return Error(401, "Unauthorized", "Client ID is missing");
    const std::optional<std::string> token = TokenOf(call, {"bearer"});
    if (!token) return Error(401, "Unauthorized", "OAuth token is missing");
    if (*token != kAccessToken) return Error(401, "Unauthorized", "Invalid OAuth token");
    return std::nullopt;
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

Json IngestJson(const Ingest& ingest, bool today) {
    Json json = {{"_id", ingest.id},
                 {"availability", 1.0},
                 {"default", ingest.isDefault},
                 {"name", ingest.name},
                 {"url_template", std::string("rtmp://") + ingest.host + "/app/{stream_key}"}};
    if (today) {
        json["url_template_secure"] = std::string("rtmps://") + ingest.host + ":443/app/{stream_key}";
        json["priority"] = ingest.id - kIngests[0].id;
    }
    return json;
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
        router.On("GET", "/helix/users", [](const Call& call) { return HelixUsers(call); });
        router.On("GET", "/helix/streams/key", [](const Call& call) { return HelixStreamKey(call); });
        router.On("GET", "/helix/channels", [this](const Call& call) { return HelixChannel(call); });
        router.On("PATCH", "/helix/channels", [this](const Call& call) { return HelixUpdate(call); });
        router.On("GET", "/helix/games", [](const Call& call) { return HelixGames(call); });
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
        router.Otherwise([](const Call&) { return IdError(404, "Not Found"); });
        return router;
    }

    Router PageRoutes() {
        Router router;
        router.On("GET", "/live/stream_key", [](const Call& call) {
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
        for (const Ingest& ingest : kIngests) list.push_back(IngestJson(ingest, false));
        return Compact({{"_links", {{"self", ApiBase(call) + "/ingests"}}}, {"ingests", list}});
    }

    // The channel as the API shows it. The owner's own view ends with the stream key, after
    // the links, which name a "stream_key" link of their own first.
    std::string ChannelObject(const Call& call, bool withStreamKey) const {
        const std::string self = ApiBase(call) + "/channels/" + kChannelName;
        std::string status, game, updated;
        {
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
        if (withStreamKey) channel["stream_key"] = kStreamKey;
        return Compact(channel);
    }

    // {"channel": {"status": ..., "game": ...}}: either member may be left out; null clears.
    ScriptedAnswer Update(const Call& call) {
        if (auto refused = RefuseClient(call, true)) return *refused;
        if (call.rest != kChannelName) {
            return Error(404, "Not Found", "Channel '" + call.rest + "' does not exist");
        }
        const std::optional<Json> body = ParseJson(call.request.body);
        const Json* channel = body ? Member(*body, "channel") : nullptr;
        if (!channel || !channel->is_object()) {
            return Error(400, "Bad Request", "Expected {\"channel\": {...}}");
        }
        const Json* status = Member(*channel, "status");
        const Json* game = Member(*channel, "game");
        for (const Json* value : {status, game}) {
            if (value && !value->is_string() && !value->is_null()) {
                return Error(400, "Bad Request", "status and game are text");
            }
        }
        const auto text = [](const Json& value) {
            return value.is_string() ? value.get<std::string>() : std::string();
        };
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (status) status_ = text(*status);
            if (game) game_ = text(*game);
            updatedAt_ = UtcTimestamp();
        }
        return JsonAnswer(200, ChannelObject(call, false));
    }

    // ---------------------------------------------------------------- Helix

    // The token's own user, or those named by login or id; unknown names are left out.
    static ScriptedAnswer HelixUsers(const Call& call) {
        if (auto refused = RefuseHelixClient(call)) return *refused;
        const std::optional<std::string> login = call.query.Get("login");
        const std::optional<std::string> id = call.query.Get("id");
        Json users = Json::array();
        if (!login && !id) {
            users.push_back(UserJson(kUsers[0]));
        } else if (const User* user = login ? UserWith(*login, &User::login) : UserWith(*id, &User::id)) {
            users.push_back(UserJson(*user));
        }
        return JsonAnswer(200, Compact(Data(users)));
    }

    // The broadcaster named, which must be the token's own user. An answer when it is not.
    static std::optional<ScriptedAnswer> RefuseBroadcaster(const Call& call, bool mustBeOwn) {
        const std::string id = call.query.Value("broadcaster_id");
        if (id.empty()) return Error(400, "Bad Request", "Missing required parameter \"broadcaster_id\"");
        if (mustBeOwn && id != kUserId) {
            return Error(401, "Unauthorized",
                         "The ID in broadcaster_id must match the user ID found in the request's OAuth token.");
        }
        return std::nullopt;
    }

    static ScriptedAnswer HelixStreamKey(const Call& call) {
        if (auto refused = RefuseHelixClient(call)) return *refused;
        if (auto refused = RefuseBroadcaster(call, true)) return *refused;
        return JsonAnswer(200, Compact(Data(Json::array({{{"stream_key", kStreamKey}}}))));
    }

    ScriptedAnswer HelixChannel(const Call& call) const {
        if (auto refused = RefuseHelixClient(call)) return *refused;
        if (auto refused = RefuseBroadcaster(call, false)) return *refused;
        const User* user = UserWith(call.query.Value("broadcaster_id"), &User::id);
        if (!user) return JsonAnswer(200, Compact(Data(Json::array())));
        std::string title = "Chatting with the simulator", game;
        if (user == &kUsers[0]) {
            std::lock_guard<std::mutex> lock(mutex_);
            title = status_;
            game = game_;
        }
        const Game* known = GameWithName(game);
        return JsonAnswer(200, Compact(Data(Json::array({{{"broadcaster_id", user->id},
                                                          {"broadcaster_login", user->login},
                                                          {"broadcaster_name", user->displayName},
                                                          {"broadcaster_language", "en"},
                                                          {"game_id", known ? known->id : ""},
                                                          {"game_name", game},
                                                          {"title", title},
                                                          {"delay", 0},
                                                          {"tags", Json::array()},
                                                          {"content_classification_labels", Json::array()},
                                                          {"is_branded_content", false}}}))));
    }

    // A JSON body with "title" and "game_id", either left out; "" or "0" as the game clears
    // it; an empty title is refused. 204 with no body once changed.
    ScriptedAnswer HelixUpdate(const Call& call) {
        if (auto refused = RefuseHelixClient(call)) return *refused;
        if (auto refused = RefuseBroadcaster(call, true)) return *refused;
        const std::string type = call.Header("Content-Type");
        if (type.compare(0, 16, "application/json") != 0) {
            return Error(400, "Bad Request", "The Content-Type header must be application/json");
        }
        const std::optional<Json> body = ParseJson(call.request.body);
        if (!body || !body->is_object()) return Error(400, "Bad Request", "The request body is not valid JSON");
        const Json* title = Member(*body, "title");
        const Json* gameId = Member(*body, "game_id");
        if ((title && !title->is_string()) || (gameId && !gameId->is_string())) {
            return Error(400, "Bad Request", "title and game_id are strings");
        }
        if (title && title->get<std::string>().empty()) {
            return Error(400, "Bad Request", "The title field may not contain an empty string");
        }
        const Game* game = nullptr;
        const bool clearsGame = gameId && (gameId->get<std::string>().empty() || *gameId == "0");
        if (gameId && !clearsGame) {
            game = GameWithId(gameId->get<std::string>());
            if (!game) return Error(400, "Bad Request", "The game_id is not valid");
        }
        if (!title && !gameId) return Error(400, "Bad Request", "No fields to update");
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (title) status_ = title->get<std::string>();
            if (gameId) game_ = game ? game->name : "";
            updatedAt_ = UtcTimestamp();
        }
        return ScriptedAnswer::Status(204);
    }

    // Games by exact name or id; names it does not know are left out of the list.
    static ScriptedAnswer HelixGames(const Call& call) {
        if (auto refused = RefuseHelixClient(call)) return *refused;
        const std::optional<std::string> name = call.query.Get("name");
        const std::optional<std::string> id = call.query.Get("id");
        if (!name && !id) return Error(400, "Bad Request", "Missing required parameter \"id\", \"name\" or \"igdb_id\"");
        Json games = Json::array();
        if (const Game* game = name ? GameWithName(*name) : GameWithId(*id)) {
            games.push_back({{"id", game->id},
                             {"name", game->name},
                             {"box_art_url", std::string("https://static-cdn.jtvnw.sim.invalid/ttv-boxart/") +
                                                 game->id + "-{width}x{height}.jpg"},
                             {"igdb_id", ""}});
        }
        return JsonAnswer(200, Compact(Data(games)));
    }

    // ---------------------------------------------------------------- the ID host

    // Any non-empty client ID is a public client. A new device code starts the wait over.
    ScriptedAnswer DeviceCode(const Params& form) {
        const std::string clientId = form.Value("client_id");
        if (clientId.empty()) return IdError(400, "missing client_id");
        std::string scopes = form.Value("scopes");
        if (scopes.empty()) scopes = kDefaultScopes;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            device_ = {clientId, scopes, 0, {}};
        }
        return JsonAnswer(200, Compact({{"device_code", kDeviceCode},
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

    ScriptedAnswer DevicePoll(const Params& form) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (form.Value("device_code") != kDeviceCode || device_.clientId.empty() ||
                form.Value("client_id") != device_.clientId) {
                return IdError(400, "invalid device code");
            }
            const auto now = std::chrono::steady_clock::now();
            const bool tooSoon = device_.polls > 0 && now - device_.lastPoll < kFastPoll;
            device_.lastPoll = now;
            if (tooSoon) return IdError(400, "slow_down");
            if (device_.polls++ < kPendingPolls) return IdError(400, "authorization_pending");
            clientId_ = device_.clientId;
            scopes_ = device_.scopes;
        }
        return JsonAnswer(200, Compact(Tokens()));
    }

    // Each refresh token is good for one use: the answer brings the next.
    ScriptedAnswer Refresh(const Params& form) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (form.Value("refresh_token") != refreshToken_) return IdError(400, "Invalid refresh token");
            refreshToken_ = "sim-twitch-refresh-" + std::to_string(++refreshes_);
            clientId_ = form.Value("client_id");
        }
        return JsonAnswer(200, Compact(Tokens()));
    }

    Json Tokens() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return {{"access_token", kAccessToken},
                {"expires_in", kTokenLifetime},
                {"refresh_token", refreshToken_},
                {"scope", ScopeList(scopes_)},
                {"token_type", "bearer"}};
    }

    ScriptedAnswer Validate(const Call& call) const {
        if (TokenOf(call, {"oauth", "bearer"}) != std::string(kAccessToken)) {
            return IdError(401, "invalid access token");
        }
        Json scopes;
        std::string clientId;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            clientId = clientId_;
            scopes = ScopeList(scopes_);
        }
        return JsonAnswer(200, Compact({{"client_id", clientId},
                                        {"login", kChannelName},
                                        {"scopes", scopes},
                                        {"user_id", kUserId},
                                        {"expires_in", kTokenLifetime}}));
    }

    struct DeviceGrant {
        std::string clientId;  // "" until a device code is asked for
        std::string scopes;
        int polls = 0;
        std::chrono::steady_clock::time_point lastPoll;
    };

    const bool today_;
    mutable std::mutex mutex_;  // the channel and the grants are shared by every request's thread
    std::string status_ = "Playing in the simulator";
    std::string game_ = "Simulated Game";
    std::string updatedAt_ = "2024-01-01T00:00:00Z";
    DeviceGrant device_;
    std::string clientId_ = "sim-twitch-client";  // the token's application, as the check tells
    std::string scopes_ = kDefaultScopes;          // the token's scopes
    std::string refreshToken_ = kRefreshToken;
    int refreshes_ = 0;
    Site api_;
    Site ingest_;
    Site id_;
    Site page_;
};

}  // namespace

std::vector<std::string> TwitchCredentials() {
    return {std::string("Twitch API: any non-empty client ID, access token \"") + kAccessToken +
                "\", channel \"" + kChannelName + "\" (user " + kUserId + "), games \"" + kGames[0].name +
                "\" and \"" + kGames[1].name + "\"",
            std::string("Twitch sign-in: any non-empty client ID; device code \"") + kDeviceCode +
                "\" (user code \"" + kUserCode + "\", tokens on the third poll), refresh token \"" +
                kRefreshToken + "\" (good once; each refresh brings the next)",
            std::string("Twitch stream-key page: login \"") + kPageLogin + "\", password \"" +
                kPagePassword + "\""};
}

std::unique_ptr<Service> MakeTwitch(Hub& hub) { return std::make_unique<Twitch>(hub); }

}  // namespace vendrel::sim
