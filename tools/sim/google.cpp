// Google's sign-in for installed applications and devices: the device flow (a code the user
// enters on another screen, then polls for the tokens), the authorization-code grant, token
// refresh, and the account's user information. The OAuth host serves the tokens at the paths
// Google documents today (https://developers.google.com/identity/protocols/oauth2/limited-input-device:
// POST /device/code, POST /token with the grant "urn:ietf:params:oauth:grant-type:device_code"
// and "device_code="); the accounts host at the legacy "/o/oauth2/..." paths, which also take
// the older grant name and "code=". Both share one sign-in. The APIs host serves the user
// information and, beside it, the YouTube Data API (youtube.cpp).
//
// Playing today's service, each device code is a flow of its own (its client, its scopes,
// its polls, redeemed once), each grant hands out tokens of its own that know their client
// and scopes, the OAuth host answers token information and revocation as Google documents
// them (https://developers.google.com/identity/protocols/oauth2/limited-input-device,
// https://developers.google.com/identity/protocols/oauth2/web-server#tokenrevoke), and the
// device flow takes only the scopes that guide allows. The demo tokens stay good for
// every client that was handed them.
#include <map>
#include <mutex>
#include <set>

#include "sim/json.hpp"
#include "sim/service.hpp"

namespace vendrel::sim {
namespace {

// The same constants are checked by the routes and printed by GoogleCredentials, so changing one
// here changes what clients must send and what they are told together.
constexpr char kClientId[] = "sim-client-id.apps.googleusercontent.com";
constexpr char kClientSecret[] = "sim-client-secret";
constexpr char kDeviceCode[] = "sim-device-code";
constexpr char kUserCode[] = "SIM-CODE";
constexpr char kVerificationUrl[] = "https://localhost/device";
// The accounts host has no route that issues an authorization code; a client has to be given this
// one beforehand, from the list GoogleCredentials returns.
constexpr char kAuthCode[] = "sim-auth-code";
constexpr char kRefreshToken[] = "sim-refresh-token";
constexpr char kUserName[] = "Sim User";
constexpr char kUserEmail[] = "sim.user@example.com";

constexpr char kDocumentedDeviceGrant[] = "urn:ietf:params:oauth:grant-type:device_code";

// The device grant has had two names; the legacy paths take either.
bool IsDeviceGrant(const std::string& grant) {
    return grant == "http://oauth.net/grant_type/device/1.0" || grant == kDocumentedDeviceGrant;
}

ScriptedAnswer OAuthError(int status, const char* error, const std::string& description) {
    return JsonAnswer(status, Indented(GoogleOAuthError(error, description)));
}

// The scopes the device flow takes ("Allowed scopes" of the limited-input guide): the sign-in
// ones, Drive's per-file ones and YouTube's. Full identifiers live under the APIs host.
constexpr const char* kDeviceScopeNames[] = {"youtube", "youtube.readonly", "userinfo.email", "userinfo.profile",
                                             "drive.appdata", "drive.file"};
constexpr const char* kDeviceScopeWords[] = {"email", "openid", "profile"};
// What the demo tokens were granted, the identifiers under the APIs host (as the library
// names them, and as Google's name them under www.googleapis.com).
std::string DemoScope(const std::string& apisHost) {
    const std::string base = "https://" + apisHost + "/auth/";
    return base + "youtube " + base + "userinfo.email " + base + "userinfo.profile";
}
constexpr long long kTokenLife = 3600;
constexpr long long kDeviceCodeLife = 1800;

// The tokens handed out, each with the client and scopes of its grant. A revoked token,
// and the rest of its grant, is refused from then on.
class TokenBook {
public:
    struct Grant {
        std::string client, scope;
        long long expires = 0;  // an access token's end, seconds since 1970; 0 for a refresh token
        std::string pair;       // the refresh token of an access token, and the other way round
    };

    // The demo tokens, granted `scope`.
    void Seed(const std::string& scope) {
        std::lock_guard<std::mutex> lock(mutex_);
        grants_[kGoogleAccessToken] = {kClientId, scope, 0, kRefreshToken};
        grants_[kRefreshToken] = {kClientId, scope, 0, kGoogleAccessToken};
    }

