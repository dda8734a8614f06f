#include "sim/hub.hpp"

#include "sim/http.hpp"
#include "sim/service.hpp"
#include "sim/suggest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <thread>

namespace vendrel::sim {
namespace {

constexpr std::size_t kJournalKept = 10000;  // a long run drops its oldest entries

// The fake server calls the handler and then the observer on the connection's own thread,
// so the entry a handler started is the one its observer completes.
thread_local std::uint64_t tOpenEntry = 0;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string NowText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long long millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[48];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char full[64];
    std::snprintf(full, sizeof full, "%s.%03lldZ", text, millis);
    return full;
}

// Parameters that carry credentials, by what their names hold: tokens, codes, passwords,
// secrets, keys, tickets and digests, as the library masks them in its own reports. The
// library's plain parameters whose names hold such a word (a page token, a region code)
// stay plain, as there.
bool IsSecretParameter(const std::string& name) {
    const std::string lower = Lower(name);
    if (lower == "pagetoken" || lower == "regioncode") return false;
    for (const char* word : {"token", "code", "pass", "secret", "key", "ticket", "hash", "credential", "sig"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

// The query as sent, with the value of every secret parameter replaced by "*". A name is
// judged as it decodes, so that "pass%77ord" is a password too.
std::string MaskedQuery(const std::string& target) {
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return {};
    std::string out;
    std::size_t at = question + 1;
    while (at <= target.size()) {
        const std::size_t end = std::min(target.find('&', at), target.size());
        const std::string pair = target.substr(at, end - at);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            const std::string name = pair.substr(0, equals);
            std::string shown = Printable(name);
            if (equals != std::string::npos) {
                shown += IsSecretParameter(PercentDecoded(name, true)) ? "=*" : "=" + Printable(pair.substr(equals + 1));
            }
            out += (out.empty() ? "?" : "&") + shown;
        }
        at = end + 1;
    }
    return out;
}

// "Too many requests" as each service says it:
// - Twitch: {"error", "status", "message"} with Ratelimit-Limit, Ratelimit-Remaining (0) and
//   Ratelimit-Reset (when the bucket is full again, in seconds since 1970)
//   (https://dev.twitch.tv/docs/api/guide/#twitch-rate-limits);
// - YouTube: Google's error body, reason "rateLimitExceeded", and Retry-After in seconds
//   (https://developers.google.com/youtube/v3/docs/errors, RFC 9110 section 10.2.3);
// - Google's sign-in hosts: an OAuth error body and Retry-After (their pages name no body
//   for it; the error text is ours);
// - every other service: Retry-After and a line of text.
ScriptedAnswer RateLimited(const std::string& label, std::chrono::seconds wait) {
    const std::string lower = Lower(label);
    const std::string seconds = std::to_string(wait.count());
    ScriptedAnswer answer;
    if (lower.rfind("twitch", 0) == 0) {
        answer = JsonAnswer(429, Compact({{"error", "Too Many Requests"},
                                          {"status", 429},
                                          {"message", "Too many requests; wait for the rate limit to reset"}}));
        answer.headers.push_back("Ratelimit-Limit: 800");
        answer.headers.push_back("Ratelimit-Remaining: 0");
        answer.headers.push_back("Ratelimit-Reset: " + std::to_string(UnixTime() + wait.count()));
        return answer;
    }
    if (lower.rfind("google apis", 0) == 0) {
        answer = JsonAnswer(429, Indented(GoogleApiErrorBody(429, "usageLimits", "rateLimitExceeded",
                                                             "The request cannot be completed because you have "
                                                             "exceeded the rate limit; retry later.")));
    } else if (lower.rfind("google", 0) == 0) {
        answer = JsonAnswer(429, Indented(GoogleOAuthError("rate_limit_exceeded", "Too many requests")));
    } else {
        answer = TextAnswer(429, "Too Many Requests");
    }
    answer.headers.push_back("Retry-After: " + seconds);
    return answer;
}

// Two faults' routes meet when one service names the other's site and either path pattern
// takes the other.
bool SameRoute(const Fault& a, const Fault& b) {
    const std::string one = Lower(a.service), other = Lower(b.service);
    const bool service = one.compare(0, other.size(), other) == 0 || other.compare(0, one.size(), one) == 0;
    return service && (PatternMatches(a.path, b.path) || PatternMatches(b.path, a.path));
}

}  // namespace

const char* ServiceApiName(ServiceApi api) { return api == ServiceApi::Current ? "current" : "original"; }

const char* FaultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::Status: return "status";
        case FaultKind::Delay: return "delay";
        case FaultKind::HangUp: return "hangup";
        case FaultKind::Reset: return "reset";
        case FaultKind::Trickle: return "trickle";
        case FaultKind::Stall: return "stall";
        case FaultKind::RateLimit: return "ratelimit";
    }
    return "status";
}

