#pragma once
// A faked service: the sites it serves and the library settings that point at them. Each
// service lives in a file of its own, with the demo credentials it accepts, and is listed
// once in the simulator (simulator.cpp).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/http.hpp"
#include "sim/json.hpp"

namespace vendrel::sim {

struct SettingLine {
    std::string name;  // a SetVendrelSetting name
    std::string value;
};

class Service {
public:
    virtual ~Service() = default;
    virtual std::vector<const Site*> Sites() const = 0;
    virtual std::vector<SettingLine> Settings() const = 0;
};

// Starts the service's sites (listening when it returns), on the ports the hub plans.
using ServiceMaker = std::unique_ptr<Service> (*)(Hub& hub);
// The demo credentials the service takes, one line each, for the banner and --help. They
// are public demo values; nothing a client sent is ever shown.
using CredentialList = std::vector<std::string> (*)();

std::unique_ptr<Service> MakeTwitch(Hub& hub);
std::vector<std::string> TwitchCredentials();
std::unique_ptr<Service> MakeHitbox(Hub& hub);
std::vector<std::string> HitboxCredentials();
std::unique_ptr<Service> MakeNicoNico(Hub& hub);
std::vector<std::string> NicoNicoCredentials();
std::unique_ptr<Service> MakeGoogle(Hub& hub);
std::vector<std::string> GoogleCredentials();
std::unique_ptr<Service> MakeUStream(Hub& hub);
std::vector<std::string> UStreamCredentials();

// Google's APIs host serves the account's user information and the YouTube Data API; both
// take the access tokens the sign-in hands out, this demo one among them.
inline constexpr char kGoogleAccessToken[] = "sim-youtube-token";
// Google's token endpoint refusing: {"error": ..., "error_description": ...}.
Json GoogleOAuthError(const std::string& error, const std::string& description);
// The tokens the token endpoint hands out, the refresh token among them or not.
Json GoogleTokens(bool withRefresh);
// An API error in Google's shape: {"error": {"errors": [{"domain", "reason", "message"}],
// "code", "message"}}; GoogleApiError answers it (indented) with the domain "global".
Json GoogleApiErrorBody(int status, const std::string& domain, const std::string& reason,
                        const std::string& message);
ScriptedAnswer GoogleApiError(int status, const std::string& reason, const std::string& message);
// The YouTube Data API's routes, with the broadcasts, streams and videos they keep. Playing
// today's service, the channel starts without broadcasts or streams and a lookup of the
// default ones finds nothing; else it starts with its default broadcast bound to its
// default stream.
// `authorized` says whether a request carries an access token that is good.
void AddYoutubeRoutes(Router& router, Hub& hub, std::function<bool(const Call&)> authorized);

}  // namespace vendrel::sim