    // The access token's grant while it is good.
    std::optional<Grant> Access(const std::string& token) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = grants_.find(token);
        if (found == grants_.end() || (found->second.expires != 0 && found->second.expires <= UnixTime())) return {};
        if (token != kGoogleAccessToken && found->second.expires == 0) return {};  // a refresh token
        return found->second;
    }
    std::optional<Grant> Refresh(const std::string& token) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = grants_.find(token);
        if (found == grants_.end() || found->second.expires != 0 || token == kGoogleAccessToken) return {};
        return found->second;
    }
    // New tokens for a grant: an access token, and a refresh token with it or not.
    Json Mint(const std::string& client, const std::string& scope, const std::string& refresh) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string access = std::string(kGoogleAccessToken) + "." + std::to_string(++serial_);
        Json tokens = {{"access_token", access}, {"token_type", "Bearer"}, {"expires_in", kTokenLife}, {"scope", scope}};
        std::string paired = refresh;
        if (refresh.empty()) {
            paired = std::string(kRefreshToken) + "." + std::to_string(serial_);
            grants_[paired] = {client, scope, 0, access};
            tokens["refresh_token"] = paired;
        }
        grants_[access] = {client, scope, UnixTime() + kTokenLife, paired};
        return tokens;
    }
    // False for a token it does not know.
    bool Revoke(const std::string& token) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = grants_.find(token);
        if (found == grants_.end()) return false;
        // The grant goes whole: the token, the other of its pair, and every access token
        // a revoked refresh token gave.
        const std::string pair = found->second.pair;
        grants_.erase(found);
        grants_.erase(pair);
        for (auto it = grants_.begin(); it != grants_.end();) {
            it = it->second.pair == token || it->second.pair == pair ? grants_.erase(it) : std::next(it);
        }
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Grant> grants_;
    int serial_ = 0;
};

// One device code's flow.
struct DeviceFlow {
    std::string client, scope;
    long long issued = 0;
    int polls = 0;
    bool redeemed = false;
};

