// vendrel-sim: the local fake of every service the library talks to, as a program. It
// starts the servers, writes the settings that point the library at them, and serves until
// it is told to stop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/control.hpp"
#include "sim/json.hpp"
#include "sim/simulator.hpp"
#include "sim/suggest.hpp"
#include "vendrel_version.h"

namespace {

constexpr char kUsage[] =
    "Usage: vendrel-sim [--settings-file PATH] [--ready-file PATH] [--port-base N]\n"
    "                   [--service-api current|original] [--youtube-quota UNITS]\n"
    "                   [--control-token-file FILE] [--for SECONDS] [--quiet]\n"
    "       vendrel-sim ctl (--port N | --settings-file PATH) [--control-token-file FILE]\n"
    "                   COMMAND [ARGUMENTS]\n"
    "       vendrel-sim --help | --version\n"
    "\n"
    "A local fake of the streaming services the Vendrel library talks to: Twitch (today's API,\n"
    "the v5 API, the ingest list, the device sign-in and token check, the legacy stream-key\n"
    "page), Hitbox (sign-in, token checks, ingest list, stream key), NicoNico Live (login and\n"
    "publish status), Google sign-in (device flow, code grant, refresh, token information and\n"
    "revocation, user information), the YouTube Data API (broadcasts, streams, video\n"
    "metadata, categories, a quota ledger) and UStream (OAuth, channels API, XML user API,\n"
    "gateway). It serves on 127.0.0.1, HTTPS with a throwaway\n"
    "certificate authority and plain HTTP where the real service uses it, plus a TCP listener\n"
    "for the latency probe. Twitch channel title and game, NicoNico tickets, and YouTube\n"
    "broadcasts, streams and videos are kept while the simulator runs. The settings file sets\n"
    "every host of both kinds of service (ServiceApi below) and also holds the demo\n"
    "application credentials (Hitbox app token and hash, UStream client ID and credential).\n"
    "\n"
    "Options:\n"
    "  --settings-file PATH  once every server listens, write the library settings that\n"
    "                        point at the simulator to PATH: one Name=Value per line for\n"
    "                        SetVendrelSetting, \"#\" lines are comments, the probe's port is\n"
    "                        the comment \"# PingPort=NNNN\", the control interface's\n"
    "                        \"# ControlPort=NNNN\". Written whole (a file of its own beside\n"
    "                        PATH, mode 0600, renamed into place), removed again when the\n"
    "                        simulator stops. PATH.lock beside it claims PATH: a second\n"
    "                        simulator given the same PATH refuses to start (exit 2)\n"
    "  --ready-file PATH     once everything listens and the settings are written, write\n"
    "                        the ready line to PATH (whole, as the settings); removed again\n"
    "                        when the simulator stops\n"
    "  --service-api MODE    current (the default): the services as they answer today; Twitch's\n"
    "                        v5 API answers 410 Gone, YouTube has no default broadcast or\n"
    "                        stream, Google's device flow is at its documented endpoints.\n"
    "                        original: as the library's original recipes expect them. The\n"
    "                        settings file's ServiceApi line names the mode\n"
    "  --port-base N         fixed ports: the control interface on N, the latency probe on\n"
    "                        N+1, the services from N+2 in the banner's order (default:\n"
    "                        ports the system picks)\n"
    "  --youtube-quota UNITS the YouTube Data API's daily budget (default 10000, as a new\n"
    "                        project gets): every YouTube request costs its method's units\n"
    "                        (a list 1, an insert, update, bind, transition or delete 50, a\n"
    "                        refused request 1), and once the budget cannot cover one it is\n"
    "                        answered 403 quotaExceeded. The budget runs from the start or\n"
    "                        the last `ctl quota reset` (the service refills at midnight\n"
    "                        Pacific time)\n"
    "  --control-token-file FILE\n"
    "                        the control interface requires the token in FILE (its first\n"
    "                        line) as \"Authorization: Bearer TOKEN\" and answers 401 without\n"
    "                        it; give ctl the same option. Without it, any user of this\n"
    "                        machine may use the control interface (see below)\n"
    "  --for SECONDS         stop by itself after SECONDS (default: until SIGINT or SIGTERM)\n"
    "  --quiet               print nothing but errors (no banner, request or ready lines)\n"
    "  --help, --version     show this text, or the version\n"
    "\n"
    "Without --quiet it prints a banner (services, ports, demo credentials), then the line\n"
    "\"ready control=http://127.0.0.1:NNNN\" once every listener is up and the settings are\n"
    "written, and one line per request: service, method, path and status, never a query,\n"
    "body or header.\n"
    "\n"
    "Control interface (JSON over HTTP on 127.0.0.1, also through `vendrel-sim ctl`):\n"
    "  GET /journal, POST /reset, GET|POST|DELETE /faults, DELETE /faults/ID,\n"
    "  POST /scenario, GET /scenarios, POST /verify, GET /quota, POST /quota/reset,\n"
    "  POST /encoder/start|stop,\n"
    "  GET / (the routes and scenarios).\n"
    "ctl commands:\n"
    "  journal                      every request: time, service, method, path (secret\n"
    "                               parts and credential values masked),\n"
    "                               status, latency, fault, YouTube quota units (bodies\n"
    "                               are never kept)\n"
    "  reset                        services, faults, journal and quota figures back to\n"
    "                               the start\n"
    "  quota [--json]               the YouTube quota spent since the start or the last\n"
    "                               reset: requests and units per method, the total, the\n"
    "                               budget and what is left. --json prints it as\n"
    "                               {\"budget\": N, \"total\": N, \"remaining\": N,\n"
    "                               \"requests\": N, \"methods\": {\"liveBroadcasts.list\": UNITS,\n"
    "                               ...}, \"calls\": {\"liveBroadcasts.list\": REQUESTS, ...}}\n"
    "  quota reset                  the quota figures back to zero (the budget stays)\n"
    "  encoder start|stop STREAM-KEY [--health good|ok|bad]\n"
    "                               an encoder starts or stops sending to the YouTube\n"
    "                               stream of that key: it shows active (with that health,\n"
    "                               \"good\" unless told) or inactive. A broadcast goes to\n"
    "                               testing or live only while its stream is active; one\n"
    "                               with auto-start goes live by itself once it is, one\n"
    "                               with auto-stop completes once it stops\n"
    "  faults                       the faults in force\n"
    "  fault JSON                   add a fault: {\"service\": \"twitch\", \"path\": \"/kraken/*\",\n"
    "                               \"kind\": \"status|delay|hangup|reset|trickle|stall|ratelimit\",\n"
    "                               \"status\": 503, \"body\": \"...\", \"ms\": 200, \"chunk\": 1,\n"
    "                               \"seconds\": 60, \"times\": 1 or \"always\"}; ratelimit answers\n"
    "                               429 as the service does (Twitch: Ratelimit-Limit,\n"
    "                               -Remaining, -Reset; the others: Retry-After), for\n"
    "                               \"seconds\"\n"
    "  clear [ID]                   clear every fault (and scenario), or one\n"
    "  verify METHOD PATH [--count N]\n"
    "                               exit 0 when the journal holds a request (exactly N\n"
    "                               with --count) of that method (\"*\" for any) whose path\n"
    "                               matches PATH (\"*\" matches any run; a PATH with \"?\" is\n"
    "                               matched with the query, else without), 1 otherwise\n"
    "  scenarios                    the scenarios in force, with their faults\n"
    "  scenario NAME [POLLS]        set a scenario, in place of any in force on the same\n"
    "                               routes:\n";

constexpr char kUsageEnd[] =
    "\n"
    "Example (a folder of your own, so that no other user can plant the files first):\n"
    "  dir=$(mktemp -d)\n"
    "  vendrel-sim --settings-file \"$dir/sim.settings\" --ready-file \"$dir/sim.ready\" &\n"
    "  while [ ! -e \"$dir/sim.ready\" ]; do sleep 0.1; done\n"
    "  vendrel --settings-file \"$dir/sim.settings\" twitch ingests --client-id demo\n"
    "  vendrel-sim ctl --settings-file \"$dir/sim.settings\" journal\n"
    "\n"
    "Exit status: 0 after a clean stop, 1 when the simulator cannot start, 2 for a bad\n"
    "command line, a settings, ready or lock file in a folder that others can write without\n"
    "the sticky bit, an unreadable or empty control token file, or a settings file that a\n"
    "running simulator holds. ctl: 0 when the\n"
    "control interface took the command (verify: and the journal holds the requests), 1\n"
    "when it refused it or could not be reached (verify: or the journal does not hold\n"
    "them), 2 for a bad command line.\n"
    "\n"
    "Who may use the control interface: every user of this machine, unless\n"
    "--control-token-file is given. It listens on 127.0.0.1, which any local user can\n"
    "reach: without a token anyone on the machine can read the journal (paths and statuses,\n"
    "credentials masked) and inject faults or reset the services. It answers only requests\n"
    "to a loopback name (Host: localhost, 127.0.0.1 or [::1]) without an Origin header, takes\n"
    "POST and DELETE only with Content-Type: application/json.\n"
    "\n"
    "Every listener (the services' and the control interface) keeps connections alive\n"
    "between requests, as the services do; answers only for a loopback Host (the services\n"
    "421, the control interface 403);\n"
    "serves at most 256 connections at once (the one waiting longest for a request is closed\n"
    "to make room, and when none waits a new connection is closed at once); gives a\n"
    "request's head 10 seconds from its first byte (408 after); and reads at most 64 KiB of\n"
    "a head and 1 MiB of a body.\n"
    "\n";

// A year is more than any run needs, and keeps the wait's arithmetic far from overflow.
constexpr double kLongestRun = 365.0 * 24 * 3600;

struct Options {
    std::string settingsFile;
    std::string readyFile;
    std::string controlTokenFile;
    long portBase = 0;
    double seconds = -1;  // negative: until a signal
    long long youtubeQuota = vendrel::sim::QuotaLedger::kDefaultBudget;
    bool quiet = false;
    vendrel::sim::ServiceApi api = vendrel::sim::ServiceApi::Current;
    bool help = false;
    bool version = false;
};

// The plan takes the base and the ports above it for the control interface, the probe and
// every site; it must stay below 65536.
// The simulator's ports run from the base to at most this many past it.
constexpr long kPortsAfterBase = 40;
constexpr long kHighestPortBase = 65535 - kPortsAfterBase;

// A billion units is far above any project's grant.
constexpr long long kMostQuota = 1000000000LL;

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
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--settings-file" || argument == "--ready-file" || argument == "--control-token-file") {
            if (!takeValue()) return false;
            if (value.empty()) {
                error = argument + " needs a path";
                return false;
            }
            (argument == "--settings-file"  ? options.settingsFile
             : argument == "--ready-file" ? options.readyFile
                                          : options.controlTokenFile) = value;
        } else if (argument == "--service-api") {
            if (!takeValue()) return false;
            if (value == "current" || value == "original") {
                options.api = value == "current" ? vendrel::sim::ServiceApi::Current : vendrel::sim::ServiceApi::Original;
            } else {
                error = "--service-api takes current or original, not \"" + value + "\"";
                return false;
            }
        } else if (argument == "--port-base") {
            if (!takeValue()) return false;
            char* end = nullptr;
            errno = 0;
            const long base = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || base < 1024 || base > kHighestPortBase) {
                error = "--port-base takes a port from 1024 to " + std::to_string(kHighestPortBase) +
                        ", not \"" + value + "\"";
                return false;
            }
            // Ports the system hands to outgoing connections may be taken, or held in
            // TIME-WAIT, at any moment: a base among them fails now and then.
            long low = 0, high = 0;
            if (std::FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
                if (std::fscanf(range, "%ld %ld", &low, &high) != 2) low = high = 0;
                std::fclose(range);
            }
            if (high > 0 && base <= high && base + kPortsAfterBase >= low) {
                error = "--port-base " + value + " lies in the system's ephemeral port range " +
                        std::to_string(low) + "-" + std::to_string(high) +
                        " (ports of outgoing connections, taken or in TIME-WAIT at any moment); "
                        "choose a base below " + std::to_string(low - kPortsAfterBase) + " or above " +
                        std::to_string(high);
                return false;
            }
            options.portBase = base;
        } else if (argument == "--youtube-quota") {
            if (!takeValue()) return false;
            char* end = nullptr;
            errno = 0;
            const long long units = std::strtoll(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || units < 0 || units > kMostQuota) {
                error = "--youtube-quota takes a number of units from 0 to " + std::to_string(kMostQuota) +
                        ", not \"" + value + "\"";
                return false;
            }
            options.youtubeQuota = units;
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
            error = "unknown argument \"" + argument + "\"" +
                    vendrel::sim::DidYouMean(argument, {"--settings-file", "--ready-file", "--port-base", "--service-api",
                                                        "--youtube-quota", "--control-token-file", "--for", "--quiet",
                                                        "--help", "--version"});
            return false;
        }
        if (hasValue && argument != "--settings-file" && argument != "--for" && argument != "--ready-file" &&
            argument != "--port-base" && argument != "--service-api" && argument != "--youtube-quota" &&
            argument != "--control-token-file") {
            error = argument + " takes no value";
            return false;
        }
    }
    return true;
}

