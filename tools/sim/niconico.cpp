// NicoNico Live: the ticket login over HTTPS (mail address and password in a form body),
// and the publish status over plain HTTP, which names the RTMP address, stream and bitrate
// of the user's current program to the holder of a ticket the login issued. Both answer
// 200 with XML, also when they refuse, as the real service does.
#include <deque>
#include <mutex>
#include <random>

#include "sim/service.hpp"

namespace vendrel::sim {
namespace {

constexpr char kMail[] = "demo@example.com";
constexpr char kPassword[] = "demo-password";
constexpr char kProgram[] = "lv123456789";

// Enough for any number of clients logging in side by side; the oldest ticket goes first.
constexpr std::size_t kTicketsKept = 64;

constexpr char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

class NicoNico : public Service {
public:
    explicit NicoNico(Hub& hub)
        : secure_("NicoNico login", FakeServer::Tls::Trusted, SecureRoutes(), hub),
          live_("NicoNico Live", FakeServer::Tls::None, LiveRoutes(), hub) {}

    std::vector<const Site*> Sites() const override { return {&secure_, &live_}; }
    std::vector<SettingLine> Settings() const override {
        return {{"NicoSecureHost", "localhost"},
                {"NicoSecurePort", std::to_string(secure_.port())},
                {"NicoLiveHost", "localhost"},
                {"NicoLivePort", std::to_string(live_.port())}};
    }

private:
    Router SecureRoutes() {
        Router router;
        router.On("POST", "/secure/login", [this](const Call& call) { return LogIn(call); });
        return router;
    }

    Router LiveRoutes() {
        Router router;
        router.On("GET", "/api/getpublishstatus", [this](const Call& call) { return PublishStatus(call); });
        return router;
    }

    ScriptedAnswer LogIn(const Call& call) {
        const Params form = call.Form();
        if (form.Value("mail") != kMail || form.Value("password") != kPassword) {
            return XmlAnswer(std::string(kXmlHead) +
                             "<nicovideo_user_response status=\"fail\">\n"
                             "<error>\n<code>1</code>\n"
                             "<description>Mailaddress or password are incorrect.</description>\n"
                             "</error>\n</nicovideo_user_response>\n");
        }
        return XmlAnswer(std::string(kXmlHead) + "<nicovideo_user_response status=\"ok\">\n<ticket>" +
                         IssueTicket() +
                         "</ticket>\n</nicovideo_user_response>\n");
    }

    ScriptedAnswer PublishStatus(const Call& call) {
        const long long now = UnixTime();
        const std::string time = std::to_string(now);
        if (!Holds(call.query.Value("ticket"))) {
            return XmlAnswer(std::string(kXmlHead) + "<getpublishstatus status=\"fail\" time=\"" + time +
                             "\">\n<error>\n<code>notlogin</code>\n</error>\n</getpublishstatus>\n");
        }
        // The nickname is Japanese, as on the real service: the answer carries UTF-8 text.
        return XmlAnswer(
            std::string(kXmlHead) + "<getpublishstatus status=\"ok\" time=\"" + time + "\">\n" +
            "<stream>\n<id>" + kProgram + "</id>\n<exclude>0</exclude>\n"
            "<provider_type>community</provider_type>\n"
            "<base_time>" + std::to_string(now - 60) + "</base_time>\n"
            "<open_time>" + std::to_string(now - 60) + "</open_time>\n"
            "<start_time>" + time + "</start_time>\n"
            "<end_time>" + std::to_string(now + 1800) + "</end_time>\n"
            "<allow_vote>0</allow_vote>\n<disable_adaptive_bitrate>1</disable_adaptive_bitrate>\n"
            "<is_reserved>0</is_reserved>\n<for_mobile>0</for_mobile>\n"
            "<editstream_language>0</editstream_language>\n</stream>\n"
            "<user>\n<nickname>\xE3\x82\xB7\xE3\x83\xA0\xE9\x85\x8D\xE4\xBF\xA1</nickname>\n"
            "<is_premium>1</is_premium>\n<user_id>12345678</user_id>\n<NLE>0</NLE>\n</user>\n"
            "<rtmp is_fms=\"1\">\n<url>rtmp://localhost/live</url>\n<stream>" + kProgram +
            "</stream>\n<ticket>sim-rtmp-ticket</ticket>\n<bitrate>1500kbps</bitrate>\n</rtmp>\n"
            "</getpublishstatus>\n");
    }

    // A fresh ticket for each login, in the service's own form.
    std::string IssueTicket() {
        std::lock_guard<std::mutex> lock(mutex_);
        static constexpr char kHex[] = "0123456789abcdef";
        std::string ticket = "nicolive_antenna_";
        for (int i = 0; i < 32; ++i) ticket += kHex[random_() % 16];
        tickets_.push_back(ticket);
        if (tickets_.size() > kTicketsKept) tickets_.pop_front();
        return ticket;
    }

    bool Holds(const std::string& ticket) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& issued : tickets_) {
            if (issued == ticket) return true;
        }
        return false;
    }

    mutable std::mutex mutex_;  // the login's and the status's threads share the tickets
    std::deque<std::string> tickets_;
    std::mt19937_64 random_{std::random_device{}()};
    Site secure_;
    Site live_;
};

}  // namespace

std::vector<std::string> NicoNicoCredentials() {
    return {std::string("NicoNico: mail \"") + kMail + "\", password \"" + kPassword + "\""};
}

std::unique_ptr<Service> MakeNicoNico(Hub& hub) { return std::make_unique<NicoNico>(hub); }

}  // namespace vendrel::sim
