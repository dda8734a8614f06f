// Twitch: the v3 API (ingest list, the token owner's channel with its stream key, channel
// title and game changed by PUT) over HTTPS, and the legacy stream-key page, which takes
// the account's login and password, over plain HTTP. One channel, "simchannel", whose
// status and game live as long as the simulator.
#include <cctype>
#include <mutex>
#include <optional>
#include <string_view>

#include "sim/json.hpp"
#include "sim/service.hpp"

namespace vendrel::sim {
namespace {

// The handlers and TwitchCredentials() read the same constants, so the credentials shown are the
// ones accepted.
constexpr char kAccessToken[] = "sim-twitch-token";
constexpr char kChannelName[] = "simchannel";
constexpr char kDisplayName[] = "Sim Channel";
constexpr char kStreamKey[] = "live_123456_simulatedstreamkey";
constexpr char kPageLogin[] = "demo";
constexpr char kPagePassword[] = "demo-password";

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

// The status goes out twice, as the HTTP status and inside the JSON body, so both come from the
// one argument.
ScriptedAnswer Error(int status, const char* error, const std::string& message) {
    return JsonAnswer(status, Compact({{"error", error}, {"status", status}, {"message", message}}));
}

// The links of an answer point back at the server the client asked.
std::string ApiBase(const Call& call) {
    const std::string host = call.Header("Host");
    return "https://" + (host.empty() ? std::string("localhost") : host) + "/kraken";
}

// The scheme of an authorization is case-insensitive, as HTTP has it.
bool IsOAuthScheme(std::string_view scheme) {
    constexpr std::string_view kOAuth = "oauth";
    if (scheme.size() != kOAuth.size()) return false;
    // Equal lengths, checked above, keep the index inside both texts. Only the incoming side is
    // lowered, so kOAuth must stay lower case. The cast matters because tolower is undefined for a
    // negative char.
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(scheme[i])) != kOAuth[i]) return false;
    }
    return true;
}

// Every API request names its application; the ones on a user's behalf carry the token.
std::optional<ScriptedAnswer> RefuseClient(const Call& call, bool needsToken) {
    // An empty result means the request may go on; otherwise the caller returns the answer held
    // here. The client ID is checked first, so a request lacking both it and the token gets 400,
    // not 401.
    if (call.Header("Client-ID").empty()) return Error(400, "Bad Request", "No client id specified");
    if (!needsToken) return std::nullopt;
    const std::string authorization = call.Header("Authorization");
    const std::size_t blank = authorization.find(' ');
    // For "OAuth sim-twitch-token" the blank is at 5, the scheme is the text before it and the
    // token starts at 6. The token must match exactly, so a second blank or a trailing one is
    // refused. A header without a blank fails on the first test.
    if (blank != std::string::npos && IsOAuthScheme(authorization.substr(0, blank)) &&
        authorization.substr(blank + 1) == kAccessToken) {
        return std::nullopt;
    }
    return Error(401, "Unauthorized", "Token invalid or missing required scope");
}

// Two sites over one channel state: the API routes read and change it under mutex_, while the page
// route uses constants alone. Handlers that need the state capture this, so the object must stay
// where it was built.
class Twitch : public Service {
public:
    explicit Twitch(Hub& hub)
        : api_("Twitch API", FakeServer::Tls::Trusted, ApiRoutes(), hub),
          page_("Twitch stream-key page", FakeServer::Tls::None, PageRoutes(), hub) {}

    std::vector<const Site*> Sites() const override { return {&api_, &page_}; }
    std::vector<SettingLine> Settings() const override {
        return {{"TwitchApiHost", api_.hostPort()}, {"TwitchWebHost", page_.hostPort()}};
    }

private:
    Router ApiRoutes() {
        Router router;
        // The list is the same for everyone, so a client ID is enough and no token is asked for.
        router.On("GET", "/kraken/ingests", [](const Call& call) {
            if (auto refused = RefuseClient(call, false)) return *refused;
            return JsonAnswer(200, IngestList(call));
        });
        router.On("GET", "/kraken/channel", [this](const Call& call) {
            if (auto refused = RefuseClient(call, true)) return *refused;
            return JsonAnswer(200, ChannelObject(call, true));
        });
        router.On("PUT", "/kraken/channels/", [this](const Call& call) { return Update(call); });
        router.Otherwise([](const Call&) { return Error(404, "Not Found", "No such resource"); });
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

    static std::string IngestList(const Call& call) {
        Json list = Json::array();
        for (const Ingest& ingest : kIngests) {
            // "{stream_key}" goes out literally, as a placeholder for the client to fill in.
            list.push_back({{"_id", ingest.id},
                            {"availability", 1.0},
                            {"default", ingest.isDefault},
                            {"name", ingest.name},
                            {"url_template", std::string("rtmp://") + ingest.host + "/app/{stream_key}"}});
        }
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

    mutable std::mutex mutex_;  // the channel is shared by whatever thread serves a request
    // The starting texts. Simulator::Reset() builds a new object, which brings them back.
    std::string status_ = "Playing in the simulator";
    std::string game_ = "Simulated Game";
    std::string updatedAt_ = "2024-01-01T00:00:00Z";
    // The sites come last because members are built in this order and destroyed in reverse: the
    // mutex and the texts exist before a handler can run, and they outlast both sites.
    Site api_;
    Site page_;
};

}  // namespace

std::vector<std::string> TwitchCredentials() {
    return {std::string("Twitch API: any non-empty client ID, access token \"") + kAccessToken +
                "\", channel \"" + kChannelName + "\"",
            std::string("Twitch stream-key page: login \"") + kPageLogin + "\", password \"" +
                kPagePassword + "\""};
}

std::unique_ptr<Service> MakeTwitch(Hub& hub) { return std::make_unique<Twitch>(hub); }

}  // namespace vendrel::sim
