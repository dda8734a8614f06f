// Hitbox's API over HTTPS: sign-in with login and password, the exchange of a request token
// for an access token (which names the application), the user a token belongs to, is a token
// still valid (for the desktop application), a user's public profile, which tells whether the
// user is a broadcaster, the default ingest list and a channel's stream key. One account,
// the broadcaster; every other name is an ordinary viewer.
#include <cctype>

#include "sim/json.hpp"
#include "sim/service.hpp"

namespace vendrel::sim {
namespace {

constexpr char kToken[] = "sim-hitbox-token";
constexpr char kBroadcaster[] = "simcaster";
constexpr char kPassword[] = "demo-password";
constexpr char kRequestToken[] = "sim-request-token";
constexpr char kAccessToken[] = "sim-hitbox-access";
constexpr char kAppToken[] = "sim-app-token";
constexpr char kAppHash[] = "sim-app-hash";
constexpr char kStreamKey[] = "simkey123456";

struct Ingest {
    const char* id;
    const char* location;
    const char* host;
    bool isDefault;
};

// Real-looking servers whose hosts cannot resolve: nothing pushed to them leaves the machine.
constexpr Ingest kIngests[] = {
    {"1", "EU Central", "live.fra.hitbox.sim.invalid", true},
    {"2", "US East", "live.nyc.hitbox.sim.invalid", false},
    {"3", "US West", "live.sfo.hitbox.sim.invalid", false},
};

// Hitbox writes its answers compact, with its slashes escaped (PHP's way); the library
// reads the token check's verdict as an exact run of bytes.
ScriptedAnswer Reply(int status, const Json& body) { return JsonAnswer(status, PhpCompact(body)); }

ScriptedAnswer Refused(int status, const char* message) {
    return Reply(status, {{"success", false}, {"error", true}, {"error_msg", message}});
}

// An answer that names the request it answers first, then the members given.
ScriptedAnswer Echoed(const Call& call, const Json& members) {
    Json body = {{"request", {{"this", call.path}}}};
    for (const auto& member : members.items()) body[member.key()] = member.value();
    return Reply(200, body);
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The sign-in takes a JSON body, whatever type its header declares.
ScriptedAnswer SignIn(const Call& call) {
    const std::optional<Json> body = ParseJson(call.request.body);
    const Json* login = body ? Member(*body, "login") : nullptr;
    const Json* pass = body ? Member(*body, "pass") : nullptr;
    if (!login || !pass || !login->is_string() || !pass->is_string()) return Refused(400, "invalid_request");
    if (LowerCase(login->get<std::string>()) != kBroadcaster || pass->get<std::string>() != kPassword) {
        return Refused(400, "auth_failed");
    }
    return Reply(200,
                 {{"user_id", "7100001"}, {"user_name", kBroadcaster}, {"authToken", kToken}, {"login", kBroadcaster}});
}

Json Profile(const std::string& name) {
    const bool broadcaster = name == kBroadcaster;
    return {{"user_name", name},
            {"user_cover", nullptr},
            {"user_status", "1"},
            {"user_logo", nullptr},
            {"user_logo_small", nullptr},
            {"user_is_broadcaster", broadcaster},
            {"followers", broadcaster ? "128" : "0"},
            {"user_partner", nullptr},
            {"user_id", broadcaster ? "7100001" : "7100002"},
            {"is_live", "0"},
            {"live_since", nullptr},
            {"twitter_account", nullptr},
            {"twitter_enabled", nullptr},
            {"user_beta_profile", "0"}};
}

class Hitbox : public Service {
public:
    explicit Hitbox(Hub& hub) : api_("Hitbox API", FakeServer::Tls::Trusted, Routes(), hub) {}

    std::vector<const Site*> Sites() const override { return {&api_}; }
    std::vector<SettingLine> Settings() const override {
        return {{"HitboxApiHost", api_.hostPort()}, {"HitboxAppToken", kAppToken}, {"HitboxAppHash", kAppHash}};
    }

private:
    static Router Routes() {
        Router router;
        router.On("GET", "/auth/valid/desktop", [](const Call& call) {
            if (call.query.Value("token") == kToken) {
                return Reply(200, {{"success", true}, {"error", false}, {"message", ""}});
            }
            return Refused(200, "invalid_token");
        });
        router.On("GET", "/user/", [](const Call& call) {
            if (call.rest.empty() || call.rest.find('/') != std::string::npos) {
                return Reply(404, {{"error_msg", "not_found"}});
            }
            return Reply(200, Profile(call.rest));
        });
        router.On("POST", "/auth/token", SignIn);
        router.On("POST", "/oauth/exchange", [](const Call& call) {
            const Params form = call.Form();
            if (form.Value("app_token") != kAppToken || form.Value("hash") != kAppHash) {
                return Refused(401, "invalid_app");
            }
            if (form.Value("request_token") != kRequestToken) return Refused(400, "invalid_request_token");
            return Reply(200, {{"access_token", kAccessToken}});
        });
        router.On("GET", "/userfromtoken/", [](const Call& call) {
            if (call.rest != kToken) return Refused(401, "invalid_token");
            return Echoed(call, {{"user_name", kBroadcaster}});
        });
        router.Conceal("/userfromtoken/");
        router.On("GET", "/ingests/default_list", [](const Call& call) {
            Json list = Json::array();
            for (const Ingest& ingest : kIngests) {
                list.push_back({{"ingest_id", ingest.id},
                                {"ingest_location", ingest.location},
                                {"ingest_url", std::string("rtmp://") + ingest.host + "/push"},
                                {"ingest_default", ingest.isDefault ? "1" : "0"}});
            }
            return Echoed(call, {{"list", list}});
        });
        router.On("GET", "/mediakey/", [](const Call& call) {
            if (call.query.Value("authToken") != kToken) return Refused(401, "auth_failed");
            if (LowerCase(call.rest) != kBroadcaster) return Refused(403, "not_your_channel");
            return Echoed(call, {{"streamKey", kStreamKey}});
        });
        router.Otherwise([](const Call&) { return Reply(404, {{"error_msg", "not_found"}}); });
        return router;
    }

    Site api_;
};

}  // namespace

std::vector<std::string> HitboxCredentials() {
    return {std::string("Hitbox: login \"") + kBroadcaster + "\", password \"" + kPassword +
                "\" (a broadcaster) -> token \"" + kToken + "\", stream key \"" + kStreamKey + "\"",
            std::string("Hitbox: request token \"") + kRequestToken + "\" -> access token \"" + kAccessToken +
                "\" (app token \"" + kAppToken + "\", hash \"" + kAppHash + "\")"};
}

std::unique_ptr<Service> MakeHitbox(Hub& hub) { return std::make_unique<Hitbox>(hub); }

}  // namespace vendrel::sim
