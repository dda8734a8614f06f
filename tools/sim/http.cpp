#include "sim/http.hpp"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace vendrel::sim {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// How well a route takes a path: 0 not at all, otherwise higher is better.
std::size_t Fit(const std::string& route, const std::string& path) {
    if (route == path) return route.size() * 2 + 1;  // exact beats any prefix
    if (!route.empty() && route.back() == '/' && path.compare(0, route.size(), route) == 0) {
        return route.size() * 2;
    }
    return 0;
}

ScriptedAnswer WithType(ScriptedAnswer answer, const char* type) {
    answer.headers.push_back(std::string("Content-Type: ") + type);
    return answer;
}

}  // namespace

bool IsLoopbackHost(std::string host) {
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t portAt = std::string::npos;
    if (!host.empty() && host[0] == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) return false;
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') return false;
            portAt = close + 1;
        }
    } else {
        portAt = host.find(':');
    }
    if (portAt != std::string::npos) {
        const std::string port = host.substr(portAt + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        host.resize(portAt);
    }
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    return out;
}

std::string PercentDecoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

Params::Params(std::string_view encoded) {
    while (!encoded.empty()) {
        const std::size_t end = encoded.find('&');
        const std::string_view pair = encoded.substr(0, end);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            pairs_.emplace_back(PercentDecoded(pair.substr(0, equals), true),
                                equals == std::string_view::npos
                                    ? std::string()
                                    : PercentDecoded(pair.substr(equals + 1), true));
        }
        if (end == std::string_view::npos) break;
        encoded.remove_prefix(end + 1);
    }
}

std::optional<std::string> Params::Get(std::string_view name) const {
    for (const auto& pair : pairs_) {
        if (pair.first == name) return pair.second;
    }
    return std::nullopt;
}

std::vector<std::string> Params::All(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& pair : pairs_) {
        if (pair.first == name) values.push_back(pair.second);
    }
    return values;
}

std::vector<std::string> Params::Items(std::string_view name) const {
    std::vector<std::string> items;
    for (const std::string& value : All(name)) {
        std::size_t start = 0;
        while (start <= value.size()) {
            const std::size_t comma = std::min(value.find(',', start), value.size());
            if (comma > start) items.push_back(value.substr(start, comma - start));
            start = comma + 1;
        }
    }
    return items;
}

Router& Router::On(std::string method, std::string route, Handler handler) {
    routes_.push_back({std::move(method), std::move(route), std::move(handler)});
    return *this;
}

Router& Router::Otherwise(Handler handler) {
    fallback_ = std::move(handler);
    return *this;
}

ScriptedAnswer Router::Answer(const ReceivedRequest& request) const {
    const std::size_t question = request.target.find('?');
    Call call{request, request.target.substr(0, question), {},
              Params(question == std::string::npos ? std::string_view()
                                                   : std::string_view(request.target).substr(question + 1))};

    const Route* best = nullptr;
    std::size_t bestFit = 0;
    bool pathTaken = false;
    for (const Route& route : routes_) {
        const std::size_t fit = Fit(route.route, call.path);
        if (fit == 0) continue;
        pathTaken = true;
        if (route.method == request.method && fit > bestFit) {
            best = &route;
            bestFit = fit;
        }
    }
    if (best) {
        if (best->route.back() == '/' && best->route != call.path) {
            call.rest = PercentDecoded(std::string_view(call.path).substr(best->route.size()), false);
        }
        return best->handler(call);
    }
    if (pathTaken) return ScriptedAnswer::Status(405);
    if (fallback_) return fallback_(call);
    return ScriptedAnswer::Status(404);
}

std::vector<std::string> Router::Paths() const {
    std::vector<std::string> paths;
    for (const Route& route : routes_) {
        if (std::find(paths.begin(), paths.end(), route.route) == paths.end()) paths.push_back(route.route);
    }
    return paths;
}

Router& Router::Conceal(std::string prefix) {
    concealed_.push_back(std::move(prefix));
    return *this;
}

std::string Router::LoggedPath(const std::string& path) const {
    for (const std::string& prefix : concealed_) {
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) return prefix + "...";
    }
    return path;
}

ScriptedAnswer JsonAnswer(int status, std::string body) {
    return WithType(ScriptedAnswer::Status(status, std::move(body)), "application/json; charset=utf-8");
}

ScriptedAnswer XmlAnswer(std::string body) {
    return WithType(ScriptedAnswer::Ok(std::move(body)), "text/xml; charset=utf-8");
}

ScriptedAnswer TextAnswer(int status, std::string body) {
    return WithType(ScriptedAnswer::Status(status, std::move(body)), "text/plain; charset=utf-8");
}

std::string XmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

long long UnixTime() { return static_cast<long long>(std::time(nullptr)); }

std::string UtcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

namespace {

// A site made anew (a reset) takes over the listening socket of the one before.
FakeServer ListenerFor(const std::string& label, FakeServer::Tls tls, Hub& hub) {
    const int kept = hub.KeptListener(label);
    if (kept >= 0) return FakeServer(tls, FakeServer::Adopted{kept});
    return FakeServer(tls, hub.PortFor(label));
}

}  // namespace

Site::Site(std::string label, FakeServer::Tls tls, Router router, Hub& hub)
    : label_(std::move(label)), router_(std::move(router)), hub_(hub), server_(ListenerFor(label_, tls, hub)) {
    hub_.Remember(label_, server_.port());
    hub_.KeepListener(label_, server_.DuplicateListener());
    hub_.Describe(label_, router_.Paths());
    server_.KeepRequests(false);
    server_.KeepAlive(true);
    server_.SetRequestLimits(fake::RequestLimits::Listener());
    server_.SetHandler([this](const ReceivedRequest& request) { return Serve(request); });
    server_.SetObserver([this](const ReceivedRequest&, const ScriptedAnswer& answer,
                               std::chrono::milliseconds elapsed) { hub_.Finish(answer, elapsed); });
}

ScriptedAnswer Site::Serve(const ReceivedRequest& request) {
    // As the control interface: a page elsewhere whose name was made to resolve to 127.0.0.1
    // must not read the services' answers, tokens among them.
    if (!IsLoopbackHost(request.Header("Host"))) {
        return TextAnswer(421, "this server answers only for localhost, 127.0.0.1 and [::1]\n");
    }
    const std::string path = Printable(router_.LoggedPath(request.target.substr(0, request.target.find('?'))));
    return hub_.Answer(label_, request, path, [&] { return router_.Answer(request); });
}

}  // namespace vendrel::sim
