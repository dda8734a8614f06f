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

ScriptedAnswer Refused(int status, const char* message) {
    return JsonAnswer(status, std::string("{\"success\":false,\"error\":true,\"error_msg\":\"") + message + "\"}");
}

// The service names the request it answers, with its slashes escaped as it writes them.
std::string Echo(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return "{\"request\":{\"this\":" + JsonQuoted(escaped) + "}";
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The sign-in takes a JSON body, whatever type its header declares.
ScriptedAnswer SignIn(const Call& call) {
    const std::optional<JsonValue> body = ParseJson(call.request.body);
    const JsonValue* login = body ? body->Member("login") : nullptr;
    const JsonValue* pass = body ? body->Member("pass") : nullptr;
    if (!login || !pass || !login->IsString() || !pass->IsString()) return Refused(400, "invalid_request");
    if (LowerCase(login->text) != kBroadcaster || pass->text != kPassword) return Refused(400, "auth_failed");
    return JsonAnswer(200, "{\"user_id\":\"7100001\",\"user_name\":\"" + std::string(kBroadcaster) +
                               "\",\"authToken\":\"" + kToken + "\",\"login\":\"" + kBroadcaster + "\"}");
}

std::string Profile(const std::string& name) {
    const bool broadcaster = name == kBroadcaster;
    return "{\"user_name\":" + JsonQuoted(name) +
           ",\"user_cover\":null,\"user_status\":\"1\",\"user_logo\":null,\"user_logo_small\":null,"
           "\"user_is_broadcaster\":" + (broadcaster ? "true" : "false") +
           ",\"followers\":\"" + (broadcaster ? "128" : "0") +
           "\",\"user_partner\":null,\"user_id\":\"" + (broadcaster ? "7100001" : "7100002") +
           "\",\"is_live\":\"0\",\"live_since\":null,\"twitter_account\":null,"
           "\"twitter_enabled\":null,\"user_beta_profile\":\"0\"}";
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
                return JsonAnswer(200, "{\"success\":true,\"error\":false,\"message\":\"\"}");
            }
            return JsonAnswer(200, "{\"success\":false,\"error\":true,\"error_msg\":\"invalid_token\"}");
        });
        router.On("GET", "/user/", [](const Call& call) {
            if (call.rest.empty() || call.rest.find('/') != std::string::npos) {
                return JsonAnswer(404, "{\"error_msg\":\"not_found\"}");
            }
            return JsonAnswer(200, Profile(call.rest));
        });
        router.On("POST", "/auth/token", SignIn);
        router.On("POST", "/oauth/exchange", [](const Call& call) {
            const Params form = call.Form();
            if (form.Value("app_token") != kAppToken || form.Value("hash") != kAppHash) {
                return Refused(401, "invalid_app");
            }
            if (form.Value("request_token") != kRequestToken) return Refused(400, "invalid_request_token");
            return JsonAnswer(200, std::string("{\"access_token\":\"") + kAccessToken + "\"}");
        });
        router.On("GET", "/userfromtoken/", [](const Call& call) {
            if (call.rest != kToken) return Refused(401, "invalid_token");
            return JsonAnswer(200, Echo(call.path) + ",\"user_name\":\"" + kBroadcaster + "\"}");
        });
        router.Conceal("/userfromtoken/");
        router.On("GET", "/ingests/default_list", [](const Call& call) {
            std::string list;
            for (const Ingest& ingest : kIngests) {
                if (!list.empty()) list += ',';
                list += std::string("{\"ingest_id\":\"") + ingest.id + "\",\"ingest_location\":" +
                        JsonQuoted(ingest.location) + ",\"ingest_url\":\"rtmp:\\/\\/" + ingest.host +
                        "\\/push\",\"ingest_default\":\"" + (ingest.isDefault ? "1" : "0") + "\"}";
            }
            return JsonAnswer(200, Echo(call.path) + ",\"list\":[" + list + "]}");
        });
        router.On("GET", "/mediakey/", [](const Call& call) {
            if (call.query.Value("authToken") != kToken) return Refused(401, "auth_failed");
            if (LowerCase(call.rest) != kBroadcaster) return Refused(403, "not_your_channel");
            return JsonAnswer(200, Echo(call.path) + ",\"streamKey\":\"" + kStreamKey + "\"}");
        });
        router.Otherwise([](const Call&) { return JsonAnswer(404, "{\"error_msg\":\"not_found\"}"); });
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