// The control token: the first line of the file, without its line end. False with a message
// when the file cannot be read or holds no token.
bool ReadControlToken(const std::string& path, std::string& token, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the control token file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::getline(in, token);
    while (!token.empty() && (token.back() == '\r' || token.back() == ' ' || token.back() == '\t')) token.pop_back();
    if (token.empty()) {
        error = "the control token file " + path + " holds no token on its first line";
        return false;
    }
    if (token.find_first_of("\r\n") != std::string::npos || token.size() > 1024) {
        error = "the control token in " + path + " is longer than 1024 characters";
        return false;
    }
    return true;
}

// A file the simulator writes (settings, ready line, lock) in a folder that others can write
// without the sticky bit could be replaced or planted by them between our steps: another
// user would then read the tokens the library is given, or point it at their own servers.
// Refused as ssh refuses such files: "" when the folder is fine, else why not.
std::string UnsafeFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return {};  // writing there fails later, with its reason
    if ((info.st_mode & S_IWOTH) && !(info.st_mode & S_ISVTX)) {
        return path + ": its folder " + folder +
               " is writable by other users and has no sticky bit, so they could replace the file;"
               " use a folder of your own (mktemp -d)";
    }
    return {};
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


// ------------------------------------------------------------------ ctl

// The control port from "--port N" or the settings file's "# ControlPort=NNNN" line.
bool ControlPortFrom(const std::string& option, const std::string& value, long& port, std::string& error) {
    std::string text = value;
    if (option == "--settings-file") {
        std::ifstream in(value);
        if (!in) {
            error = "cannot read " + value;
            return false;
        }
        text.clear();
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("# ControlPort=", 0) == 0) text = line.substr(14);
        }
        if (text.empty()) {
            error = value + " names no control port (\"# ControlPort=\")";
            return false;
        }
    }
    char* end = nullptr;
    port = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || port < 1 || port > 65535) {
        error = "not a port: \"" + text + "\"";
        return false;
    }
    return true;
}

