// Google's sign-in for installed applications and devices: the device flow (a code the user
// enters on another screen, then polls for the tokens), the authorization-code grant, token
// refresh, and the account's user information. The OAuth host serves the tokens at the paths
// Google documents today (https://developers.google.com/identity/protocols/oauth2/limited-input-device:
// POST /device/code, POST /token with the grant "urn:ietf:params:oauth:grant-type:device_code"
// and "device_code="); the accounts host at the legacy "/o/oauth2/..." paths, which also take
// the older grant name and "code=". Both share one sign-in. The APIs host serves the user
// information and, beside it, the YouTube Data API (youtube.cpp).
#include <mutex>

#include "sim/json.hpp"
#include "sim/service.hpp"

namespace vendrel::sim {
namespace {

constexpr char kClientId[] = "sim-client-id.apps.googleusercontent.com";
constexpr char kClientSecret[] = "sim-client-secret";
constexpr char kDeviceCode[] = "sim-device-code";
constexpr char kUserCode[] = "SIM-CODE";
constexpr char kVerificationUrl[] = "https://localhost/device";
constexpr char kAuthCode[] = "sim-auth-code";
constexpr char kRefreshToken[] = "sim-refresh-token";
constexpr char kUserName[] = "Sim User";
constexpr char kUserEmail[] = "sim.user@example.com";

constexpr char kDocumentedDeviceGrant[] = "urn:ietf:params:oauth:grant-type:device_code";

// The device grant has had two names; the legacy paths take either.
bool IsDeviceGrant(const std::string& grant) {
    return grant == "http://oauth.net/grant_type/device/1.0" || grant == kDocumentedDeviceGrant;
}

ScriptedAnswer OAuthError(int status, const char* error, const char* description) {
    return JsonAnswer(status, Indented(GoogleOAuthError(error, description)));
}

class Google : public Service {
public:
    explicit Google(Hub& hub)
        : accounts_("Google accounts", FakeServer::Tls::Trusted, AccountRoutes(), hub),
          oauth_("Google OAuth", FakeServer::Tls::Trusted, OAuthRoutes(), hub),
          apis_("Google APIs (YouTube)", FakeServer::Tls::Trusted, ApiRoutes(hub), hub) {}

    std::vector<const Site*> Sites() const override { return {&accounts_, &oauth_, &apis_}; }
    std::vector<SettingLine> Settings() const override {
        return {{"GoogleAccountsHost", accounts_.hostPort()},
                {"GoogleOAuthHost", oauth_.hostPort()},
                {"GoogleApisHost", apis_.hostPort()}};
    }

private:
    Router AccountRoutes() {
        Router router;
        router.On("POST", "/o/oauth2/device/code", [this](const Call& call) { return DeviceCode(call); });
        router.On("POST", "/o/oauth2/token", [this](const Call& call) { return Token(call.Form(), false); });
        router.Otherwise([](const Call&) { return TextAnswer(404, "Not Found"); });
        return router;
    }

    Router OAuthRoutes() {
        Router router;
        router.On("POST", "/device/code", [this](const Call& call) { return DeviceCode(call); });
        router.On("POST", "/token", [this](const Call& call) { return Token(call.Form(), true); });
        router.Otherwise([](const Call&) { return TextAnswer(404, "Not Found"); });
        return router;
    }

    ScriptedAnswer DeviceCode(const Call& call) {
        const Params form = call.Form();
        if (form.Value("client_id") != kClientId) {
            return OAuthError(401, "invalid_client", "The OAuth client was not found.");
        }
        if (form.Value("scope").empty()) return OAuthError(400, "invalid_scope", "Missing scope.");
        {
            std::lock_guard<std::mutex> lock(mutex_);
            polls_ = 0;
        }
        return JsonAnswer(200, Indented({{"device_code", kDeviceCode},
                                         {"user_code", kUserCode},
                                         {"verification_url", kVerificationUrl},
                                         {"expires_in", 1800},
                                         {"interval", 1}}));
    }

