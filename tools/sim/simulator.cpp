#include "sim/simulator.hpp"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "sim/control.hpp"

namespace vendrel::sim {
namespace {

// Every faked service. A new one is a file of its own and one more entry here.
struct ServiceKind {
    ServiceMaker make;
    CredentialList credentials;
};
constexpr ServiceKind kServices[] = {
    {MakeTwitch, TwitchCredentials},
    {MakeHitbox, HitboxCredentials},
    {MakeNicoNico, NicoNicoCredentials},
    {MakeGoogle, GoogleCredentials},
    {MakeUStream, UStreamCredentials},
};

// The settings name an absolute path, so that they hold from any working folder.
std::string CaBundlePath() {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(fake::TrustedCaFile(), ignored);
    return absolute.empty() ? fake::TrustedCaFile() : absolute.string();
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

}  // namespace

Simulator::Simulator(RequestLog log, std::uint16_t portBase, ServiceApi api, std::string controlToken)
    : hub_(std::move(log), portBase, api), controlToken_(std::move(controlToken)) {
    const std::uint16_t controlPort = hub_.PortFor("control");
    const std::uint16_t pingPort = hub_.PortFor("latency probe");
    MakeServices();
    ping_ = std::make_unique<PingListener>(pingPort);
    controlRoutes_ = ControlRoutes(hub_, [this] { Reset(); });
    control_ = std::make_unique<fake::FakeServer>(fake::FakeServer::Tls::None, controlPort);
    control_->KeepRequests(false);
    control_->KeepAlive(true);
    control_->SetRequestLimits(fake::RequestLimits::Listener());
    control_->SetHandler([this](const ReceivedRequest& request) {
        if (const std::optional<ScriptedAnswer> refused = RefuseControlRequest(request, controlToken_)) {
            return *refused;
        }
        return controlRoutes_.Answer(request);
    });
}

std::optional<ScriptedAnswer> RefuseControlRequest(const ReceivedRequest& request, const std::string& token) {
    const auto refuse = [](int status, const std::string& why) {
        return JsonAnswer(status, Compact({{"error", why}}) + "\n");
    };
    // Only programs on this machine drive the simulator: a web page's request carries an
    // Origin; one whose page's host name was made to resolve to 127.0.0.1 (DNS rebinding)
    // names that host, not a loopback name, in its Host line.
    if (request.HasHeader("Origin")) return refuse(403, "browsers are not served");
    if (!IsLoopbackHost(request.Header("Host"))) {
        return refuse(403, "the Host is not a loopback name (localhost, 127.0.0.1, [::1])");
    }
    // Any user of this machine can reach the port: with a token, only those who can read
    // its file. Compared in full whatever the first difference, so the time taken tells
    // nothing of how much of a guess was right.
    if (!token.empty()) {
        const std::string given = request.Header("Authorization");
        const std::string expected = "Bearer " + token;
        unsigned char difference = given.size() == expected.size() ? 0 : 1;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            difference |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
        }
        if (difference != 0) {
            ScriptedAnswer refused = refuse(401, "the control interface takes requests with its bearer token only");
            refused.headers.push_back("WWW-Authenticate: Bearer realm=\"vendrel-sim\"");
            return refused;
        }
    }
    // A form a page posts cannot carry this type without the browser asking first.
    if (request.method == "POST" || request.method == "DELETE") {
        std::string type = request.Header("Content-Type");
        type = type.substr(0, type.find(';'));
        while (!type.empty() && type.back() == ' ') type.pop_back();
        for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (type != "application/json") return refuse(415, request.method + " takes Content-Type: application/json");
    }
    return std::nullopt;
}

Simulator::~Simulator() {
    control_.reset();  // no reset may come while the services go
}

namespace {
constexpr int kResetAttempts = 100;  // 5 s in all
}  // namespace

void Simulator::MakeServices() {
    for (const ServiceKind& kind : kServices) services_.push_back(kind.make(hub_));
}

void Simulator::Reset() {
    std::lock_guard<std::mutex> lock(servicesMutex_);
    hub_.ClearFaults();
    services_.clear();
    // The services come back on the ports the settings file names: each site takes over the
    // listening socket the hub keeps for it, so no port is free in between. Where one must
    // listen anew (the hub kept none), another program's outgoing connection may have been
    // given that port as its own: wait for it to go rather than fail the reset.
    for (int attempt = 1;; ++attempt) {
        try {
            MakeServices();
            break;
        } catch (const std::runtime_error&) {
            services_.clear();
            if (attempt == kResetAttempts) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    hub_.ClearJournal();
    hub_.Quota().Reset();
    hub_.Encoders().Clear();
}

std::vector<SettingLine> Simulator::Settings() const {
    std::lock_guard<std::mutex> lock(servicesMutex_);
    // The mode first: a host that reads the file sees at once which services it speaks to.
    std::vector<SettingLine> settings{{"ServiceApi", ServiceApiName(hub_.api())}};
    for (const auto& service : services_) {
        for (SettingLine& line : service->Settings()) settings.push_back(std::move(line));
    }
    settings.push_back({"CaBundle", CaBundlePath()});
    return settings;
}

std::string Simulator::SettingsText() const {
    std::string text =
        "# vendrel-sim: library settings that point at the simulator (one Name=Value per line,\n"
        "# for SetVendrelSetting or `vendrel --settings-file`). Valid while the simulator runs.\n";
    for (const SettingLine& line : Settings()) text += line.name + "=" + line.value + "\n";
    text += "# PingPort=" + std::to_string(pingPort()) + "\n";
    text += "# ControlPort=" + std::to_string(controlPort()) + "\n";
    return text;
}

std::string Simulator::Banner() const {
    constexpr std::size_t kColumn = 26;
    std::string text = std::string("vendrel-sim is serving on 127.0.0.1, playing the services as they answer ") +
                       (hub_.SpeaksCurrent() ? "today" : "in the library's original recipes") +
                       " (ServiceApi=" + ServiceApiName(hub_.api()) + "):\n";
    text += "  " + Padded("Control interface", kColumn) + "http://127.0.0.1:" + std::to_string(controlPort()) + "\n";
    text += "  " + Padded("Latency probe (TCP)", kColumn) + "127.0.0.1:" + std::to_string(pingPort()) + "\n";
    std::lock_guard<std::mutex> lock(servicesMutex_);
    for (const auto& service : services_) {
        for (const Site* site : service->Sites()) {
            text += "  " + Padded(site->label(), kColumn) + site->origin() + "\n";
        }
    }
    text += "  " + Padded("CA certificate", kColumn) + CaBundlePath() + "\n";
    return text + DemoCredentials();
}

std::string DemoCredentials() {
    std::string text = "Demo credentials:\n";
    for (const ServiceKind& kind : kServices) {
        for (const std::string& line : kind.credentials()) text += "  " + line + "\n";
    }
    return text;
}

bool WriteSettingsFile(const std::string& path, const std::string& text, std::string& error) {
    // A name of its own that nobody could have planted: mkstemp creates it (O_EXCL, so no
    // link there is followed) with mode 0600, and the rename puts the whole file in place.
    std::string partial = path + ".XXXXXX";
    const int fd = ::mkostemp(partial.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = true;
    for (std::size_t at = 0; written && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) at += static_cast<std::size_t>(n);
    }
    const int writeError = written ? 0 : errno;
    if (::close(fd) != 0 && written) written = false;
    if (!written) {
        error = "cannot write " + partial + (writeError ? std::string(": ") + std::strerror(writeError) : "");
        ::unlink(partial.c_str());
        return false;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + partial + " to " + path + ": " + std::strerror(errno);
        ::unlink(partial.c_str());
        return false;
    }
    return true;
}

SettingsFileLock::Outcome SettingsFileLock::Take(const std::string& settingsPath,
                                                 std::unique_ptr<SettingsFileLock>& lock, std::string& error) {
    const std::string path = settingsPath + ".lock";
    // A holder that ends removes the file; a claimant that opened it just before then holds
    // a lock on a file no longer there, so it tries again on the one in its place.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = "cannot make " + path + ": " + std::strerror(errno);
            return Outcome::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            char holder[32] = {};
            const ssize_t n = ::pread(fd, holder, sizeof holder - 1, 0);
            ::close(fd);
            if (why != EWOULDBLOCK) {
                error = "cannot lock " + path + ": " + std::strerror(why);
                return Outcome::Failed;
            }
            std::string pid = n > 0 ? std::string(holder, static_cast<std::size_t>(n)) : std::string();
            pid = pid.substr(0, pid.find_first_not_of("0123456789"));
            error = settingsPath + " belongs to a running simulator" + (pid.empty() ? "" : " (process " + pid + ")") +
                    "; give this one a settings file of its own";
            return Outcome::Held;
        }
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0 || opened.st_ino != named.st_ino ||
            opened.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
            // The claim holds without the note of who holds it.
        }
        lock.reset(new SettingsFileLock(path, fd));
        return Outcome::Taken;
    }
    error = "cannot lock " + path + ": it keeps being replaced";
    return Outcome::Failed;
}

SettingsFileLock::~SettingsFileLock() {
    // Removed while still held, so that no claimant can lock the old file after this one.
    ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace vendrel::sim