// One request to the control interface on 127.0.0.1. The status, or 0 when it could not be
// reached; the answer's body in `body`.
int ControlRequest(long port, const std::string& method, const std::string& path, const std::string& payload,
                   const std::string& token, std::string& body) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return 0;
    }
    const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                (token.empty() ? "" : "\r\nAuthorization: Bearer " + token) +
                                "\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(payload.size()) + "\r\nConnection: close\r\n\r\n" + payload;
    bool sent = true;
    for (std::size_t at = 0; sent && at < request.size();) {
        const ssize_t n = ::send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
        sent = n > 0;
        if (sent) at += static_cast<std::size_t>(n);
    }
    std::string answer;
    char chunk[4096];
    for (ssize_t n; sent && (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    const std::size_t headEnd = answer.find("\r\n\r\n");
    if (answer.compare(0, 9, "HTTP/1.1 ") != 0 || headEnd == std::string::npos) return 0;
    body = answer.substr(headEnd + 4);
    return std::atoi(answer.c_str() + 9);
}

constexpr const char* kCommands[] = {"journal",  "reset",     "faults", "fault", "clear",
                                     "scenario", "scenarios", "verify", "quota", "encoder"};

// The journal's answer to "verify": a line on standard output when it holds the requests
// asked for (0), else on standard error with the closest request it holds (1).
int ReportVerification(const std::string& body) {
    const std::optional<vendrel::sim::Json> answer = vendrel::sim::ParseJson(body);
    if (!answer || !answer->is_object() || !answer->contains("verified")) {
        std::fprintf(stderr, "vendrel-sim ctl: the control interface's answer is not a verification: %s\n", body.c_str());
        return 1;
    }
    const vendrel::sim::Json& a = *answer;
    const std::string request = a.value("method", "") + " " + a.value("path", "");
    const std::string expected = a["expected"].is_string() ? a["expected"].get<std::string>() : a["expected"].dump();
    const long long matched = a.value("matched", 0LL);
    if (a.value("verified", false)) {
        std::printf("verified: the journal holds %lld request(s) %s\n", matched, request.c_str());
        return 0;
    }
    std::fprintf(stderr, "vendrel-sim ctl: not verified: %s request(s) %s expected, the journal holds %lld%s\n",
                 expected.c_str(), request.c_str(), matched,
                 a.contains("closest") ? ("; the closest it holds: " + a["closest"].get<std::string>()).c_str() : "");
    return 1;
}

// vendrel-sim ctl (--port N | --settings-file PATH) COMMAND [ARGUMENTS]
int RunControl(int argc, char** argv) {
    const auto usage = [](const std::string& why) {
        std::fprintf(stderr, "vendrel-sim ctl: %s\nTry 'vendrel-sim --help'.\n", why.c_str());
        return 2;
    };
    if (argc < 4) return usage("needs --port N or --settings-file PATH, and a command");
    long port = 0;
    std::string error;
    std::string option = argv[2], value = argv[3];
    if (option != "--port" && option != "--settings-file") {
        return usage("needs --port N or --settings-file PATH first, not \"" + option + "\"" +
                     vendrel::sim::DidYouMean(option, {"--port", "--settings-file"}));
    }
    if (!ControlPortFrom(option, value, port, error)) {
        std::fprintf(stderr, "vendrel-sim ctl: %s\n", error.c_str());
        return option == "--port" ? 2 : 1;
    }
    // The token, when the simulator requires one; the arguments then go on as without it.
    std::string token;
    std::vector<char*> rest(argv, argv + argc);
    if (argc >= 5 && std::strcmp(argv[4], "--control-token-file") == 0) {
        if (argc < 6) return usage("--control-token-file needs a path");
        if (!ReadControlToken(argv[5], token, error)) {
            std::fprintf(stderr, "vendrel-sim ctl: %s\n", error.c_str());
            return 2;
        }
        rest.erase(rest.begin() + 4, rest.begin() + 6);
        argc -= 2;
        argv = rest.data();
    }
    if (argc < 5) return usage("needs a command");
    const std::string command = argv[4];
    const int extra = argc - 5;
    std::string method, path, payload;
    bool table = false;  // the quota report as a table rather than its JSON
    if (command == "journal" && extra == 0) {
        method = "GET", path = "/journal";
    } else if (command == "reset" && extra == 0) {
        method = "POST", path = "/reset";
    } else if (command == "quota" && extra == 0) {
        method = "GET", path = "/quota", table = true;
    } else if (command == "quota" && extra == 1 && std::string(argv[5]) == "--json") {
        method = "GET", path = "/quota";
    } else if (command == "quota" && extra == 1 && std::string(argv[5]) == "reset") {
        method = "POST", path = "/quota/reset", table = true;
    } else if (command == "encoder" && (extra == 2 || extra == 4) &&
               (std::string(argv[5]) == "start" || std::string(argv[5]) == "stop")) {
        const std::string action = argv[5];
        vendrel::sim::Json feed = {{"streamKey", argv[6]}};
        if (extra == 4) {
            if (action != "start" || std::string(argv[7]) != "--health") {
                return usage("encoder start takes --health good|ok|bad after the key");
            }
            feed["health"] = argv[8];
        }
        method = "POST", path = "/encoder/" + action, payload = vendrel::sim::Compact(feed);
    } else if (command == "faults" && extra == 0) {
        method = "GET", path = "/faults";
    } else if (command == "scenarios" && extra == 0) {
        method = "GET", path = "/scenarios";
    } else if (command == "fault" && extra == 1) {
        method = "POST", path = "/faults", payload = argv[5];
    } else if (command == "clear" && extra <= 1) {
        method = "DELETE", path = extra == 0 ? std::string("/faults") : std::string("/faults/") + argv[5];
        if (extra == 1 && std::string(argv[5]).find_first_not_of("0123456789") != std::string::npos) {
            return usage("clear takes a fault's number");
        }
    } else if (command == "scenario" && (extra == 1 || extra == 2)) {
        const std::string name = argv[5];
        if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != std::string::npos) {
            return usage("no such scenario: \"" + name + "\"");
        }
        vendrel::sim::Json scenario = {{"name", name}};
        if (extra == 2) {
            const std::string polls = argv[6];
            if (polls.empty() || polls.size() > 4 || polls.find_first_not_of("0123456789") != std::string::npos) {
                return usage("POLLS is a count");
            }
            scenario["polls"] = std::stoi(polls);
        }
        method = "POST", path = "/scenario", payload = vendrel::sim::Compact(scenario);
    } else if (command == "verify" && (extra == 2 || extra == 4)) {
        vendrel::sim::Json question = {{"method", argv[5]}, {"path", argv[6]}};
        if (extra == 4) {
            const std::string flag = argv[7], count = argv[8];
            if (flag != "--count") {
                return usage("verify takes --count N after the path, not \"" + flag + "\"" +
                             vendrel::sim::DidYouMean(flag, {"--count"}));
            }
            if (count.empty() || count.size() > 6 || count.find_first_not_of("0123456789") != std::string::npos) {
                return usage("--count takes a count, not \"" + count + "\"");
            }
            question["count"] = std::stoi(count);
        }
        method = "POST", path = "/verify", payload = vendrel::sim::Compact(question);
    } else if (std::find(std::begin(kCommands), std::end(kCommands), command) != std::end(kCommands)) {
        return usage("wrong arguments for \"" + command + "\" (see 'vendrel-sim --help')");
    } else {
        return usage("unknown command \"" + command + "\"" +
                     vendrel::sim::DidYouMean(command, std::vector<std::string>(std::begin(kCommands), std::end(kCommands))));
    }
    std::string body;
    const int status = ControlRequest(port, method, path, payload, token, body);
    if (status == 0) {
        std::fprintf(stderr, "vendrel-sim ctl: no control interface answers on 127.0.0.1:%ld\n", port);
        return 1;
    }
    if (path == "/verify" && status == 200) return ReportVerification(body);
    if (table && status == 200) {
        const std::optional<vendrel::sim::Json> report = vendrel::sim::ParseJson(body);
        if (report && report->is_object() && report->contains("methods")) {
            std::fputs(vendrel::sim::QuotaTable(*report).c_str(), stdout);
            return 0;
        }
    }
    if (status / 100 == 2) {
        std::fputs(body.c_str(), stdout);
        return 0;
    }
    // A refusal's reason as a line of its own.
    const std::optional<vendrel::sim::Json> refusal = vendrel::sim::ParseJson(body);
    if (refusal && refusal->is_object() && refusal->contains("error") && (*refusal)["error"].is_string()) {
        std::fprintf(stderr, "vendrel-sim ctl: %s (HTTP %d)\n", (*refusal)["error"].get<std::string>().c_str(), status);
    } else {
        std::fputs(body.c_str(), stderr);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "ctl") == 0) return RunControl(argc, argv);
    Options options;
    std::string error;
    if (!ParseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "vendrel-sim: %s\nTry 'vendrel-sim --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        for (const vendrel::sim::ScenarioInfo& scenario : vendrel::sim::Scenarios()) {
            std::printf("    %-26s %s\n", scenario.name, scenario.description);
        }
        std::fputs(kUsageEnd, stdout);
        std::fputs(vendrel::sim::DemoCredentials().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("vendrel-sim %s\n", VENDREL_VERSION_STRING);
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

    for (const std::string& path : {options.settingsFile, options.readyFile}) {
        if (path.empty()) continue;
        const std::string unsafe = UnsafeFolder(path);  // the lock file lies beside the settings
        if (!unsafe.empty()) {
            std::fprintf(stderr, "vendrel-sim: %s\n", unsafe.c_str());
            return 2;
        }
    }
    std::string controlToken;
    if (!options.controlTokenFile.empty() && !ReadControlToken(options.controlTokenFile, controlToken, error)) {
        std::fprintf(stderr, "vendrel-sim: %s\n", error.c_str());
        return 2;
    }
    // Each listener serves up to 256 connections at once, and there are about twenty: more
    // than the usual 1,024 descriptors. Up to the hard limit, so that a crowd of clients on
    // one listener cannot starve the others of descriptors.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur < 8192) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? 8192 : std::min<rlim_t>(files.rlim_max, 8192);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // A settings file is one simulator's: a second one would overwrite it, and delete it
    // from under the first on exit.
    std::unique_ptr<vendrel::sim::SettingsFileLock> claim;
    if (!options.settingsFile.empty()) {
        const auto outcome = vendrel::sim::SettingsFileLock::Take(options.settingsFile, claim, error);
        if (outcome != vendrel::sim::SettingsFileLock::Outcome::Taken) {
            std::fprintf(stderr, "vendrel-sim: %s\n", error.c_str());
            return outcome == vendrel::sim::SettingsFileLock::Outcome::Held ? 2 : 1;
        }
    }

    std::unique_ptr<vendrel::sim::Simulator> simulator;
    try {
        simulator = std::make_unique<vendrel::sim::Simulator>(log, static_cast<std::uint16_t>(options.portBase),
                                                              options.api, controlToken);
        simulator->hub().Quota().SetBudget(options.youtubeQuota);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vendrel-sim: cannot start: %s\n", e.what());
        return 1;
    }
    // Every listener is up: the settings, then the ready file, each appearing whole.
    const std::string readyLine = "ready control=http://127.0.0.1:" + std::to_string(simulator->controlPort()) +
                                  (options.settingsFile.empty() ? "" : " settings=" + options.settingsFile);
    if ((!options.settingsFile.empty() &&
         !vendrel::sim::WriteSettingsFile(options.settingsFile, simulator->SettingsText(), error)) ||
        (!options.readyFile.empty() && !vendrel::sim::WriteSettingsFile(options.readyFile, readyLine + "\n", error))) {
        std::fprintf(stderr, "vendrel-sim: %s\n", error.c_str());
        if (!options.settingsFile.empty()) std::remove(options.settingsFile.c_str());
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
        std::printf("%s\n", readyLine.c_str());
        std::fflush(stdout);
    }

    const int taken = WaitForStop(stopSignals, options.seconds);

    // The settings name ports and a CA that go away with the simulator.
    if (!options.readyFile.empty()) std::remove(options.readyFile.c_str());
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