std::optional<FaultKind> FaultKindNamed(const std::string& name) {
    for (FaultKind kind : {FaultKind::Status, FaultKind::Delay, FaultKind::HangUp, FaultKind::Reset,
                           FaultKind::Trickle, FaultKind::Stall, FaultKind::RateLimit}) {
        if (name == FaultKindName(kind)) return kind;
    }
    return std::nullopt;
}

bool PatternMatches(const std::string& pattern, const std::string& text) {
    // Greedy matching with one point to come back to: enough for "*" alone.
    std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::uint16_t Hub::PortFor(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto known = ports_.find(name);
    if (known != ports_.end()) return known->second;
    if (portBase_ == 0) return 0;
    return static_cast<std::uint16_t>(portBase_ + nextPort_++);
}

Hub::~Hub() {
    for (const auto& [name, fd] : listeners_) ::close(fd);
}

int Hub::KeptListener(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto kept = listeners_.find(name);
    return kept == listeners_.end() ? -1 : ::fcntl(kept->second, F_DUPFD_CLOEXEC, 0);
}

void Hub::KeepListener(const std::string& name, int fd) {
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!listeners_.emplace(name, fd).second) ::close(fd);
}

void Hub::Remember(const std::string& name, std::uint16_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    ports_[name] = port;
}

void Hub::Describe(const std::string& label, std::vector<std::string> paths) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!routes_.count(label)) labels_.push_back(label);
    routes_[label] = std::move(paths);
}

std::vector<std::string> Hub::Labels() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return labels_;
}

std::string Hub::Unreachable(const Fault& fault) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string service = Lower(fault.service);
    std::vector<std::string> names, paths;
    bool known = false, reached = fault.path == "*" || fault.path.empty();
    const std::string literal = fault.path.substr(0, fault.path.find('*'));
    for (const auto& [label, routes] : routes_) {
        const std::string lower = Lower(label);
        names.push_back(lower);
        names.push_back(lower.substr(0, lower.find(' ')));
        if (lower.compare(0, service.size(), service) != 0) continue;
        known = true;
        for (const std::string& route : routes) {
            const bool prefix = route.back() == '/';
            reached = reached || (prefix ? literal.compare(0, route.size(), route) == 0 ||
                                               PatternMatches(fault.path, route + "x")
                                         : PatternMatches(fault.path, route));
            paths.push_back(prefix ? route + "*" : route);
        }
    }
    if (!known) {
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return "no service \"" + fault.service + "\"" + DidYouMean(service, names) + " (GET / lists them)";
    }
    if (!reached) {
        return "no route of \"" + fault.service + "\" matches the path \"" + fault.path + "\"" +
               DidYouMean(fault.path, paths);
    }
    return {};
}

std::optional<Fault> Hub::Take(const std::string& service, const ReceivedRequest& request,
                               const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string label = Lower(service);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (label.compare(0, it->service.size(), Lower(it->service)) != 0) continue;
        if (!PatternMatches(it->path, path)) continue;
        if (it->when && !it->when(request)) continue;
        Fault taken = *it;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return taken;
    }
    return std::nullopt;
}