    static Router ApiRoutes(Hub& hub) {
        Router router;
        router.On("GET", "/oauth2/v2/userinfo", [](const Call& call) {
            if (!HasGoogleToken(call)) return GoogleApiError(401, "authError", "Invalid Credentials");
            return JsonAnswer(200, Indented({{"id", "108000000000000000001"},
                                             {"email", kUserEmail},
                                             {"verified_email", true},
                                             {"name", kUserName},
                                             {"given_name", "Sim"},
                                             {"family_name", "User"},
                                             {"locale", "en"}}));
        });
        AddYoutubeRoutes(router, hub);
        router.Otherwise([](const Call&) { return GoogleApiError(404, "notFound", "Not Found"); });
        return router;
    }

    // The device code's polls: pending, then slow down, then the tokens from the third on.
    // At the documented path the device grant has its one name and "device_code="; at the
    // legacy one, either name and either parameter.
    ScriptedAnswer Token(const Params& form, bool documented) {
        if (form.Value("client_id") != kClientId || form.Value("client_secret") != kClientSecret) {
            return OAuthError(401, "invalid_client", "The OAuth client was not found.");
        }
        const std::string grant = form.Value("grant_type");
        if (documented ? grant == kDocumentedDeviceGrant : IsDeviceGrant(grant)) {
            const bool named = documented ? form.Value("device_code") == kDeviceCode
                                          : form.Value("code") == kDeviceCode || form.Value("device_code") == kDeviceCode;
            if (!named) {
                return OAuthError(400, "invalid_grant", "Malformed auth code.");
            }
            int poll;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                poll = ++polls_;
            }
            // As Google answers the device flow's polls: 428 while the user has not finished,
            // 403 for a poll that came too soon.
            if (poll == 1) return OAuthError(428, "authorization_pending", "Precondition Required");
            if (poll == 2) return OAuthError(403, "slow_down", "Forbidden");
            return JsonAnswer(200, Indented(GoogleTokens(true)));
        }
        if (grant == "authorization_code") {
            if (form.Value("code") != kAuthCode) return OAuthError(400, "invalid_grant", "Malformed auth code.");
            return JsonAnswer(200, Indented(GoogleTokens(true)));
        }
        if (grant == "refresh_token") {
            if (form.Value("refresh_token") != kRefreshToken) {
                return OAuthError(400, "invalid_grant", "Token has been expired or revoked.");
            }
            return JsonAnswer(200, Indented(GoogleTokens(false)));
        }
        return OAuthError(400, "unsupported_grant_type", "Invalid grant_type.");
    }

    std::mutex mutex_;
    int polls_ = 0;
    Site accounts_;
    Site oauth_;
    Site apis_;
};

}  // namespace

bool HasGoogleToken(const Call& call) {
    return call.Header("Authorization") == std::string("Bearer ") + kGoogleAccessToken;
}

Json GoogleOAuthError(const std::string& error, const std::string& description) {
    return {{"error", error}, {"error_description", description}};
}

Json GoogleTokens(bool withRefresh) {
    Json tokens = {{"access_token", kGoogleAccessToken}, {"token_type", "Bearer"}, {"expires_in", 3600}};
    if (withRefresh) tokens["refresh_token"] = kRefreshToken;
    return tokens;
}

Json GoogleApiErrorBody(int status, const std::string& domain, const std::string& reason,
                        const std::string& message) {
    return {{"error",
             {{"errors", Json::array({{{"domain", domain}, {"reason", reason}, {"message", message}}})},
              {"code", status},
              {"message", message}}}};
}

ScriptedAnswer GoogleApiError(int status, const std::string& reason, const std::string& message) {
    return JsonAnswer(status, Indented(GoogleApiErrorBody(status, "global", reason, message)));
}

std::vector<std::string> GoogleCredentials() {
    return {std::string("Google: client ID \"") + kClientId + "\", secret \"" + kClientSecret +
                "\"; device code \"" + kDeviceCode + "\" (user code \"" + kUserCode +
                "\", tokens on the third poll), code \"" + kAuthCode + "\", refresh token \"" +
                kRefreshToken + "\"",
            std::string("Google: access token \"") + kGoogleAccessToken + "\" is \"" + kUserName +
                "\" <" + kUserEmail + ">"};
}

std::unique_ptr<Service> MakeGoogle(Hub& hub) { return std::make_unique<Google>(hub); }

}  // namespace vendrel::sim