class Google : public Service {
public:
    explicit Google(Hub& hub)
        : today_(hub.SpeaksCurrent()),
          accounts_("Google accounts", FakeServer::Tls::Trusted, AccountRoutes(), hub),
          oauth_("Google OAuth", FakeServer::Tls::Trusted, OAuthRoutes(), hub),
          apis_("Google APIs (YouTube)", FakeServer::Tls::Trusted, ApiRoutes(hub), hub) {
        // Before the settings name the hosts, no client can ask.
        book_.Seed(DemoScope(apis_.hostPort()));
    }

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
        router.On("POST", "/revoke", [this](const Call& call) { return Revoke(call); });
        router.On("GET", "/tokeninfo", [this](const Call& call) { return TokenInfo(call.query); });
        router.On("POST", "/tokeninfo", [this](const Call& call) { return TokenInfo(call.Form()); });
        router.Otherwise([](const Call&) { return TextAnswer(404, "Not Found"); });
        return router;
    }

    // Whether the device flow takes a scope identifier.
    bool DeviceScope(const std::string& scope) const {
        for (const char* word : kDeviceScopeWords) {
            if (scope == word) return true;
        }
        for (const std::string& host : {std::string("www.googleapis.com"), apis_.hostPort()}) {
            const std::string base = "https://" + host + "/auth/";
            if (scope.compare(0, base.size(), base) != 0) continue;
            for (const char* name : kDeviceScopeNames) {
                if (scope.substr(base.size()) == name) return true;
            }
        }
        return false;
    }

    ScriptedAnswer DeviceCode(const Call& call) {
        const Params form = call.Form();
        if (form.Value("client_id") != kClientId) {
            return OAuthError(401, "invalid_client", "The OAuth client was not found.");
        }
        const std::string scope = form.Value("scope");
        if (scope.empty()) return OAuthError(400, "invalid_scope", "Missing scope.");
        std::string code = kDeviceCode;
        if (today_) {
            std::size_t start = 0;
            while (start < scope.size()) {
                const std::size_t blank = std::min(scope.find(' ', start), scope.size());
                const std::string one = scope.substr(start, blank - start);
                if (!one.empty() && !DeviceScope(one)) {
                    return OAuthError(400, "invalid_scope", "Invalid device flow scope: " + Printable(one));
                }
                start = blank + 1;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (!flows_.empty()) code += "-" + std::to_string(flows_.size() + 1);
            flows_[code] = {form.Value("client_id"), scope, UnixTime(), 0, false};
        } else {
            std::lock_guard<std::mutex> lock(mutex_);
            polls_ = 0;
        }
        return JsonAnswer(200, Indented({{"device_code", code},
                                         {"user_code", kUserCode},
                                         {"verification_url", kVerificationUrl},
                                         {"expires_in", kDeviceCodeLife},
                                         {"interval", 1}}));
    }

    // A request to the APIs carries an access token that is still good.
    bool Authorized(const Call& call) const {
        const std::string header = call.Header("Authorization");
        const std::string scheme = "Bearer ";
        return header.compare(0, scheme.size(), scheme) == 0 && book_.Access(header.substr(scheme.size())).has_value();
    }

    Router ApiRoutes(Hub& hub) {
        Router router;
        router.On("GET", "/oauth2/v2/userinfo", [this](const Call& call) {
            if (!Authorized(call)) return GoogleApiError(401, "authError", "Invalid Credentials");
            return JsonAnswer(200, Indented({{"id", "108000000000000000001"},
                                             {"email", kUserEmail},
                                             {"verified_email", true},
                                             {"name", kUserName},
                                             {"given_name", "Sim"},
                                             {"family_name", "User"},
                                             {"locale", "en"}}));
        });
        AddYoutubeRoutes(router, hub, [this](const Call& call) { return Authorized(call); });
        router.Otherwise([](const Call&) { return GoogleApiError(404, "notFound", "Not Found"); });
        return router;
    }

    // Today's token endpoint. A device code's polls: pending (428), then too soon (403
    // slow_down), then its tokens, once; a code redeemed, expired or never issued is refused
    // with the error and status the guide gives
    // (https://developers.google.com/identity/protocols/oauth2/limited-input-device#step-6:-handle-responses-to-polling-requests).
    // A refresh gives a new access token of the same grant, until the refresh token is revoked.
    ScriptedAnswer TokenToday(const Params& form, bool documented) {
        const std::string grant = form.Value("grant_type");
        const std::string client = form.Value("client_id");
        if (documented ? grant == kDocumentedDeviceGrant : IsDeviceGrant(grant)) {
            const std::string code = documented ? form.Value("device_code")
                                                : form.Value(form.Get("device_code") ? "device_code" : "code");
            std::string scope;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const auto found = flows_.find(code);
                if (found == flows_.end() || found->second.client != client) {
                    return OAuthError(400, "invalid_grant", "Malformed auth code.");
                }
                DeviceFlow& flow = found->second;
                if (flow.redeemed) return OAuthError(400, "invalid_grant", "The device code was already redeemed.");
                if (UnixTime() - flow.issued > kDeviceCodeLife) {
                    return OAuthError(400, "expired_token", "The device code has expired.");
                }
                const int poll = ++flow.polls;
                if (poll == 1) return OAuthError(428, "authorization_pending", "Precondition Required");
                if (poll == 2) return OAuthError(403, "slow_down", "Forbidden");
                flow.redeemed = true;
                scope = flow.scope;
            }
            return JsonAnswer(200, Indented(book_.Mint(client, scope, "")));
        }
        if (grant == "authorization_code") {
            if (form.Value("code") != kAuthCode) return OAuthError(400, "invalid_grant", "Malformed auth code.");
            return JsonAnswer(200, Indented(book_.Mint(client, DemoScope(apis_.hostPort()), "")));
        }
        if (grant == "refresh_token") {
            const std::string refresh = form.Value("refresh_token");
            const std::optional<TokenBook::Grant> granted = book_.Refresh(refresh);
            if (!granted || granted->client != client) {
                return OAuthError(400, "invalid_grant", "Token has been expired or revoked.");
            }
            Json tokens = book_.Mint(client, granted->scope, refresh);
            return JsonAnswer(200, Indented(tokens));
        }
        return OAuthError(400, "unsupported_grant_type", "Invalid grant_type.");
    }

    // POST /revoke with token=..., in the body or the query: an access token goes with its
    // refresh token and the other way round; 200, or 400 invalid_token for a token it does
    // not know (https://developers.google.com/identity/protocols/oauth2/web-server#tokenrevoke).
    ScriptedAnswer Revoke(const Call& call) {
        const std::string token = call.Form().Get("token") ? call.Form().Value("token") : call.query.Value("token");
        if (token.empty() || !book_.Revoke(token)) {
            return OAuthError(400, "invalid_token", "Token expired or revoked");
        }
        return JsonAnswer(200, "{}\n");
    }

    // GET /tokeninfo?access_token=...: the client the token was granted to, its scopes and how
    // long it lasts; 400 invalid_token for a token that is not good
    // (https://developers.google.com/identity/sign-in/web/backend-auth,
    // https://developers.google.com/identity/protocols/oauth2 "token information").
    ScriptedAnswer TokenInfo(const Params& asked) {
        const std::string token = asked.Value("access_token");
        const std::optional<TokenBook::Grant> granted = book_.Access(token);
        if (token.empty() || !granted) return OAuthError(400, "invalid_token", "Invalid Value");
        const long long left = granted->expires == 0 ? kTokenLife : granted->expires - UnixTime();
        Json info = {{"azp", granted->client},
                     {"aud", granted->client},
                     {"scope", granted->scope},
                     {"exp", std::to_string(UnixTime() + left)},
                     {"expires_in", std::to_string(left)},
                     {"access_type", "offline"}};
        if (granted->scope.find("userinfo.email") != std::string::npos || granted->scope.find("email") == 0) {
            info["email"] = kUserEmail;
            info["email_verified"] = "true";
        }
        return JsonAnswer(200, Indented(info));
    }

    // The device code's polls: pending, then slow down, then the tokens from the third on.
    // At the documented path the device grant has its one name and "device_code="; at the
    // legacy one, either name and either parameter.
    ScriptedAnswer Token(const Params& form, bool documented) {
        if (form.Value("client_id") != kClientId || form.Value("client_secret") != kClientSecret) {
            return OAuthError(401, "invalid_client", "The OAuth client was not found.");
        }
        if (today_) return TokenToday(form, documented);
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

    const bool today_;
    std::mutex mutex_;
    int polls_ = 0;                            // the recipes' service: one flow at a time
    std::map<std::string, DeviceFlow> flows_;  // today's: by device code
    TokenBook book_;                           // before the sites, which serve from it
    Site accounts_;
    Site oauth_;
    Site apis_;
};

}  // namespace

Json GoogleOAuthError(const std::string& error, const std::string& description) {
    return {{"error", error}, {"error_description", description}};
}

Json GoogleTokens(bool withRefresh) {
    // The token is the constant HasGoogleToken compares with, so tokens from any of the three
    // grants open the user information route.
    Json tokens = {{"access_token", kGoogleAccessToken}, {"token_type", "Bearer"}, {"expires_in", 3600}};
    if (withRefresh) tokens["refresh_token"] = kRefreshToken;
    return tokens;
}

// The message appears twice, inside the one-entry errors list and beside the code; Json::array
// keeps errors a list despite its single entry. The domain is a parameter for callers that need
// one other than "global".
Json GoogleApiErrorBody(int status, const std::string& domain, const std::string& reason,
                        const std::string& message) {
    return {{"error",
             {{"errors", Json::array({{{"domain", domain}, {"reason", reason}, {"message", message}}})},
              {"code", status},
              {"message", message}}}};
}

// The status goes into both the HTTP answer and the body, so the two cannot disagree: 404 with
// "notFound" gives a 404 answer whose error.code is 404.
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
