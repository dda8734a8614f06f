#pragma once
// Every faked service at once, plus the latency probe's listener: what vendrel-sim runs and
// what the tests start in-process. Everything listens once the constructor returns, and
// stops in the destructor.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/ping_listener.hpp"
#include "sim/service.hpp"

namespace vendrel::sim {

class Simulator {
public:
    // Throws std::runtime_error when a server cannot be set up.
    explicit Simulator(RequestLog log = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The library settings that point at the services, the CA bundle last.
    std::vector<SettingLine> Settings() const;
    std::uint16_t pingPort() const { return ping_.port(); }

    // The settings file: a comment head, one Name=Value line per setting, and the probe's
    // port as the comment line "# PingPort=NNNN".
    std::string SettingsText() const;
    // Where each service listens and the demo credentials it takes.
    std::string Banner() const;

private:
    std::vector<std::unique_ptr<Service>> services_;
    PingListener ping_;
};

// "Demo credentials:" and a line per service (also part of the banner).
std::string DemoCredentials();

// Writes the text to PATH.tmp and renames it to PATH, so that a reader finds either no
// file or the whole of it. False, with a message in `error`, when that fails.
bool WriteSettingsFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace vendrel::sim
