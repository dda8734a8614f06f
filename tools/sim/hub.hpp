#pragma once
// What every site of the simulator shares: the request log, the journal of every exchange,
// the faults a tester has scripted, and the port plan. Sites ask the hub before their
// router answers, and tell it once the answer is out.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_server/fake_server.hpp"
#include "sim/encoder.hpp"
#include "sim/quota.hpp"

namespace vendrel::sim {

using fake::ReceivedRequest;
using fake::ScriptedAnswer;

// Where a one-line report of each request goes ("Twitch API: GET /kraken/channel -> 200").
// The line holds the method, the path without its query and the status: never a query,
// a body or a header, which is where clients put passwords and tokens.
using RequestLog = std::function<void(const std::string& line)>;

// One exchange as the journal keeps it. Bodies and headers are never kept; the path has its
// secret parts masked, and the query the value of every parameter that carries a credential
// (a token, code, password, secret, key, ticket or digest) replaced by "*".
struct JournalEntry {
    std::uint64_t sequence = 0;
    std::string time;     // when the request was read, "2024-05-01T12:00:00.123Z"
    std::string service;  // the site's label, "Twitch API"
    std::string method;
    std::string path;
    int status = 0;       // as scripted; 0 when the connection was closed without an answer
    std::string fault;    // the fault or scenario that shaped the answer, "" for none
    long long latencyMs = -1;  // request read to answer written; -1 while still going
    long long quotaUnits = -1; // YouTube quota units the request cost; -1 for other services
    // The connection that carried it, numbered across every listener: a client that keeps its
    // connections alive shows the same number on each of its requests.
    std::uint64_t connection = 0;
};

enum class FaultKind { Status, Delay, HangUp, Reset, Trickle, Stall, RateLimit };

// Which services the simulator plays: as they answer today (the default), or as they
// answered when the library's recipes were written (Twitch's v5 API, YouTube's default
// broadcast and stream, Google's legacy device-flow paths).
enum class ServiceApi { Current, Original };
const char* ServiceApiName(ServiceApi api);  // "current", "original"

// A scripted fault: for requests to a service (a site label's start, any case: "twitch"
// takes both Twitch sites, "" every site) whose path matches a pattern ("*" matches any run
// of characters), `times` times or, when negative, until cleared.
struct Fault {
    int id = 0;
    std::string service;
    std::string path = "*";
    FaultKind kind = FaultKind::Status;
    int status = 503;            // Status: the answer's status, body and content type
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::chrono::milliseconds pause{0};  // Delay, Trickle (between pieces), Stall
    std::size_t chunk = 1;               // Trickle: bytes per piece
    // RateLimit: 429 as the service answers it when a client asks too often, with the
    // seconds until it takes requests again in the service's own headers.
    std::chrono::seconds retryAfter{60};
    int times = 1;
    std::string origin;  // "fault", or the scenario that set it
    // Scenarios narrow a fault further (the device grant among the token requests).
    std::function<bool(const ReceivedRequest&)> when;
};

const char* FaultKindName(FaultKind kind);
std::optional<FaultKind> FaultKindNamed(const std::string& name);

// "*" matches any run of characters, everything else itself.
bool PatternMatches(const std::string& pattern, const std::string& text);

class Hub {
public:
    Hub(RequestLog log, std::uint16_t portBase, ServiceApi api = ServiceApi::Current)
        : log_(std::move(log)), portBase_(portBase), api_(api) {}
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    ServiceApi api() const { return api_; }
    bool SpeaksCurrent() const { return api_ == ServiceApi::Current; }
    // The YouTube quota spent, kept across resets of the services.
    QuotaLedger& Quota() { return quota_; }
    // The encoders said to be sending, by stream key.
    EncoderBoard& Encoders() { return encoders_; }

    // The port a listener of that name takes: the one it had before (a reset brings the
    // same ports back), else with a port base the next one of the plan, else 0 (ephemeral).
    std::uint16_t PortFor(const std::string& name);
    void Remember(const std::string& name, std::uint16_t port);
    // A listening socket kept for the hub's life: a listener made anew for the same name (a
    // reset) takes over a second descriptor of it, so that its port is never free for another
    // program's connection to take meanwhile, and clients that come meanwhile wait in its
    // queue. KeptListener gives a descriptor the caller owns, or -1 when none is kept;
    // KeepListener takes the descriptor (the first one kept for a name stays).
    int KeptListener(const std::string& name) const;
    void KeepListener(const std::string& name, int fd);
    // The routes a site serves, so that a fault can be checked against them.
    void Describe(const std::string& label, std::vector<std::string> paths);

    // Why a fault would never take a request: no site's label starts with its service, or
    // no route of those sites matches its path (with the closest name). "" when it would.
    std::string Unreachable(const Fault& fault) const;

    // The answer a site gives: a fault's, or the router's (`real`) shaped by a fault.
    // Also starts the journal entry, which Finish completes on the same thread.
    ScriptedAnswer Answer(const std::string& service, const ReceivedRequest& request,
                          const std::string& maskedPath, const std::function<ScriptedAnswer()>& real);
    void Finish(const ScriptedAnswer& answer, std::chrono::milliseconds elapsed);

    int AddFault(Fault fault);  // its id
    // A scenario's faults in place of those of any scenario in force for the same routes (and
    // of an earlier setting of the same one): their ids, and how many faults went.
    std::vector<int> SetScenario(const std::string& name, std::vector<Fault> faults, std::size_t& replaced);
    std::vector<Fault> Faults() const;
    bool ClearFault(int id);
    void ClearFaults();

    // The labels of the sites, in the order they were made.
    std::vector<std::string> Labels() const;
    // The entries, oldest first. Waits a moment for exchanges still being written.
    std::vector<JournalEntry> Journal() const;
    void ClearJournal();

private:
    std::optional<Fault> Take(const std::string& service, const ReceivedRequest& request,
                              const std::string& path);

    const RequestLog log_;
    const std::uint16_t portBase_;
    const ServiceApi api_;
    mutable std::mutex mutex_;
    std::map<std::string, std::uint16_t> ports_;
    std::map<std::string, int> listeners_;
    std::map<std::string, std::vector<std::string>> routes_;  // by site label
    std::vector<std::string> labels_;
    std::uint16_t nextPort_ = 0;  // offset into the plan
    std::vector<Fault> faults_;
    int nextFaultId_ = 1;
    std::deque<JournalEntry> journal_;
    std::uint64_t nextSequence_ = 1;
    QuotaLedger quota_;
    EncoderBoard encoders_;
};

}  // namespace vendrel::sim