ScriptedAnswer Hub::Answer(const std::string& service, const ReceivedRequest& request,
                           const std::string& maskedPath, const std::function<ScriptedAnswer()>& real) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    const std::optional<Fault> fault = Take(service, request, path);
    ScriptedAnswer answer;
    TakeThreadCharge();  // nothing left over from a request this thread answered before
    if (!fault) {
        answer = real();
    } else if (fault->kind == FaultKind::Status) {
        answer = ScriptedAnswer::Status(fault->status, fault->body);
        if (!fault->contentType.empty()) answer.headers.push_back("Content-Type: " + fault->contentType);
    } else if (fault->kind == FaultKind::RateLimit) {
        answer = RateLimited(service, fault->retryAfter);
    } else if (fault->kind == FaultKind::HangUp) {
        answer.hangUp = true;
    } else {
        answer = real();
        if (fault->kind == FaultKind::Delay) answer.delay = fault->pause;
        if (fault->kind == FaultKind::Reset) answer.resetMidBody = true;
        if (fault->kind == FaultKind::Stall) answer.stall = fault->pause;
        if (fault->kind == FaultKind::Trickle) {
            answer.chunkSize = std::max<std::size_t>(fault->chunk, 1);
            answer.chunkPause = fault->pause;
        }
    }
    const int status = answer.hangUp ? 0 : answer.status;
    JournalEntry entry;
    entry.time = NowText();
    entry.service = service;
    entry.method = Printable(request.method);
    if (log_) {
        log_(service + ": " + entry.method + " " + maskedPath + " -> " +
             (answer.hangUp ? std::string("hang-up") : std::to_string(status)));
    }
    entry.path = maskedPath + MaskedQuery(request.target);
    entry.status = status;
    entry.connection = request.connection;
    if (fault) entry.fault = fault->origin == "fault" ? FaultKindName(fault->kind) : fault->origin;
    if (const std::optional<long long> units = TakeThreadCharge()) entry.quotaUnits = *units;
    std::lock_guard<std::mutex> lock(mutex_);
    entry.sequence = nextSequence_++;
    tOpenEntry = entry.sequence;
    journal_.push_back(std::move(entry));
    if (journal_.size() > kJournalKept) journal_.pop_front();
    return answer;
}

void Hub::Finish(const ScriptedAnswer&, std::chrono::milliseconds elapsed) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t open = tOpenEntry;
    tOpenEntry = 0;
    // Entries are in sequence order; a reset may have taken this one already.
    const auto it = std::lower_bound(journal_.begin(), journal_.end(), open,
                                     [](const JournalEntry& e, std::uint64_t s) { return e.sequence < s; });
    if (it != journal_.end() && it->sequence == open) it->latencyMs = elapsed.count();
}

int Hub::AddFault(Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    fault.id = nextFaultId_++;
    if (fault.path.empty()) fault.path = "*";
    if (fault.origin.empty()) fault.origin = "fault";
    faults_.push_back(std::move(fault));
    return faults_.back().id;
}

std::vector<int> Hub::SetScenario(const std::string& name, std::vector<Fault> faults, std::size_t& replaced) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The scenarios that give way: this one set before, and any with a fault on a route of
    // the new one. Faults set by hand stay.
    std::vector<std::string> leaving = {name};
    for (const Fault& old : faults_) {
        if (old.origin == "fault") continue;
        for (const Fault& fault : faults) {
            if (SameRoute(old, fault)) leaving.push_back(old.origin);
        }
    }
    const auto before = faults_.size();
    faults_.erase(std::remove_if(faults_.begin(), faults_.end(),
                                 [&](const Fault& f) {
                                     return f.origin != "fault" &&
                                            std::find(leaving.begin(), leaving.end(), f.origin) != leaving.end();
                                 }),
                  faults_.end());
    replaced = before - faults_.size();
    std::vector<int> ids;
    for (Fault& fault : faults) {
        fault.id = nextFaultId_++;
        fault.origin = name;
        if (fault.path.empty()) fault.path = "*";
        ids.push_back(fault.id);
        faults_.push_back(std::move(fault));
    }
    return ids;
}

std::vector<Fault> Hub::Faults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

bool Hub::ClearFault(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::find_if(faults_.begin(), faults_.end(), [id](const Fault& f) { return f.id == id; });
    if (it == faults_.end()) return false;
    faults_.erase(it);
    return true;
}

void Hub::ClearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

std::vector<JournalEntry> Hub::Journal() const {
    // An answer's last bytes can reach the client just before its entry is completed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const bool open = std::any_of(journal_.begin(), journal_.end(),
                                          [](const JournalEntry& e) { return e.latencyMs < 0; });
            if (!open || std::chrono::steady_clock::now() >= until) {
                return std::vector<JournalEntry>(journal_.begin(), journal_.end());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Hub::ClearJournal() {
    std::lock_guard<std::mutex> lock(mutex_);
    journal_.clear();
}

}  // namespace vendrel::sim
