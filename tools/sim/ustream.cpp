// UStream: the OAuth token endpoint (password grant, the application's client ID and
// credential), the channels API (the token owner's channels as XML, and each channel's
// broadcast authorization with its streaming key), the older XML user API (a user's channels
// by name) and the JSON gateway that hands out the streaming server for a login with the
// password's SHA-1. One account, "demo", with two channels.
//
// The library names one host for the channels API (HTTPS) and the XML user API (plain HTTP),
// so one port serves both, telling TLS from plain HTTP by each connection's first byte.
#include <cctype>

#include "sim/json.hpp"
#include "sim/service.hpp"

namespace vendrel::sim {
namespace {

constexpr char kClientId[] = "0123456789abcdef0123456789abcdef01234567";
constexpr char kClientCredential[] = "fedcba9876543210fedcba9876543210fedcba98";
constexpr char kUser[] = "demo";
constexpr char kPassword[] = "demo-password";
constexpr char kPasswordSha1[] = "3ce8d030d416d4d7d8c96b6ee19c8da70c15ee4e";  // of kPassword
constexpr char kAccessToken[] = "sim-ustream-token";

struct Channel {
    const char* id;
    const char* key;
    const char* title;
    const char* urlName;
    const char* streamingKey;
    const char* channelToken;
};
constexpr Channel kChannels[] = {
    {"20000001", "simkey1", "Sim Channel One", "sim-channel-one", "sim-streaming-key-1", "sim-channel-token-1"},
    {"20000002", "simkey2", "Sim Channel Two", "sim-channel-two", "sim-streaming-key-2", "sim-channel-token-2"},
};
// Real-looking, unresolvable: nothing pushed leaves the machine.
constexpr char kRtmpBase[] = "rtmp://fms.ustream.sim.invalid/ustreamVideo/";

const Channel* ChannelWith(const std::string& value, const char* Channel::*member) {
    for (const Channel& channel : kChannels) {
        if (value == channel.*member) return &channel;
    }
    return nullptr;
}

std::string PageUrl(const Channel& channel) {
    return std::string("http://www.ustream.sim.invalid/channel/") + channel.urlName;
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

ScriptedAnswer XmlStatus(int status, const std::string& body) {
    ScriptedAnswer answer = XmlAnswer(body);
    answer.status = status;
    return answer;
}

ScriptedAnswer XmlError(int status, const char* message) {
    return XmlStatus(status, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><error>") +
                                 message + "</error></xml>");
}

ScriptedAnswer OAuthError(int status, const char* error) {
    return JsonAnswer(status, Compact({{"error", error}}));
}

bool HasToken(const Call& call) { return call.Header("Authorization") == std::string("Bearer ") + kAccessToken; }

ScriptedAnswer Token(const Call& call) {
    const Params form = call.Form();
    if (call.Header("Authorization") != std::string("Basic ") + kClientCredential ||
        form.Value("client_id") != kClientId) {
        return OAuthError(401, "invalid_client");
    }
    if (form.Value("grant_type") != "password") return OAuthError(400, "unsupported_grant_type");
    if (form.Value("username") != kUser || form.Value("password") != kPassword) {
        return OAuthError(400, "invalid_grant");
    }
    return JsonAnswer(200, Compact({{"access_token", kAccessToken},
                                    {"token_type", "bearer"},
                                    {"expires_in", 86400},
                                    {"scope", "broadcaster offline"}}));
}

ScriptedAnswer ChannelList(const Call& call) {
    if (!HasToken(call)) return XmlError(401, "invalid_token");
    std::string arrays;
    for (const Channel& c : kChannels) {
        arrays += std::string("<array key=\"") + c.key + "\"><id>" + c.id + "</id><title>" + XmlEscaped(c.title) +
                  "</title><url>" + XmlEscaped(PageUrl(c)) + "</url><broadcast_urls><array>" + kRtmpBase + c.id +
                  "</array></broadcast_urls></array>";
    }
    return XmlAnswer("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><channels>" + arrays + "</channels></xml>");
}

// "/channels/KEY/authorizations/broadcasting.xml"
ScriptedAnswer Authorization(const Call& call) {
    if (!HasToken(call)) return XmlError(401, "invalid_token");
    constexpr std::string_view kTail = "/authorizations/broadcasting.xml";
    const std::string& rest = call.rest;
    if (rest.size() <= kTail.size() || rest.compare(rest.size() - kTail.size(), kTail.size(), kTail) != 0) {
        return XmlError(404, "not_found");
    }
    const Channel* channel = ChannelWith(rest.substr(0, rest.size() - kTail.size()), &Channel::key);
    if (!channel) return XmlError(404, "channel_not_found");
    return XmlAnswer(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><id>") + channel->id +
                     "</id><streaming_key>" + channel->streamingKey + "</streaming_key></xml>");
}

// "/xml/user/NAME/listAllChannels"; an unknown user gets an answer without results.
ScriptedAnswer UserChannels(const Call& call) {
    constexpr std::string_view kTail = "/listAllChannels";
    const std::string& rest = call.rest;
    if (rest.size() <= kTail.size() || rest.compare(rest.size() - kTail.size(), kTail.size(), kTail) != 0) {
        return XmlError(404, "not_found");
    }
    if (rest.substr(0, rest.size() - kTail.size()) != kUser) {
        return XmlAnswer("<?xml version=\"1.0\"?><xml><error>user not found</error></xml>");
    }
    std::string arrays;
    for (const Channel& c : kChannels) {
        arrays += std::string("<array><id>") + c.id + "</id><title>" + XmlEscaped(c.title) + "</title><urlTitleName>" +
                  c.urlName + "</urlTitleName><url>" + XmlEscaped(PageUrl(c)) + "</url></array>";
    }
    return XmlAnswer("<?xml version=\"1.0\"?><xml><results>" + arrays + "</results></xml>");
}

// The gateway answers 200 with its verdict in the body, compact with its slashes escaped
// (PHP's way).
ScriptedAnswer GatewayRefusal(const char* message, const char* error) {
    return JsonAnswer(200, PhpCompact({{"results", nullptr}, {"msg", message}, {"error", error}}));
}

// "/json.php/Ustream.getStreamingServerByLogin/{...}": the login is a JSON object in the path.
ScriptedAnswer StreamingServer(const Call& call) {
    const std::optional<Json> login = ParseJson(call.rest);
    const Json* user = login ? Member(*login, "userName") : nullptr;
    const Json* sha1 = login ? Member(*login, "sha1Password") : nullptr;
    const Json* urlName = login ? Member(*login, "channelUrl") : nullptr;
    if (!user || !sha1 || !urlName || !user->is_string() || !sha1->is_string() || !urlName->is_string()) {
        return GatewayRefusal("Invalid parameters", "invalid_parameters");
    }
    if (user->get<std::string>() != kUser || LowerCase(sha1->get<std::string>()) != kPasswordSha1) {
        return GatewayRefusal("Invalid login", "invalid_login");
    }
    const Channel* channel = ChannelWith(urlName->get<std::string>(), &Channel::urlName);
    if (!channel) return GatewayRefusal("No such channel", "not_found");
    return JsonAnswer(200, PhpCompact({{"results",
                                        {{"serverRtmpUrl", std::string(kRtmpBase) + channel->id},
                                         {"channelToken", channel->channelToken},
                                         {"success", true}}},
                                       {"msg", nullptr}}));
}

class UStream : public Service {
public:
    explicit UStream(Hub& hub)
        : web_("UStream OAuth", FakeServer::Tls::Trusted, WebRoutes(), hub),
          api_("UStream API", FakeServer::Tls::TrustedOrNone, ApiRoutes(), hub),
          gateway_("UStream gateway", FakeServer::Tls::None, GatewayRoutes(), hub) {}

    std::vector<const Site*> Sites() const override { return {&web_, &api_, &gateway_}; }
    std::vector<SettingLine> Settings() const override {
        return {{"UStreamWebHost", web_.hostPort()},
                {"UStreamApiHost", api_.hostPort()},
                {"UStreamGatewayHost", gateway_.hostPort()},
                {"UStreamClientId", kClientId},
                {"UStreamClientCredential", kClientCredential}};
    }

private:
    static Router WebRoutes() {
        Router router;
        router.On("POST", "/oauth2/token", Token);
        return router;
    }
    static Router ApiRoutes() {
        Router router;
        router.On("GET", "/users/self/channels.xml", ChannelList);
        router.On("GET", "/channels/", Authorization);
        router.On("GET", "/xml/user/", UserChannels);
        router.Otherwise([](const Call&) { return XmlError(404, "not_found"); });
        return router;
    }
    static Router GatewayRoutes() {
        Router router;
        router.On("GET", "/json.php/Ustream.getStreamingServerByLogin/", StreamingServer);
        router.Conceal("/json.php/Ustream.getStreamingServerByLogin/");
        return router;
    }

    Site web_;
    Site api_;
    Site gateway_;
};

}  // namespace

std::vector<std::string> UStreamCredentials() {
    return {std::string("UStream: user \"") + kUser + "\", password \"" + kPassword + "\" -> token \"" +
                kAccessToken + "\"; channels \"" + kChannels[0].title + "\" (key \"" + kChannels[0].key +
                "\") and \"" + kChannels[1].title + "\" (key \"" + kChannels[1].key + "\")",
            std::string("UStream XML user API and gateway: user \"") + kUser + "\", channel URL names \"" +
                kChannels[0].urlName + "\", \"" + kChannels[1].urlName + "\" (the gateway takes the SHA-1 of \"" +
                kPassword + "\")"};
}

std::unique_ptr<Service> MakeUStream(Hub& hub) { return std::make_unique<UStream>(hub); }

}  // namespace vendrel::sim
