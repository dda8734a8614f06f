#pragma once
// Why a call failed, in words a person can act on, built from the library's call report
// alone: "HTTP 403 invalidTransition: Invalid transition", "connection refused
// (127.0.0.1:38159)". Pure functions over the record, so that they can be tried with made-up
// reports; they call no export.
#include <cstddef>
#include <cstring>
#include <string>

#include "vendrel.h"

namespace vendrel::cli {

// The text of a fixed field up to its terminating zero (or the whole field without one).
template <std::size_t N>
std::string ReportField(const char (&field)[N]) {
    const void* end = std::memchr(field, '\0', N);
    return std::string(field, end ? static_cast<const char*>(end) - field : N);
}

namespace detail {

inline bool Mentions(const std::string& text, const char* word) {
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower.find(word) != std::string::npos;
}

// libcurl's codes for the failures a user meets most, in a few words; the others keep
// libcurl's own text.
inline std::string TransportPhrase(int code, const std::string& text, const std::string& detail) {
    switch (code) {
        case 5: return "proxy name lookup failed";
        case 6: return "name lookup failed";
        case 7: return Mentions(detail, "refused") ? "connection refused" : "could not connect";
        case 28: return "timed out";
        case 35: return "TLS handshake failed";
        case 52: return "the connection closed without an answer";
        case 55: return "sending failed";
        case 56: return Mentions(detail, "reset") ? "connection reset" : "receiving failed";
        case 60: return "certificate not trusted";
        default: return text.empty() ? "transfer failed (libcurl " + std::to_string(code) + ")" : text;
    }
}

// A reason that is a bare number (NicoNico's login says "1") reads as "error 1".
inline std::string ReasonWords(const std::string& reason) {
    const bool number = reason.find_first_not_of("0123456789") == std::string::npos;
    return number ? "error " + reason : reason;
}

// "HOST:PORT" of a proxy address "[scheme://][user[:password]@]host[:port]", without the
// credentials; libcurl's own default port when none is given.
inline std::string ProxyHostPort(const std::string& proxy) {
    const std::size_t schemeEnd = proxy.find("://");
    std::string rest = schemeEnd == std::string::npos ? proxy : proxy.substr(schemeEnd + 3);
    const std::size_t at = rest.rfind('@');
    if (at != std::string::npos) rest = rest.substr(at + 1);
    rest = rest.substr(0, rest.find('/'));
    const std::size_t bracket = rest.rfind(']');
    const std::size_t colon = rest.rfind(':');
    const bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    return hasPort ? rest : rest + ":1080";
}

// The proxy that a transport failure is about, or "": the library's detail names it ("via
// proxy HOST:PORT"), or a proxy is in use and the failure is one of reaching it.
inline std::string UnreachedProxy(const VendrelCallReport& report, const std::string& proxy) {
    const std::string detail = ReportField(report.transportDetail);
    const std::size_t via = detail.find("via proxy ");
    if (via != std::string::npos) {
        const std::size_t start = via + 10;
        std::size_t end = start;
        while (end < detail.size() && detail[end] != ' ' && detail[end] != ')' &&
               detail[end] != ',' && detail[end] != ';') {
            ++end;
        }
        if (end > start && (report.transportCode == 5 || report.transportCode == 7 ||
                            report.transportCode == 97)) {
            return detail.substr(start, end - start);
        }
    }
    // With a proxy in use, libcurl connects to the proxy only: a lookup or a connection
    // that fails is the proxy's.
    if (!proxy.empty() &&
        (report.transportCode == 5 || report.transportCode == 7 || report.transportCode == 97)) {
        return ProxyHostPort(proxy);
    }
    return "";
}

}  // namespace detail

// What the report says about the failure, or "" when it holds nothing beyond the result
// code (then the code's own text is all there is to say). `proxy` is the proxy in use, or "".
inline std::string FailureText(const VendrelCallReport& report, const std::string& proxy = "") {
    const std::string host = ReportField(report.host);
    const std::string unreached = detail::UnreachedProxy(report, proxy);
    if (!unreached.empty()) return "cannot reach proxy " + unreached;
    if (report.transportCode != 0) {
        const std::string detail = ReportField(report.transportDetail);
        const std::string phrase = detail::TransportPhrase(
            report.transportCode, ReportField(report.transportText), detail);
        std::string text = phrase;
        if (!host.empty()) text += " (" + host + ")";
        // A refused connection says all there is; elsewhere libcurl's detail adds the why.
        if (!detail.empty() && phrase != "connection refused" && detail != phrase) {
            text += ": " + detail;
        }
        return text;
    }
    const std::string reason = ReportField(report.serviceReason);
    const std::string message = ReportField(report.serviceMessage);
    const bool httpFailure = report.httpStatus >= 400;
    if (!httpFailure && reason.empty() && message.empty()) return "";
    std::string text = httpFailure ? "HTTP " + std::to_string(report.httpStatus) : "";
    auto append = [&text](const std::string& separator, const std::string& part) {
        text += (text.empty() ? "" : separator) + part;
    };
    if (!reason.empty()) append(" ", detail::ReasonWords(reason));
    if (!message.empty() && message != reason) append(": ", message);
    if (reason.empty() && message.empty() && !host.empty()) text += " from " + host;
    return text;
}

// The whole failure line: "<function> failed[ at step <step>]: <why> (<code> <name>)[; left
// behind: <what>]". `name` and `meaning` are the result code's name and text; the meaning
// stands in for the why when the report has nothing of its own.
inline std::string FailureLine(const std::string& function, int code, const std::string& name,
                               const std::string& meaning, const VendrelCallReport& report,
                               const std::string& proxy = "") {
    const std::string step = ReportField(report.step);
    std::string why = FailureText(report, proxy);
    if (why.empty()) why = meaning;
    std::string line = function + " failed";
    if (!step.empty()) line += " at step " + step;
    line += ": " + why + " (" + std::to_string(code) + " " + name + ")";
    const std::string left = ReportField(report.leftBehind);
    if (!left.empty()) line += "; left behind: " + left;
    return line;
}

}  // namespace vendrel::cli
