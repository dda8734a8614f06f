#pragma once
// The HTTP side every faked service shares: decoded query strings and form bodies, a small
// router from method and path to handler, the answer shapes (JSON, XML, text), and `Site`,
// one fake server on 127.0.0.1 that serves one router.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_server/fake_server.hpp"
#include "sim/hub.hpp"

namespace vendrel::sim {

using fake::FakeServer;
using fake::ReceivedRequest;
using fake::ScriptedAnswer;

// Client-chosen bytes on their way to a terminal or the journal: anything but printable
// ASCII is shown as "?".
std::string Printable(std::string_view text);

// %XX sequences (either case of hex digit) become their byte; with `plusIsSpace`, as in
// query strings and form bodies, "+" becomes a blank. A "%" not followed by two hex digits
// stays as it is.
std::string PercentDecoded(std::string_view text, bool plusIsSpace);

// Decoded name=value pairs of a query string or an application/x-www-form-urlencoded
// body, in order. A pair without "=" has an empty value.
class Params {
public:
    Params() = default;
    explicit Params(std::string_view encoded);

    // The first value of that name, or nothing.
    std::optional<std::string> Get(std::string_view name) const;
    // The first value of that name, or "" when absent.
    std::string Value(std::string_view name) const { return Get(name).value_or(std::string()); }
    // Every value of that name, in order: a list sent as "login=a&login=b", as clients send a
    // repeated parameter.
    std::vector<std::string> All(std::string_view name) const;
    // Every value of that name, each also split at its commas, empty items left out: the list
    // whether sent as "part=id,snippet", as "part=id&part=snippet" or as both.
    std::vector<std::string> Items(std::string_view name) const;

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// One request as a handler sees it.
struct Call {
    const ReceivedRequest& request;
    std::string path;  // the target before its "?", as sent
    std::string rest;  // under a prefix route: the decoded part of the path after the prefix
    Params query;

    std::string Header(const std::string& name) const { return request.Header(name); }
    // The body read as a form (whatever its declared type).
    Params Form() const { return Params(request.body); }
};

// Routes are "/exact/path", or "/prefix/" (ending in a slash), which takes every path
// beneath it and hands the remainder to the handler as `rest`. An exact route wins over a
// prefix, a longer prefix over a shorter one. A path that no route takes gets the
// fallback (404 unless set); a path taken with another method gets 405.
class Router {
public:
    using Handler = std::function<ScriptedAnswer(const Call&)>;

    Router& On(std::string method, std::string route, Handler handler);
    Router& Otherwise(Handler handler);
    // Paths under this prefix carry a secret (a token, a password's digest): the request
    // log shows the prefix and "..." in place of the rest.
    Router& Conceal(std::string prefix);

    // The path as the request log may show it.
    std::string LoggedPath(const std::string& path) const;
    // Every route, once each ("/exact/path", "/prefix/").
    std::vector<std::string> Paths() const;

    ScriptedAnswer Answer(const ReceivedRequest& request) const;

private:
    struct Route {
        std::string method;
        std::string route;
        Handler handler;
    };
    std::vector<Route> routes_;
    std::vector<std::string> concealed_;
    Handler fallback_;
};

// Answers with their content types.
ScriptedAnswer JsonAnswer(int status, std::string body);
ScriptedAnswer XmlAnswer(std::string body);  // always 200, as the XML services answer
ScriptedAnswer TextAnswer(int status, std::string body);

// "localhost", "127.0.0.1" or "[::1]" (any case), with or without a port: the names the
// simulator's settings give its listeners. A request for any other name reached 127.0.0.1
// through a name made to resolve there (DNS rebinding) and is not served.
bool IsLoopbackHost(std::string host);

// XML character data / attribute value escaping.
std::string XmlEscaped(std::string_view text);

// Current time as "2024-05-01T12:00:00Z" and as seconds since 1970.
std::string UtcTimestamp();
long long UnixTime();

// One fake server serving one router, on the port the hub plans for its label. The server
// keeps no record of what it served; the hub's journal keeps what may be shown.
class Site {
public:
    Site(std::string label, FakeServer::Tls tls, Router router, Hub& hub);
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    const std::string& label() const { return label_; }
    std::uint16_t port() const { return server_.port(); }
    std::string hostPort() const { return server_.hostPort(); }
    std::string origin() const { return server_.origin(); }

private:
    ScriptedAnswer Serve(const ReceivedRequest& request);

    const std::string label_;
    const Router router_;
    Hub& hub_;
    FakeServer server_;  // last: its thread stops before the router goes
};

}  // namespace vendrel::sim
