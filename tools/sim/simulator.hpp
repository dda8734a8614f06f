#pragma once
// Every faked service at once, plus the latency probe's listener and the control interface:
// what vendrel-sim runs and what the tests start in-process. Everything listens once the
// constructor returns, and stops in the destructor.
//
// Ports: ephemeral ones, or with a port base N the control interface on N, the latency
// probe on N+1 and the services' sites from N+2 in the banner's order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <mutex>
#include <optional>

#include "fake_server/fake_server.hpp"
#include "sim/hub.hpp"
#include "sim/ping_listener.hpp"
#include "sim/service.hpp"

namespace vendrel::sim {

class Simulator {
public:
    // Throws std::runtime_error when a server cannot be set up. A control token, when not
    // empty, is required of every request to the control interface
    // ("Authorization: Bearer TOKEN").
    explicit Simulator(RequestLog log = {}, std::uint16_t portBase = 0, ServiceApi api = ServiceApi::Current,
                       std::string controlToken = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The library settings that point at the services: "ServiceApi" first (the mode the
    // simulator plays), then every host setting of both modes, the CA bundle last.
    std::vector<SettingLine> Settings() const;
    std::uint16_t pingPort() const { return ping_->port(); }
    std::uint16_t controlPort() const { return control_->port(); }
    Hub& hub() { return hub_; }

    // Every service made anew on the same ports (their state as at the start), the faults
    // and the journal cleared. Requests that come meanwhile may be refused.
    void Reset();

    // The settings file: a comment head, one Name=Value line per setting, the probe's port
    // as the comment line "# PingPort=NNNN" and the control interface's as
    // "# ControlPort=NNNN".
    std::string SettingsText() const;
    // Where each service listens and the demo credentials it takes.
    std::string Banner() const;

private:
    void MakeServices();

    Hub hub_;
    mutable std::mutex servicesMutex_;  // a reset comes on the control interface's thread
    std::vector<std::unique_ptr<Service>> services_;
    std::unique_ptr<PingListener> ping_;
    const std::string controlToken_;
    Router controlRoutes_;
    std::unique_ptr<fake::FakeServer> control_;
};

// Why the control interface does not serve a request, or nothing when it does: it takes
// only requests a program on this machine sent to a loopback name, carrying the bearer
// token when there is one, POST and DELETE only with a JSON content type.
std::optional<ScriptedAnswer> RefuseControlRequest(const ReceivedRequest& request, const std::string& token = {});

// "Demo credentials:" and a line per service (also part of the banner).
std::string DemoCredentials();

// Writes the text to a new file of a name of its own beside PATH (mode 0600) and renames it
// to PATH, so that a reader finds either no file or the whole of it, and a link planted
// beside PATH is never followed. False, with a message in `error`, when that fails.
bool WriteSettingsFile(const std::string& path, const std::string& text, std::string& error);

// A settings file's claim: an exclusive lock on "PATH.lock" beside it (the settings file
// itself is replaced by a rename, so it cannot carry the lock), held while the simulator
// runs. The lock file names the holder's process; it is removed when the claim ends.
class SettingsFileLock {
public:
    enum class Outcome { Taken, Held, Failed };
    // Taken: `lock` holds the claim. Held: a live simulator holds it (`error` says which).
    // Failed: the lock file cannot be made (`error` says why).
    static Outcome Take(const std::string& settingsPath, std::unique_ptr<SettingsFileLock>& lock,
                        std::string& error);
    ~SettingsFileLock();
    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

private:
    SettingsFileLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_;
};

}  // namespace vendrel::sim
