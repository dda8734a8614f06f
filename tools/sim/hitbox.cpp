// Hitbox's API over HTTPS: is a token still valid (for the desktop application), and a
// user's public profile, which tells whether the user is a broadcaster. One valid token and
// one broadcaster; every other name is an ordinary viewer.
#include "sim/json.hpp"
#include "sim/service.hpp"

namespace vendrel::sim {
namespace {

constexpr char kToken[] = "sim-hitbox-token";
constexpr char kBroadcaster[] = "simcaster";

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
    explicit Hitbox(const RequestLog& log) : api_("Hitbox API", FakeServer::Tls::Trusted, Routes(), log) {}

    std::vector<const Site*> Sites() const override { return {&api_}; }
    std::vector<SettingLine> Settings() const override { return {{"HitboxApiHost", api_.hostPort()}}; }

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
        router.Otherwise([](const Call&) { return JsonAnswer(404, "{\"error_msg\":\"not_found\"}"); });
        return router;
    }

    Site api_;
};

}  // namespace

std::vector<std::string> HitboxCredentials() {
    return {std::string("Hitbox: token \"") + kToken + "\" is valid; user \"" + kBroadcaster +
            "\" is a broadcaster"};
}

std::unique_ptr<Service> MakeHitbox(const RequestLog& log) { return std::make_unique<Hitbox>(log); }

}  // namespace vendrel::sim
