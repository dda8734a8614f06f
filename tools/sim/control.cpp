#include "sim/control.hpp"

#include <algorithm>
#include <cctype>

#include "sim/json.hpp"
#include "sim/service.hpp"
#include "sim/suggest.hpp"

namespace vendrel::sim {
namespace {

// Upper bound for "ms" in ReadFault: 600000.
constexpr long long kLongestPauseMs = 10 * 60 * 1000;

constexpr long long kLongestRetryAfter = 24 * 60 * 60;

constexpr const char* kRoutes[] = {"GET /journal",      "POST /reset",       "GET /faults",    "POST /faults",
                                   "DELETE /faults",    "DELETE /faults/ID", "POST /scenario", "GET /scenarios",
                                   "POST /verify",      "GET /quota",        "POST /quota/reset",
                                   "POST /encoder/start", "POST /encoder/stop"};
constexpr const char* kKinds[] = {"status", "delay", "hangup", "reset", "trickle", "stall", "ratelimit"};

ScriptedAnswer Reply(int status, const Json& body) { return JsonAnswer(status, Indented(body)); }
ScriptedAnswer Refuse(int status, const std::string& why) { return Reply(status, {{"error", why}}); }

// A device-grant poll among the token endpoint's requests (the code grant and the refresh
// go there too).
bool IsDevicePoll(const ReceivedRequest& request) {
    // Matches on part of the value because the device grant type is a long URN ending in
    // "device_code"; "authorization_code" and "refresh_token" don't contain "device".
    return Params(request.body).Value("grant_type").find("device") != std::string::npos;
}

// Google writes its answers indented, Twitch and Hitbox theirs compact, as the services do
// (the library reads Hitbox's verdicts as exact byte runs).
enum class Layout { Compact, Indented };

// The body is turned into text here, when the fault is built, so each use of the fault sends the
// same bytes. A negative `times` means the fault stays until cleared.
Fault Scripted(std::string service, std::string path, int status, const Json& body, int times,
               Layout layout = Layout::Compact) {
    Fault fault;
    fault.service = std::move(service);
    fault.path = std::move(path);
    fault.status = status;
    fault.body = layout == Layout::Indented ? Indented(body) : Compact(body);
    fault.times = times;
    return fault;
}

// Google's token endpoint at either of its paths: "/token" (the OAuth host), "/o/oauth2/token"
// (the accounts host).
Fault DevicePoll(int status, const Json& body, int times) {
    Fault fault = Scripted("google", "*/token", status, body, times, Layout::Indented);
    fault.when = IsDevicePoll;
    return fault;
}

// The faults a scenario sets, in the order they are tried; `polls` is the scenario's count.
std::optional<std::vector<Fault>> ScenarioFaults(const std::string& name, int polls) {
    const Json pending = GoogleOAuthError("authorization_pending", "Precondition Required");
    if (name == "device-approved") {
        std::vector<Fault> faults;
        if (polls > 1) faults.push_back(DevicePoll(428, pending, polls - 1));
        faults.push_back(DevicePoll(200, GoogleTokens(true), 1));
        return faults;
    }
    if (name == "device-denied") {
        return std::vector<Fault>{DevicePoll(403, GoogleOAuthError("access_denied", "Forbidden"), -1)};
    }
    if (name == "device-expired") {
        return std::vector<Fault>{DevicePoll(400, GoogleOAuthError("expired_token", "Expired"), -1)};
    }
    if (name == "device-slow-down") {
        return std::vector<Fault>{DevicePoll(403, GoogleOAuthError("slow_down", "Forbidden"), polls)};
    }
    if (name == "twitch-device-denied" || name == "twitch-device-expired") {
        // Twitch refuses a code it no longer knows as "invalid device code"; its pages give
        // no text for a denial.
        Fault fault = Scripted("twitch id", "/oauth2/token", 400,
                               {{"status", 400},
                                {"message", name == "twitch-device-denied" ? "authorization_denied" : "invalid device code"}},
                               -1);
        fault.when = IsDevicePoll;
        return std::vector<Fault>{fault};
    }
        if (name == "youtube-quota-exceeded") {
        return std::vector<Fault>{Scripted(
            "google apis", "/youtube/v3/*", 403,
            GoogleApiErrorBody(403, "youtube.quota", "quotaExceeded",
                               "The request cannot be completed because you have exceeded your quota."),
            -1, Layout::Indented)};
    }
    if (name == "youtube-transition-refused") {
        return std::vector<Fault>{Scripted("google apis", "/youtube/v3/liveBroadcasts/transition", 403,
                                           GoogleApiErrorBody(403, "youtube.liveBroadcast", "invalidTransition",
                                                              "Invalid transition"),
                                           -1, Layout::Indented)};
    }
    if (name == "twitch-signin-refused") {
        Fault page = Scripted("twitch stream-key page", "/live/stream_key", 404, Json(), -1);
        page.body.clear();
        page.contentType = "text/plain; charset=utf-8";
        return std::vector<Fault>{
            Scripted("twitch api", "/kraken/channel*", 401,
                     {{"error", "Unauthorized"}, {"status", 401}, {"message", "Token invalid or missing required scope"}},
                     -1),
            Scripted("twitch api", "/helix/*", 401,
                     {{"error", "Unauthorized"}, {"status", 401}, {"message", "Invalid OAuth token"}}, -1),
            Scripted("twitch id", "/oauth2/validate", 401, {{"status", 401}, {"message", "invalid access token"}}, -1),
            page};
    }
    if (name == "hitbox-signin-refused") {
        const Json refused = {{"success", false}, {"error", true}, {"error_msg", "auth_failed"}};
        return std::vector<Fault>{Scripted("hitbox", "/auth/token", 400, refused, -1),
                                  Scripted("hitbox", "/auth/valid/desktop", 200,
                                           {{"success", false}, {"error", true}, {"error_msg", "invalid_token"}}, -1)};
    }
    return std::nullopt;
}

Json FaultJson(const Fault& f) {
    Json out = {{"id", f.id},   {"service", f.service}, {"path", f.path}, {"kind", FaultKindName(f.kind)},
                {"origin", f.origin}};
    if (f.kind == FaultKind::Status) out["status"] = f.status;
    if (f.pause.count() > 0) out["ms"] = f.pause.count();
    if (f.kind == FaultKind::Trickle) out["chunk"] = f.chunk;
    if (f.kind == FaultKind::RateLimit) out["seconds"] = f.retryAfter.count();
    if (f.times < 0) {
        out["times"] = "always";
    } else {
        out["times"] = f.times;
    }
    return out;
}

Json EntryJson(const JournalEntry& e) {
    Json out = {{"sequence", e.sequence}, {"time", e.time},     {"service", e.service}, {"method", e.method},
                {"path", e.path},         {"status", e.status}, {"fault", e.fault},   {"connection", e.connection}};
    if (e.latencyMs >= 0) {
        out["latencyMs"] = e.latencyMs;
    } else {
        out["latencyMs"] = nullptr;
    }
    if (e.quotaUnits >= 0) {
        out["quotaUnits"] = e.quotaUnits;
    } else {
        out["quotaUnits"] = nullptr;
    }
    return out;
}

// A JSON object from the request body ("" is the empty object), or an error text.
std::optional<Json> BodyObject(const Call& call, std::string& error) {
    // An empty body lets every optional member take its default. Valid JSON of another type, such
    // as [] or 5, is refused below because the readers look members up by name.
    if (call.request.body.empty()) return Json::object();
    std::optional<Json> body = ParseJson(call.request.body);
    if (!body || !body->is_object()) {
        error = "the body is not a JSON object";
        return std::nullopt;
    }
    return body;
}

// A whole number member in [low, high], or `fallback` when absent.
bool TakeNumber(const Json& body, const char* name, long long low, long long high, long long& out,
                std::string& error) {
    // An absent member leaves `out` untouched, so the fallback is whatever the caller stored there
    // beforehand.
    const auto it = body.find(name);
    if (it == body.end()) return true;
    // The range is checked as long long, before callers narrow the value. 3.0 and "3" are refused
    // as not being integers. A number above the long long range turns negative in the conversion
    // and so falls below `low`, which is 0 or more in every call here.
    if (!it->is_number_integer() || it->get<long long>() < low || it->get<long long>() > high) {
        error = std::string("\"") + name + "\" is a whole number from " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
    }
    out = it->get<long long>();
    return true;
}

// Same contract as TakeNumber: absent keeps the caller's value, and a wrong type sets the error.
// An empty string is accepted.
bool TakeText(const Json& body, const char* name, std::string& out, std::string& error) {
    const auto it = body.find(name);
    if (it == body.end()) return true;
    if (!it->is_string()) {
        error = std::string("\"") + name + "\" is text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// "times": a count from 1, or "always" (until cleared); 1 when absent.
bool TakeTimes(const Json& body, int& times, std::string& error) {
    const auto it = body.find("times");
    if (it == body.end()) return true;
    if (it->is_string() && it->get<std::string>() == "always") {
        // The marker can be set only through the word: a numeric -1 or 0 fails the range check
        // below.
        times = -1;
        return true;
    }
    long long count = 1;
    if (!TakeNumber(body, "times", 1, 1000000, count, error)) {
        // Replaces TakeNumber's text, which would not mention "always".
        error = "\"times\" is a count from 1 or \"always\"";
        return false;
    }
    times = static_cast<int>(count);
    return true;
}

std::optional<Fault> ReadFault(const Json& body, std::string& error) {
    static const char* const kKnown[] = {"service", "path", "kind", "status", "body",
                                         "contentType", "ms", "chunk", "seconds", "times"};
    for (const auto& member : body.items()) {
        if (std::find_if(std::begin(kKnown), std::end(kKnown),
                         [&](const char* k) { return member.key() == k; }) == std::end(kKnown)) {
            error = "unknown member \"" + member.key() + "\"" +
                    DidYouMean(member.key(), std::vector<std::string>(std::begin(kKnown), std::end(kKnown)));
            return std::nullopt;
        }
    }
    Fault fault;
    std::string kind;
    long long status = fault.status, ms = 0, chunk = 1, seconds = fault.retryAfter.count();
    if (!TakeText(body, "service", fault.service, error) || !TakeText(body, "path", fault.path, error) ||
        !TakeText(body, "kind", kind, error) || !TakeText(body, "body", fault.body, error) ||
        !TakeText(body, "contentType", fault.contentType, error) ||
        !TakeNumber(body, "status", 100, 599, status, error) ||
        !TakeNumber(body, "ms", 0, kLongestPauseMs, ms, error) ||
        !TakeNumber(body, "chunk", 1, 1 << 20, chunk, error) ||
        !TakeNumber(body, "seconds", 0, kLongestRetryAfter, seconds, error) || !TakeTimes(body, fault.times, error)) {
        return std::nullopt;
    }
    const std::optional<FaultKind> named = FaultKindNamed(kind);
    if (!named) {
        const std::vector<std::string> kinds(std::begin(kKinds), std::end(kKinds));
        error = "\"kind\" is one of status, delay, hangup, reset, trickle, stall, ratelimit" + DidYouMean(kind, kinds);
        return std::nullopt;
    }
    if (!fault.contentType.empty() &&
        fault.contentType.find_first_of("\r\n") != std::string::npos) {  // it becomes a header line
        error = "\"contentType\" is one line";
        return std::nullopt;
    }
    fault.kind = *named;
    fault.status = static_cast<int>(status);
    fault.pause = std::chrono::milliseconds(ms);
    fault.chunk = static_cast<std::size_t>(chunk);
    fault.retryAfter = std::chrono::seconds(seconds);
    return fault;
}

// A question to the journal: were there requests with this method (any case, "*" for any)
// whose path matches the pattern? The pattern is matched against the path with its query
// when it holds a "?", else against the path alone. Without a count, at least one.
struct Verification {
    std::string method;
    std::string path;
    long long count = -1;
};

std::optional<Verification> ReadVerification(const Json& body, std::string& error) {
    for (const auto& member : body.items()) {
        if (member.key() != "method" && member.key() != "path" && member.key() != "count") {
            error = "unknown member \"" + member.key() + "\"" + DidYouMean(member.key(), {"method", "path", "count"});
            return std::nullopt;
        }
    }
    Verification asked;
    if (!TakeText(body, "method", asked.method, error) || !TakeText(body, "path", asked.path, error) ||
        !TakeNumber(body, "count", 0, 1000000, asked.count, error)) {
        return std::nullopt;
    }
    if (asked.method.empty() || asked.path.empty()) {
        error = "\"method\" and \"path\" are needed";
        return std::nullopt;
    }
    return asked;
}

Json Verify(const Verification& asked, const std::vector<JournalEntry>& journal) {
    std::string method = asked.method;
    for (char& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool withQuery = asked.path.find('?') != std::string::npos;
    long long matched = 0;
    std::vector<std::string> seen;  // the requests the journal holds, once each
    for (const JournalEntry& e : journal) {
        const std::string path = withQuery ? e.path : e.path.substr(0, e.path.find('?'));
        if ((method == "*" || e.method == method) && PatternMatches(asked.path, path)) ++matched;
        const std::string request = e.method + " " + path;
        if (std::find(seen.begin(), seen.end(), request) == seen.end()) seen.push_back(request);
    }
    const bool verified = asked.count < 0 ? matched > 0 : matched == asked.count;
    Json out = {{"method", method}, {"path", asked.path}, {"matched", matched}};
    if (asked.count < 0) {
        out["expected"] = "at least 1";
    } else {
        out["expected"] = asked.count;
    }
    out["verified"] = verified;
    if (!verified) {
        const std::string closest = Closest(method + " " + asked.path, seen);
        if (!closest.empty()) out["closest"] = closest;
    }
    return out;
}

}  // namespace

const std::vector<ScenarioInfo>& Scenarios() {
    static const std::vector<ScenarioInfo> kScenarios = {
        {"device-approved", "Google device flow: \"authorization_pending\" (428) until poll N (\"polls\", default 3) brings the tokens"},
        {"device-denied", "Google device flow: every poll answered \"access_denied\" (403)"},
        {"device-expired", "Google device flow: every poll answered \"expired_token\" (400)"},
        {"device-slow-down", "Google device flow: \"slow_down\" (403) for N polls (\"polls\", default 3), then as usual"},
        {"twitch-device-denied", "Twitch device sign-in: every poll answered \"authorization_denied\" (400)"},
        {"twitch-device-expired", "Twitch device sign-in: every poll answered \"invalid device code\" (400)"},
        {"youtube-quota-exceeded", "YouTube Data API: every call answered 403 \"quotaExceeded\""},
        {"youtube-transition-refused", "YouTube Data API: every broadcast transition answered 403 \"invalidTransition\""},
        {"twitch-signin-refused", "Twitch: the token refused (401) on the channel and Helix calls and by the token check, the stream-key page's login refused (404)"},
        {"hitbox-signin-refused", "Hitbox: sign-in answered \"auth_failed\" (400), token checks \"invalid_token\""},
    };
    return kScenarios;
}

Router ControlRoutes(Hub& hub, std::function<void()> reset) {
    Router router;
    const auto index = [&hub](const Call&) {
        Json scenarios = Json::array();
        for (const ScenarioInfo& s : Scenarios()) scenarios.push_back({{"name", s.name}, {"description", s.description}});
        return Reply(200, {{"service", "vendrel-sim control"},
                           {"mode", ServiceApiName(hub.api())},
                           {"routes", std::vector<std::string>(std::begin(kRoutes), std::end(kRoutes))},
                           {"services", hub.Labels()},
                           {"scenarios", scenarios}});
    };
    router.On("GET", "/journal", [&hub](const Call&) {
        Json entries = Json::array();
        for (const JournalEntry& e : hub.Journal()) entries.push_back(EntryJson(e));
        return Reply(200, {{"entries", entries}});
    });
    router.On("POST", "/reset", [reset](const Call&) {
        try {
            reset();
        } catch (const std::exception& failure) {
            return Reply(500, {{"error", std::string("reset failed: ") + failure.what()}});
        }
        return Reply(200, {{"reset", true}});
    });
    router.On("GET", "/faults", [&hub](const Call&) {
        Json faults = Json::array();
        for (const Fault& f : hub.Faults()) faults.push_back(FaultJson(f));
        return Reply(200, {{"faults", faults}});
    });
    router.On("POST", "/faults", [&hub](const Call& call) {
        std::string error;
        const std::optional<Json> body = BodyObject(call, error);
        std::optional<Fault> fault = body ? ReadFault(*body, error) : std::nullopt;
        if (!fault) return Refuse(400, error);
        // A fault that no request can meet would wait for ever, unnoticed.
        if (const std::string why = hub.Unreachable(*fault); !why.empty()) return Refuse(400, why);
        return Reply(200, {{"id", hub.AddFault(std::move(*fault))}});
    });
    router.On("DELETE", "/faults", [&hub](const Call&) {
        const std::size_t count = hub.Faults().size();
        hub.ClearFaults();
        return Reply(200, {{"cleared", count}});
    });
    router.On("DELETE", "/faults/", [&hub](const Call& call) {
        const bool digits = !call.rest.empty() && call.rest.size() < 10 &&
                            call.rest.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || !hub.ClearFault(std::stoi(call.rest))) return Refuse(404, "no such fault");
        return Reply(200, {{"cleared", 1}});
    });
    router.On("POST", "/scenario", [&hub](const Call& call) {
        std::string error, name;
        long long polls = 3;
        const std::optional<Json> body = BodyObject(call, error);
        if (!body || !TakeText(*body, "name", name, error) || !TakeNumber(*body, "polls", 1, 1000, polls, error)) {
            return Refuse(400, error);
        }
        std::optional<std::vector<Fault>> faults = ScenarioFaults(name, static_cast<int>(polls));
        if (!faults) {
            std::vector<std::string> names;
            for (const ScenarioInfo& s : Scenarios()) names.push_back(s.name);
            return Refuse(400, "unknown scenario \"" + name + "\"" + DidYouMean(name, names) + " (GET / lists them)");
        }
        std::size_t replaced = 0;
        const std::vector<int> ids = hub.SetScenario(name, std::move(*faults), replaced);
        return Reply(200, {{"scenario", name}, {"faults", ids}, {"replaced", replaced}});
    });
    // The scenarios in force, in the order they were set, with their faults still to come.
    router.On("GET", "/scenarios", [&hub](const Call&) {
        Json scenarios = Json::array();
        for (const Fault& f : hub.Faults()) {
            if (f.origin == "fault") continue;
            auto it = std::find_if(scenarios.begin(), scenarios.end(),
                                   [&](const Json& s) { return s["name"] == f.origin; });
            if (it == scenarios.end()) {
                std::string description;
                for (const ScenarioInfo& s : Scenarios()) {
                    if (f.origin == s.name) description = s.description;
                }
                scenarios.push_back({{"name", f.origin}, {"description", description}, {"faults", Json::array()}});
                it = scenarios.end() - 1;
            }
            (*it)["faults"].push_back(FaultJson(f));
        }
        return Reply(200, {{"scenarios", scenarios}});
    });
    router.On("POST", "/verify", [&hub](const Call& call) {
        std::string error;
        const std::optional<Json> body = BodyObject(call, error);
        std::optional<Verification> asked = body ? ReadVerification(*body, error) : std::nullopt;
        if (!asked) return Refuse(400, error);
        return Reply(200, Verify(*asked, hub.Journal()));
    });
    router.On("GET", "/quota", [&hub](const Call&) { return Reply(200, hub.Quota().Report()); });
    router.On("POST", "/quota/reset", [&hub](const Call&) {
        hub.Quota().Reset();
        return Reply(200, hub.Quota().Report());
    });
    // An encoder starting or stopping its feed to a stream key. The key is a secret: it is
    // not echoed.
    const auto encoder = [&hub](bool start) {
        return [&hub, start](const Call& call) {
            std::string error, key, health = "good";
            const std::optional<Json> body = BodyObject(call, error);
            if (!body || !TakeText(*body, "streamKey", key, error) || !TakeText(*body, "health", health, error)) {
                return Refuse(400, error);
            }
            if (key.empty()) return Refuse(400, "\"streamKey\" is needed");
            if (!start && body->contains("health")) return Refuse(400, "\"health\" is for a start");
            if (health != "good" && health != "ok" && health != "bad") {
                return Refuse(400, "\"health\" is one of good, ok, bad" + DidYouMean(health, {"good", "ok", "bad"}));
            }
            const bool known = start ? hub.Encoders().Start(key, health) : hub.Encoders().Stop(key);
            if (!known) return Refuse(404, "no stream has that key");
            return Reply(200, {{"streamStatus", start ? "active" : "inactive"}});
        };
    };
    router.On("POST", "/encoder/start", encoder(true));
    router.On("POST", "/encoder/stop", encoder(false));
    // "/" as a route would take every path beneath it.
    router.Otherwise([index](const Call& call) {
        if (call.path == "/" && call.request.method == "GET") return index(call);
        std::vector<std::string> routes(std::begin(kRoutes), std::end(kRoutes));
        return Refuse(404, "no such route: " + call.request.method + " " + call.path +
                               DidYouMean(call.request.method + " " + call.path, routes) + " (GET / lists them)");
    });
    return router;
}

}  // namespace vendrel::sim
