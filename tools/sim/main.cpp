// vendrel-sim: the local fake of every service the library talks to, as a program. It
// starts the servers, writes the settings that point the library at them, and serves until
// it is told to stop.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "sim/simulator.hpp"

namespace {

constexpr char kUsage[] =
    "Usage: vendrel-sim [--settings-file PATH] [--for SECONDS] [--quiet]\n"
    "       vendrel-sim --help\n"
    "\n"
    "A local fake of the streaming services the Vendrel library talks to: the Twitch API and\n"
    "the legacy stream-key page, Hitbox (sign-in, token checks, ingest list, stream key),\n"
    "NicoNico Live (login and publish status), Google sign-in (device flow, code grant,\n"
    "refresh, user information), the YouTube Data API (broadcasts, streams, video metadata,\n"
    "categories) and UStream (OAuth, channels API, XML user API, gateway). It serves on\n"
    "127.0.0.1, HTTPS with a throwaway certificate authority and plain HTTP where the real\n"
    "service uses it, plus a TCP listener for the latency probe. Twitch channel status and\n"
    "game, NicoNico tickets, and YouTube broadcasts, streams and videos are kept while the\n"
    "simulator runs. The settings file also holds the demo application credentials (Hitbox\n"
    "app token and hash, UStream client ID and credential). UStream's XML user API speaks\n"
    "plain HTTP on a port of its own, named in the comment \"# UStreamApiHost for the XML\n"
    "user API ...\"; pass it with --setting UStreamApiHost=... for that road.\n"
    "\n"
    "Options:\n"
    "  --settings-file PATH  once every server listens, write the library settings that\n"
    "                        point at the simulator to PATH: one Name=Value per line for\n"
    "                        SetVendrelSetting, \"#\" lines are comments, the probe's port is\n"
    "                        the comment \"# PingPort=NNNN\". Written whole (through PATH.tmp),\n"
    "                        removed again when the simulator stops.\n"
    "  --for SECONDS         stop by itself after SECONDS (default: until SIGINT or SIGTERM)\n"
    "  --quiet               print nothing but errors (no banner, no request lines)\n"
    "  --help                show this text\n"
    "\n"
    "Without --quiet it prints a banner (services, ports, demo credentials) and one line per\n"
    "request: service, method, path and status, never a query, body or header.\n"
    "\n"
    "Example:\n"
    "  vendrel-sim --settings-file /tmp/sim.settings &\n"
    "  vendrel --settings-file /tmp/sim.settings twitch ingests --client-id demo\n"
    "\n"
    "Exit status: 0 after a clean stop, 1 when the simulator cannot start, 2 for a bad\n"
    "command line.\n"
    "\n";

// A year is more than any run needs, and keeps the wait's arithmetic far from overflow.
constexpr double kLongestRun = 365.0 * 24 * 3600;

struct Options {
    std::string settingsFile;
    double seconds = -1;  // negative: until a signal
    bool quiet = false;
    bool help = false;
};

// Takes "--name VALUE" and "--name=VALUE". False with a message for anything else.
bool ParseArguments(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::string value;
        bool hasValue = false;
        const std::size_t equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
            hasValue = true;
        }
        const auto takeValue = [&]() {
            if (hasValue) return true;
            if (i + 1 >= argc) {
                error = argument + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--quiet" || argument == "-q") {
            options.quiet = true;
        } else if (argument == "--settings-file") {
            if (!takeValue()) return false;
            if (value.empty()) {
                error = "--settings-file needs a path";
                return false;
            }
            options.settingsFile = value;
        } else if (argument == "--for") {
            if (!takeValue()) return false;
            char* end = nullptr;
            errno = 0;
            const double seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(seconds) ||
                seconds < 0 || seconds > kLongestRun) {
                error = "--for takes a number of seconds from 0 to " +
                        std::to_string(static_cast<long>(kLongestRun)) + ", not \"" + value + "\"";
                return false;
            }
            options.seconds = seconds;
        } else {
            error = "unknown argument \"" + argument + "\"";
            return false;
        }
        if (hasValue && argument != "--settings-file" && argument != "--for") {
            error = argument + " takes no value";
            return false;
        }
    }
    return true;
}

timespec After(const timespec& now, double seconds) {
    timespec at = now;
    const double whole = std::floor(seconds);
    at.tv_sec += static_cast<time_t>(whole);
    at.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

// Waits for SIGINT or SIGTERM (blocked in every thread, so they queue for this one), or
// until the deadline when there is one. The signal taken, or 0 when the time ran out.
int WaitForStop(const sigset_t& stopSignals, double seconds) {
    if (seconds < 0) {
        int taken = 0;
        while (sigwait(&stopSignals, &taken) != 0) {
        }
        return taken;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const timespec deadline = After(now, seconds);
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec ||
            (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
            return 0;
        }
        timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
        if (left.tv_nsec < 0) {
            left.tv_sec -= 1;
            left.tv_nsec += 1000000000L;
        }
        const int taken = sigtimedwait(&stopSignals, nullptr, &left);
        if (taken > 0) return taken;
        // EAGAIN (the time ran out) and EINTR both go round to the deadline test.
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "vendrel-sim: %s\nTry 'vendrel-sim --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        std::fputs(vendrel::sim::DemoCredentials().c_str(), stdout);
        return 0;
    }

    // Blocked before any server thread starts, so that every thread inherits the mask and
    // the signals wait for WaitForStop. A client that hangs up mid-answer must not end the
    // program either.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::mutex output;  // the servers' threads report requests while main prints
    vendrel::sim::RequestLog log;
    if (!options.quiet) {
        log = [&output](const std::string& line) {
            std::lock_guard<std::mutex> lock(output);
            std::fprintf(stdout, "%s\n", line.c_str());
            std::fflush(stdout);
        };
    }

    std::unique_ptr<vendrel::sim::Simulator> simulator;
    try {
        simulator = std::make_unique<vendrel::sim::Simulator>(log);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vendrel-sim: cannot start: %s\n", e.what());
        return 1;
    }
    if (!options.settingsFile.empty() &&
        !vendrel::sim::WriteSettingsFile(options.settingsFile, simulator->SettingsText(), error)) {
        std::fprintf(stderr, "vendrel-sim: %s\n", error.c_str());
        return 1;
    }

    if (!options.quiet) {
        std::lock_guard<std::mutex> lock(output);
        std::fputs(simulator->Banner().c_str(), stdout);
        if (!options.settingsFile.empty()) {
            std::printf("Settings written to %s (vendrel --settings-file %s ...).\n",
                        options.settingsFile.c_str(), options.settingsFile.c_str());
        }
        if (options.seconds >= 0) {
            std::printf("Serving for %g seconds (or until Ctrl-C).\n", options.seconds);
        } else {
            std::printf("Serving until Ctrl-C or SIGTERM.\n");
        }
        std::fflush(stdout);
    }

    const int taken = WaitForStop(stopSignals, options.seconds);

    // The settings name ports and a CA that go away with the simulator.
    if (!options.settingsFile.empty()) std::remove(options.settingsFile.c_str());
    simulator.reset();
    if (!options.quiet) {
        std::lock_guard<std::mutex> lock(output);
        if (taken == 0) {
            std::printf("vendrel-sim: time is up, stopped.\n");
        } else {
            std::printf("vendrel-sim: %s, stopped.\n", taken == SIGINT ? "interrupted" : "terminated");
        }
        std::fflush(stdout);
    }
    return 0;
}
