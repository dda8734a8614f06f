// Bad input over every export, from small tables: for each export its text arguments and
// where each goes (URL, form body, JSON body, the UStream gateway's JSON-in-URL object, a
// header line, kept as a setting, or only compared), and its pointer arguments. Each text
// is given quotes, backslashes, apostrophes, URL punctuation, line breaks, bytes 0x80-0xFF
// and 300 / 1,100 / 70,000 characters; each pointer is given as null; each size as zero.
// Buffers and records are allocated on the heap at exactly their stated size, so ASan sees
// any write past them. Every value must arrive at the fake server exactly as given (decoded
// by its place's rule) or the call must give ResultInvalidArgument and send nothing; every
// code must be one the export documents.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/documented_results.hpp"
#include "support/service_test.hpp"
#include "support/success_answers.hpp"

namespace {

using namespace vendrel::fake;
using namespace vendrel::test;

// Where a text argument goes.
enum class Place {
    Url,      // a URL path segment or query value, percent-encoded
    Form,     // a form body value, percent-encoded
    Json,     // a JSON body string, JSON-escaped
    Tags,     // a JSON body string per line (the video tags)
    Gateway,  // a string of the JSON object in the UStream gateway URL's query
    Header,   // a request header value: a line break is refused with -2
    Local,    // compared with an answer, kept, or used for a probe: never seen in a request
};

struct TextParam {
    const char* name;
    Place place;
    std::size_t field = 0;  // > 0: a record field of this size (the value cut to fit)
};

struct BadText {
    std::string label;
    std::string value;
};

std::string Long(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; s.size() < n; ++i) s += "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
    return s;
}

const std::vector<BadText>& BadTexts() {
    static const std::vector<BadText> texts = [] {
        std::vector<BadText> t;
        for (const char* s : {"\"", "\\", "'", "&", "+", "%", "/", "?", "#", "\r\n", "\n", "\r"}) {
            std::string label = s;
            if (label == "\r\n") label = "CRLF";
            if (label == "\n") label = "LF";
            if (label == "\r") label = "CR";
            t.push_back({label, std::string("v") + s + "=x" + s});
        }
        std::string high = "v";
        for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
        t.push_back({"0x80-0xFF", high});
        for (std::size_t n : {300, 1100, 70000}) t.push_back({std::to_string(n) + " chars", Long(n)});
        return t;
    }();
    return texts;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Percent-decoding; false for a stray "%" or a byte that has no place in a URL or form. A
// form body's raw space is let through: the library's own scope lists go out as written.
bool PercentDecode(const std::string& in, bool plusIsSpace, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '%') {
            if (i + 2 >= in.size()) return false;
            const int hi = Hex(in[i + 1]), lo = Hex(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == ' ' && plusIsSpace) {
            out += ' ';
        } else if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c)) {
            return false;
        } else {
            out += static_cast<char>(c);
        }
    }
    return true;
}

// Every piece of a query or form text ("a=b&c=d"), decoded.
void FormPieces(const std::string& text, std::vector<std::string>& pieces, bool& wellFormed) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        for (const std::string& part : {pair.substr(0, eq), eq == std::string::npos ? std::string() : pair.substr(eq + 1)}) {
            std::string decoded;
            if (PercentDecode(part, true, decoded)) pieces.push_back(decoded); else wellFormed = false;
        }
        start = end + 1;
    }
}

// The path segments and query values of a request target, decoded.
std::vector<std::string> UrlPieces(std::string target, bool& wellFormed) {
    if (target.rfind("http://", 0) == 0) target.erase(0, target.find('/', 7));
    std::vector<std::string> pieces;
    if (target.find('#') != std::string::npos) wellFormed = false;
    const std::size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        std::string decoded;
        if (!segment.empty() && segment[0] == '{') {
            pieces.push_back(segment);  // the gateway's object keeps its punctuation as written
        } else if (PercentDecode(segment, false, decoded)) {
            pieces.push_back(decoded);
        } else {
            wellFormed = false;
        }
        start = end + 1;
    }
    if (q != std::string::npos) FormPieces(target.substr(q + 1), pieces, wellFormed);
    return pieces;
}

// The string literals of a JSON text (double- or single-quoted), unescaped; false when the
// text holds a raw control byte inside a string or a string that does not end.
bool JsonStrings(const std::string& text, std::vector<std::string>& strings) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char quote = text[i];
        if (quote != '"' && quote != '\'') continue;
        std::string s;
        for (++i;; ++i) {
            if (i >= text.size()) return false;
            const char c = text[i];
            if (c == quote) break;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') { s += c; continue; }
            if (++i >= text.size()) return false;
            switch (text[i]) {
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                case 'b': s += '\b'; break;
                case 'f': s += '\f'; break;
                case 'u': {
                    if (i + 4 >= text.size()) return false;
                    int v = 0;
                    for (int k = 1; k <= 4; ++k) {
                        const int h = Hex(text[i + k]);
                        if (h < 0) return false;
                        v = v * 16 + h;
                    }
                    if (v > 0xFF) return false;  // the library escapes single bytes only
                    s += static_cast<char>(v);
                    i += 4;
                    break;
                }
                default: s += text[i];
            }
        }
        strings.push_back(s);
    }
    return true;
}

// Whether any request carries the value at its place, intact; every request must also be
// well-formed for that place's rule.
bool Arrived(const std::vector<ReceivedRequest>& requests, Place place, const std::string& value,
             std::string& why) {
    bool found = false;
    for (const auto& r : requests) {
        bool wellFormed = true;
        std::vector<std::string> pieces = UrlPieces(r.target, wellFormed);
        if (!wellFormed) why += "malformed target: " + r.target.substr(0, 200) + "\n";
        switch (place) {
            case Place::Url:
                break;
            case Place::Form: {
                pieces.clear();
                bool ok = true;
                FormPieces(r.body, pieces, ok);
                if (!ok) why += "malformed form body: " + r.body.substr(0, 200) + "\n";
                break;
            }
            case Place::Json:
            case Place::Tags: {
                pieces.clear();
                if (!JsonStrings(r.body, pieces)) why += "malformed JSON body: " + r.body.substr(0, 200) + "\n";
                break;
            }
            case Place::Gateway: {
                // Each value is JSON-escaped, then percent-encoded, inside the object.
                std::vector<std::string> strings, raw;
                for (const auto& p : pieces) {
                    if (p.empty() || p[0] != '{') continue;
                    if (!JsonStrings(p, raw)) why += "malformed gateway object: " + p.substr(0, 200) + "\n";
                }
                for (const auto& s : raw) {
                    std::string decoded;
                    if (!PercentDecode(s, false, decoded) || !JsonStrings("\"" + decoded + "\"", strings)) {
                        why += "malformed gateway value: " + s.substr(0, 200) + "\n";
                    }
                }
                pieces = strings;
                break;
            }
            case Place::Header:
                pieces.clear();
                for (const auto& line : r.headerLines) {
                    const std::size_t colon = line.find(':');
                    if (colon == std::string::npos) continue;
                    std::string v = line.substr(colon + 1);
                    v.erase(0, v.find_first_not_of(' '));
                    pieces.push_back(v);
                    const std::size_t space = v.find(' ');
                    if (space != std::string::npos) pieces.push_back(v.substr(space + 1));  // "Bearer ..."
                }
                break;
            case Place::Local:
                return true;
        }
        if (place == Place::Tags) {
            // One tag per line: each line is a string of its own.
            found = true;
            std::size_t start = 0;
            while (start <= value.size()) {
                std::size_t end = value.find('\n', start);
                if (end == std::string::npos) end = value.size();
                const std::string tag = value.substr(start, end - start);
                if (!tag.empty() && std::find(pieces.begin(), pieces.end(), tag) == pieces.end()) found = false;
                start = end + 1;
            }
            if (found) return why.empty();
            continue;
        }
        if (std::find(pieces.begin(), pieces.end(), value) != pieces.end()) found = true;
    }
    return found && why.empty();
}

// ---------------------------------------------------------------- one call's arguments

// The arguments of one case: which pointer is null, the value of each text, the capacity
// given for every caller buffer, and the heap blocks that back the buffers and records.
class Args {
public:
    Args(std::vector<std::string> texts, int nullAt, unsigned capacity)
        : texts_(std::move(texts)), nullAt_(nullAt), capacity_(capacity) {}

    // Text argument i (also pointer i).
    const char* T(int i) { return nullAt_ == i ? nullptr : texts_[static_cast<std::size_t>(i)].c_str(); }
    // Pointer argument i, or null.
    template <typename P>
    P* Ptr(int i, P* p) { return nullAt_ == i ? nullptr : p; }
    // Text i into a record field, cut to fit.
    void Fill(char* field, std::size_t size, int i) {
        const std::string& v = texts_[static_cast<std::size_t>(i)];
        const std::size_t n = std::min(v.size(), size - 1);
        std::memcpy(field, v.data(), n);
        field[n] = '\0';
    }
    // A caller buffer of exactly the case's capacity (or of this fixed size).
    char* Buffer(int i, std::size_t fixed = 0) {
        const std::size_t size = fixed ? fixed : capacity_;
        blocks_.emplace_back(new char[size ? size : 1], [](void* p) { delete[] static_cast<char*>(p); });
        // A zero capacity gets a block of its own too; nothing may be written to it.
        if (!size) {
            blocks_.back().reset(new char[0], [](void* p) { delete[] static_cast<char*>(p); });
        } else {
            std::memset(blocks_.back().get(), '#', size);
        }
        return Ptr(i, static_cast<char*>(blocks_.back().get()));
    }
    template <typename Size = unsigned>
    Size* SizeOf(int i) { return Ptr(i, New<Size>(static_cast<Size>(capacity_))); }
    template <typename R>
    R* New(R value = R{}) {
        R* r = new R(value);
        blocks_.emplace_back(r, [](void* p) { delete static_cast<R*>(p); });
        return r;
    }
    template <typename R>
    R* Record(int i) { return Ptr(i, New<R>()); }
    unsigned capacity() const { return capacity_; }

    // A further code the case gave (a setter's value used by a later call), with its export.
    void Also(const char* exportName, int code) { also_.push_back({exportName, code}); }
    std::vector<std::pair<const char*, int>> also_;
    int effective = INT_MIN;  // the code that decides what was sent, when not the case's own

private:
    std::vector<std::string> texts_;
    int nullAt_;
    unsigned capacity_;
    std::vector<std::shared_ptr<void>> blocks_;
};

struct Export {
    const char* name;
    std::vector<TextParam> texts;  // pointer texts first (pointer i = text i), then fields
    int pointers;                  // pointer arguments in all
    std::function<int(Args&)> call;
    bool returnsPointer = false;   // the result is a pointer's presence, not a code
    bool hasBuffers = false;       // takes caller buffers with a size
    bool prepares = false;         // makes requests of its own before the export's call
};

// The defaults for every text: realistic values the success answers fit.
std::vector<std::string> Defaults(const Export& e) {
    std::vector<std::string> d;
    for (const auto& t : e.texts) {
        const std::string name = t.name;
        if (name == "address") d.push_back("127.0.0.1");
        else if (name == "port") d.push_back("1");
        else if (name == "channelKey") d.push_back("k3");
        else if (name == "channelTitle") d.push_back("Third");
        else if (name == "privacyStatus") d.push_back("public");
        else if (name == "format") d.push_back("720p");
        else if (name == "categoryId") d.push_back("20");
        else if (name == "scheduledStartTime") d.push_back("2030-01-01T10:00:00.000Z");
        else if (name == "scheduledEndTime") d.push_back("2030-01-01T12:00:00.000Z");
        else if (name == "settingName") d.push_back("HitboxAppToken");
        else if (name == "credential") d.push_back("0123456789abcdef0123456789abcdef01234567");
        else d.push_back(name + "-1");
    }
    return d;
}

YoutubeOauth2Client* Client(Args& a, int i) {
    auto* c = a.New<YoutubeOauth2Client>();
    std::strcpy(c->clientId, "google-client");
    std::strcpy(c->clientSecret, "google-secret");
    return a.Ptr(i, c);
}

std::uint16_t gPingPort = 0;
std::string PingPort() { return std::to_string(gPingPort); }

using P = Place;

const std::vector<Export>& Exports() {
    static const std::vector<Export> table = {
        // Library
        {"SetVendrelProxy", {{"proxy", P::Local}}, 1, [](Args& a) {
             const int code = SetVendrelProxy(a.T(0));
             if (code == ResultOk) {
                 char back[256];
                 int size = sizeof back;
                 a.Also("GetVendrelProxy", GetVendrelProxy(back, &size));
                 if (std::string(back) != a.T(0)) a.Also("GetVendrelProxy", INT_MIN);  // not kept intact
             }
             SetVendrelProxy("");
             return code;
         }},
        {"GetVendrelProxy", {}, 2, [](Args& a) { return GetVendrelProxy(a.Buffer(0), a.SizeOf<int>(1)); }, false, true},
        {"HelloWorld", {}, 0, [](Args&) { return HelloWorld() ? ResultOk : ResultOk; }, true},
        {"SetVendrelSetting", {{"settingName", P::Local}, {"value", P::Form}}, 2, [](Args& a) {
             // HitboxAppToken goes into the Hitbox exchange's form body.
             const int code = SetVendrelSetting(a.T(0), a.T(1));
             if (code == ResultOk && a.T(0) && a.T(1)) {
                 char token[256];
                 unsigned size = sizeof token;
                 const int then = GetHitBoxAccessToken("request-token", token, &size);
                 a.Also("GetHitBoxAccessToken", then);
                 a.effective = then;
             }
             return code;
         }},
        {"SetVendrelSetting UStreamClientCredential", {{"credential", P::Header}}, 1, [](Args& a) {
             const int code = SetVendrelSetting("UStreamClientCredential", a.T(0));
             a.Also("SetVendrelSetting", code);
             if (code != ResultOk) return code;
             char token[256];
             unsigned size = sizeof token;
             return GetUStreamAccessToken("user", "pass", token, &size);
         }},
        {"VendrelResultName", {}, 0, [](Args&) {
             for (int r : {INT_MIN, -1000, -12, -7, 3, INT_MAX}) {
                 if (!VendrelResultName(r) || !VendrelResultText(r)) return ResultFailed;
             }
             return ResultOk;
         }, true},
        {"GetVendrelVersion", {}, 3, [](Args& a) {
             return GetVendrelVersion(a.Record<int>(0), a.Record<int>(1), a.Record<int>(2)) ? ResultOk : ResultFailed;
         }, true},
        {"GetVendrelLastCallReport", {}, 1, [](Args& a) { return GetVendrelLastCallReport(a.Record<VendrelCallReport>(0)); }},
        // Twitch
        {"SetTwitchClientId", {{"clientId", P::Header}}, 1, [](Args& a) {
             const int code = SetTwitchClientId(a.T(0));
             a.Also("SetTwitchClientId", code);
             if (code != ResultOk) return code;
             char name[256], status[256], game[256];
             unsigned s1 = sizeof name, s2 = sizeof status, s3 = sizeof game;
             const int then = GetTwitchChannelInfo("tw-token", name, &s1, status, &s2, game, &s3);
             SetTwitchClientId("twitch-client");
             return then;
         }},
        {"GetTwitchIngestServerCount", {}, 1, [](Args& a) { return GetTwitchIngestServerCount(a.Record<int>(0)); }},
        {"GetTwitchIngestServer", {}, 4, [](Args& a) {
             return GetTwitchIngestServer(0, a.Buffer(0), a.SizeOf(1), a.Buffer(2), a.SizeOf(3));
         }, false, true},
        {"GetTwitchStreamKeybyImplicitGrant", {{"accessToken", P::Header}}, 3, [](Args& a) {
             return GetTwitchStreamKeybyImplicitGrant(a.T(0), a.Buffer(1), a.SizeOf(2));
         }, false, true},
        {"GetTwitchChannelInfo", {{"accessToken", P::Header}}, 7, [](Args& a) {
             return GetTwitchChannelInfo(a.T(0), a.Buffer(1), a.SizeOf(2), a.Buffer(3), a.SizeOf(4), a.Buffer(5), a.SizeOf(6));
         }, false, true},
        {"SetTwitchChannelInfo", {{"accessToken", P::Header}, {"channel", P::Url}, {"status", P::Json}, {"game", P::Json}}, 4,
         [](Args& a) { return SetTwitchChannelInfo(a.T(0), a.T(1), a.T(2), a.T(3)); }},
        {"GetJustinTVStreamKey", {{"login", P::Url}, {"password", P::Url}}, 4, [](Args& a) {
             return GetJustinTVStreamKey(a.T(0), a.T(1), a.Buffer(2), a.SizeOf(3));
         }, false, true},
        {"SendTwitchDeviceCodeRequest", {{"clientId", P::Form}, {"scopes", P::Form}}, 3, [](Args& a) {
             return SendTwitchDeviceCodeRequest(a.T(0), a.T(1), a.Record<TwitchDeviceCode>(2));
         }},
        {"GetTwitchDeviceAccessToken", {{"clientId", P::Form}, {"scopes", P::Form}, {"deviceCode", P::Form}}, 8,
         [](Args& a) {
             return GetTwitchDeviceAccessToken(a.T(0), a.T(1), a.T(2), a.Buffer(3), a.SizeOf(4), a.Buffer(5), a.SizeOf(6),
                                               a.Record<int>(7));
         }, false, true},
        // Its buffers are of the size that is always enough (less is refused before a request).
        {"RefreshTwitchAccessToken", {{"clientId", P::Form}, {"clientSecret", P::Form}, {"refreshToken", P::Form}}, 8,
         [](Args& a) {
             return RefreshTwitchAccessToken(a.T(0), a.T(1), a.T(2), a.Buffer(3, VENDREL_TWITCH_TOKEN_CAPACITY),
                                             a.Ptr(4, a.New<unsigned>(VENDREL_TWITCH_TOKEN_CAPACITY)),
                                             a.Buffer(5, VENDREL_TWITCH_TOKEN_CAPACITY),
                                             a.Ptr(6, a.New<unsigned>(VENDREL_TWITCH_TOKEN_CAPACITY)), a.Record<int>(7));
         }},
        {"CheckTwitchAccessToken", {{"accessToken", P::Header}}, 8, [](Args& a) {
             return CheckTwitchAccessToken(a.T(0), a.Buffer(1), a.SizeOf(2), a.Buffer(3), a.SizeOf(4), a.Buffer(5),
                                           a.SizeOf(6), a.Record<int>(7));
         }, false, true},
        {"InitPingService", {{"address", P::Local}, {"port", P::Local}}, 2, [](Args& a) {
             PingService* probe = InitPingService(a.T(0), a.T(1));
             if (probe) ClosePingService(probe);
             return probe ? ResultOk : ResultInvalidArgument;
         }, true},
        {"TwitchPing", {{"address", P::Local}, {"port", P::Local}}, 3, [](Args& a) {
             std::string port = a.T(1) && std::string(a.T(1)) == "1" ? PingPort() : (a.T(1) ? a.T(1) : "");
             return TwitchPing(a.T(0), a.T(1) ? port.c_str() : nullptr, a.Record<int>(2));
         }},
        {"DoTwitchPing", {}, 4, [](Args& a) {
             PingService* probe = InitPingService("127.0.0.1", PingPort().c_str());
             const int code = DoTwitchPing(a.Ptr(0, probe), a.Record<int>(1), a.Record<int>(2), a.Record<double>(3));
             ClosePingService(probe);
             return code;
         }},
        {"ClosePingService", {}, 1, [](Args& a) {
             PingService* probe = InitPingService("127.0.0.1", PingPort().c_str());
             const int code = ClosePingService(a.Ptr(0, probe));
             if (code != ResultOk || !probe) ClosePingService(probe);
             return code;
         }},
        // Hitbox
        {"GetHITBOXCheckAccessToken", {{"token", P::Url}}, 3, [](Args& a) {
             return GetHITBOXCheckAccessToken(a.T(0), a.Buffer(1, 6), a.Record<int>(2));
         }},
        {"GetHITBOXCheckUserAccess", {{"userName", P::Url}}, 3, [](Args& a) {
             return GetHITBOXCheckUserAccess(a.T(0), a.Buffer(1, 6), a.Record<int>(2));
         }},
        {"GetHitBoxAccessTokenByAccount", {{"login", P::Json}, {"password", P::Json}}, 4, [](Args& a) {
             return GetHitBoxAccessTokenByAccount(a.T(0), a.T(1), a.Buffer(2), a.SizeOf(3));
         }, false, true},
        {"GetHitBoxAccessToken", {{"requestToken", P::Form}}, 3, [](Args& a) {
             return GetHitBoxAccessToken(a.T(0), a.Buffer(1), a.SizeOf(2));
         }, false, true},
        {"GetHitBoxUserName", {{"authToken", P::Url}}, 3, [](Args& a) {
             return GetHitBoxUserName(a.T(0), a.Buffer(1), a.SizeOf(2));
         }, false, true},
        {"GetHITBOXIngestServerCount", {}, 1, [](Args& a) { return GetHITBOXIngestServerCount(a.Record<int>(0)); }},
        {"GetHITBOXIngestServer", {}, 4, [](Args& a) {
             return GetHITBOXIngestServer(0, a.Buffer(0), a.SizeOf(1), a.Buffer(2), a.SizeOf(3));
         }, false, true},
        {"GetHitBoxStreamKey", {{"authToken", P::Url}, {"channel", P::Url}}, 4, [](Args& a) {
             return GetHitBoxStreamKey(a.T(0), a.T(1), a.Buffer(2), a.SizeOf(3));
         }, false, true},
        // UStream
        {"GetUStreamAccessToken", {{"userName", P::Form}, {"password", P::Form}}, 4, [](Args& a) {
             return GetUStreamAccessToken(a.T(0), a.T(1), a.Buffer(2), a.SizeOf(3));
         }, false, true},
        {"GetUStreamChannelCount", {{"accessToken", P::Header}}, 2, [](Args& a) {
             return GetUStreamChannelCount(a.T(0), a.Record<int>(1));
         }},
        {"GetUStreamChannelInfo", {{"accessToken", P::Header}}, 5, [](Args& a) {
             return GetUStreamChannelInfo(a.T(0), 2, a.Buffer(1), a.SizeOf(2), a.Buffer(3), a.SizeOf(4));
         }, false, true},
        {"GetUStreamChannelUrl", {{"accessToken", P::Header}, {"channelKey", P::Local}}, 4, [](Args& a) {
             return GetUStreamChannelUrl(a.T(0), a.T(1), a.Buffer(2), a.SizeOf(3));
         }, false, true},
        {"GetUStreamChannelList", {{"accessToken", P::Header}}, 3, [](Args& a) {
             UStreamChannelEntry** list = a.Record<UStreamChannelEntry*>(2);
             const int code = GetUStreamChannelList(a.T(0), a.Record<int>(1), list);
             if (list) FreeUStreamChannelList(list);
             return code;
         }},
        {"FreeUStreamChannelList", {}, 1, [](Args& a) {
             UStreamChannelEntry** list = a.Record<UStreamChannelEntry*>(0);
             if (list) *list = nullptr;
             return FreeUStreamChannelList(list) == ResultOk || !list ? ResultOk : ResultFailed;
         }, true},
        {"GetUStreamChannelCountBy3rdParty", {{"userName", P::Url}}, 2, [](Args& a) {
             return GetUStreamChannelCountBy3rdParty(a.T(0), a.Record<int>(1));
         }},
        {"GetUStreamChannelNameBy3rdParty", {{"userName", P::Url}}, 3, [](Args& a) {
             return GetUStreamChannelNameBy3rdParty(a.T(0), 1, a.Buffer(1), a.SizeOf(2));
         }, false, true},
        {"GetUStreamUrlStreamBy3rdParty", {{"userName", P::Gateway}, {"password", P::Local}, {"channelUrlName", P::Gateway}}, 7,
         [](Args& a) {
             return GetUStreamUrlStreamBy3rdParty(a.T(0), a.T(1), a.T(2), a.Buffer(3), a.SizeOf<int>(4), a.Buffer(5),
                                                  a.SizeOf<int>(6));
         }, false, true},
        {"GetUStreamUrlStream", {{"accessToken", P::Header}, {"channelTitle", P::Local}, {"streamNameSuffix", P::Local}}, 7,
         [](Args& a) {
             return GetUStreamUrlStream(a.T(0), a.T(1), a.T(2), a.Buffer(3), a.SizeOf(4), a.Buffer(5), a.SizeOf(6));
         }, false, true},
        // NicoNico
        {"GetNicoNicoStreamURLandURL", {{"mail", P::Form}, {"password", P::Form}}, 7, [](Args& a) {
             return GetNicoNicoStreamURLandURL(a.T(0), a.T(1), a.Buffer(2), a.SizeOf(3), a.Buffer(4), a.SizeOf(5),
                                               a.Record<int>(6));
         }, false, true},
        // YouTube account
        {"SendYoutubeOauth2Request", {{"clientId", P::Form}}, 2, [](Args& a) {
             return SendYoutubeOauth2Request(a.T(0), a.Record<YoutubeDeviceCode>(1));
         }},
        {"SendYoutubeUploadOauth2Request", {{"clientId", P::Form}}, 2, [](Args& a) {
             return SendYoutubeUploadOauth2Request(a.T(0), a.Record<YoutubeDeviceCode>(1));
         }},
        {"GetYoutubeAccessToken",
         {{"code", P::Form}, {"clientId", P::Form, 256}, {"clientSecret", P::Form, 256}}, 7, [](Args& a) {
             YoutubeOauth2Client* client = Client(a, 1);
             if (client) a.Fill(client->clientId, sizeof client->clientId, 1), a.Fill(client->clientSecret, 256, 2);
             return GetYoutubeAccessToken(client, a.T(0), a.Buffer(2), a.SizeOf(3), a.Record<int>(4), a.Buffer(5), a.SizeOf(6));
         }, false, true},
        {"RefreshYoutubeAccessToken",
         {{"refreshToken", P::Form}, {"clientId", P::Form, 256}, {"clientSecret", P::Form, 256}}, 5, [](Args& a) {
             YoutubeOauth2Client* client = Client(a, 1);
             if (client) a.Fill(client->clientId, sizeof client->clientId, 1), a.Fill(client->clientSecret, 256, 2);
             return RefreshYoutubeAccessToken(client, a.T(0), a.Buffer(2), a.SizeOf(3), a.Record<int>(4));
         }, false, true},
        {"CheckYoutubeAccessTokenValid", {{"accessToken", P::Header}}, 3, [](Args& a) {
             return CheckYoutubeAccessTokenValid(Client(a, 1), a.T(0), a.Record<int>(2));
         }},
        {"GetYoutubeUserInfo", {{"accessToken", P::Header}}, 5, [](Args& a) {
             return GetYoutubeUserInfo(a.T(0), a.Buffer(1), a.SizeOf(2), a.Buffer(3), a.SizeOf(4));
         }, false, true},
        {"GetYoutubeUserName", {{"accessToken", P::Header}}, 3, [](Args& a) {
             return GetYoutubeUserName(a.T(0), a.Buffer(1), a.SizeOf(2));
         }, false, true},
        // YouTube live
        {"GetYoutubeBroadcastList", {{"accessToken", P::Header}}, 3, [](Args& a) {
             YoutubeBroadcastList* list = GetYoutubeBroadcastList(Client(a, 1), a.T(0), a.Record<int>(2));
             FreeYoutubeBroadcastList(list);
             return list ? ResultOk : ResultInvalidArgument;
         }, true},
        {"GetYoutubeBroadcastInfo", {}, 2, [](Args& a) {
             int count = 0;
             YoutubeOauth2Client client{};
             YoutubeBroadcastList* list = GetYoutubeBroadcastList(&client, "ya29.token", &count);
             const int code = GetYoutubeBroadcastInfo(a.Ptr(0, list), 1, a.Record<YoutubeBroadcastInfo>(1));
             FreeYoutubeBroadcastList(list);
             return code;
         }, false, false, true},
        {"FreeYoutubeBroadcastList", {}, 1, [](Args& a) {
             int count = 0;
             YoutubeOauth2Client client{};
             YoutubeBroadcastList* list = GetYoutubeBroadcastList(&client, "ya29.token", &count);
             const int code = FreeYoutubeBroadcastList(a.Ptr(0, list));
             if (!a.Ptr(0, list)) FreeYoutubeBroadcastList(list);
             return code;
         }, false, false, true},
        {"SetYoutubeBroadcastInfo",
         {{"accessToken", P::Header}, {"id", P::Json, 256}, {"title", P::Json, 256}, {"description", P::Json, 10240},
          {"privacyStatus", P::Json, 12}},
         3, [](Args& a) {
             YoutubeBroadcastInfo* info = a.Record<YoutubeBroadcastInfo>(2);
             if (info) {
                 a.Fill(info->id, sizeof info->id, 1), a.Fill(info->title, sizeof info->title, 2);
                 a.Fill(info->description, sizeof info->description, 3);
                 a.Fill(info->privacyStatus, sizeof info->privacyStatus, 4);
             }
             return SetYoutubeBroadcastInfo(Client(a, 1), a.T(0), info);
         }},
        {"GetYoutubeStreamInfo", {{"accessToken", P::Header}, {"streamId", P::Url}}, 4, [](Args& a) {
             return GetYoutubeStreamInfo(Client(a, 2), a.T(0), a.T(1), a.Record<YoutubeStreamInfo>(3));
         }},
        {"SetYoutubeStreamInfo", {{"accessToken", P::Header}, {"streamId", P::Json}, {"format", P::Json}}, 4,
         [](Args& a) { return SetYoutubeStreamInfo(Client(a, 3), a.T(0), a.T(1), a.T(2)); }},
        {"GetDefaultStreamEX", {{"accessToken", P::Header}}, 4, [](Args& a) {
             return GetDefaultStreamEX(Client(a, 1), a.T(0), a.Record<YoutubeBroadcastInfo>(2), a.Record<YoutubeStreamInfo>(3));
         }},
        {"CreateStreamNow",
         {{"accessToken", P::Header}, {"title", P::Json, 256}, {"description", P::Json, 10240}, {"format", P::Json, 10},
          {"videoTitle", P::Json, 256}, {"tags", P::Tags, 256}, {"categoryId", P::Json, 10}},
         6, [](Args& a) {
             YoutubeBroadcastInfo* info = a.Record<YoutubeBroadcastInfo>(2);
             YoutubeStreamInfo* stream = a.Record<YoutubeStreamInfo>(3);
             YoutubeVideoInfo* video = a.Record<YoutubeVideoInfo>(4);
             if (info) a.Fill(info->title, 256, 1), a.Fill(info->description, 10240, 2), std::strcpy(info->privacyStatus, "public");
             if (stream) a.Fill(stream->format, 10, 3);
             if (video) a.Fill(video->title, 256, 4), a.Fill(video->tags, 256, 5), a.Fill(video->categoryId, 10, 6);
             return CreateStreamNow(Client(a, 1), a.T(0), info, stream, video, a.Buffer(5, 1024));
         }},
        {"SetYoutubeLiveStatus", {{"accessToken", P::Header}, {"broadcastId", P::Url}}, 3, [](Args& a) {
             return SetYoutubeLiveStatus(Client(a, 2), a.T(0), a.T(1), 1);
         }},
        {"GetYoutubeBroadcastEventStatus", {{"accessToken", P::Header}, {"broadcastId", P::Url}, {"streamId", P::Url}}, 6,
         [](Args& a) {
             return GetYoutubeBroadcastEventStatus(Client(a, 3), a.T(0), a.T(1), a.T(2), a.Record<int>(4), a.Record<int>(5));
         }},
        {"DeleteYoutubeBroadcastEvent", {{"accessToken", P::Header}, {"broadcastId", P::Url}, {"streamId", P::Url}}, 4,
         [](Args& a) { return DeleteYoutubeBroadcastEvent(Client(a, 3), a.T(0), a.T(1), a.T(2)); }},
        {"StartYoutubeStreaming", {}, 0, [](Args&) { return StartYoutubeStreaming() == ResultOk ? ResultOk : ResultFailed; }, true},
        {"GetYoutubeBroadcastVideoInfo", {{"accessToken", P::Header}, {"videoId", P::Url}}, 4, [](Args& a) {
             return GetYoutubeBroadcastVideoInfo(Client(a, 2), a.T(0), a.T(1), a.Record<YoutubeVideoInfo>(3));
         }},
        {"SetYoutubeBroadcastVideoInfo",
         {{"accessToken", P::Header}, {"videoId", P::Json}, {"title", P::Json, 256}, {"tags", P::Tags, 256},
          {"categoryId", P::Json, 10}},
         4, [](Args& a) {
             YoutubeVideoInfo* video = a.Record<YoutubeVideoInfo>(3);
             if (video) a.Fill(video->title, 256, 2), a.Fill(video->tags, 256, 3), a.Fill(video->categoryId, 10, 4);
             return SetYoutubeBroadcastVideoInfo(Client(a, 2), a.T(0), a.T(1), video);
         }},
        {"GetYoutubeCategoryList", {{"accessToken", P::Header}, {"regionCode", P::Url}, {"hl", P::Url}}, 6, [](Args& a) {
             YoutubeCategory* categories = new YoutubeCategory[3]();  // room for the answer's three
             const int code = GetYoutubeCategoryList(Client(a, 3), a.T(0), a.T(1), a.T(2), a.Ptr(4, categories),
                                                     a.Record<int>(5));
             delete[] categories;
             return code;
         }},
        {"GetYoutubeCategoryListEx", {{"accessToken", P::Header}, {"regionCode", P::Url}, {"hl", P::Url}}, 6, [](Args& a) {
             const int capacity = static_cast<int>(std::min(a.capacity(), 2u));
             YoutubeCategory* categories = new YoutubeCategory[capacity]();
             const int code = GetYoutubeCategoryListEx(Client(a, 3), a.T(0), a.T(1), a.T(2), a.Ptr(4, categories), capacity,
                                                       a.Record<int>(5));
             delete[] categories;
             return code;
         }, false, true},
        {"CreateYoutubeBroadcastEvent",
         {{"accessToken", P::Header}, {"title", P::Json, 256}, {"description", P::Json, 10240}, {"privacyStatus", P::Json, 10},
          {"format", P::Json, 10}, {"videoTitle", P::Json, 256}, {"tags", P::Tags, 256}, {"categoryId", P::Json, 10}},
         5, [](Args& a) {
             YoutubeBroadcastInfo* info = a.Record<YoutubeBroadcastInfo>(2);
             YoutubeStreamInfo* stream = a.Record<YoutubeStreamInfo>(3);
             YoutubeVideoInfo* video = a.Record<YoutubeVideoInfo>(4);
             // The privacy status goes through the event record's 10-byte field on its way.
             if (info) a.Fill(info->title, 256, 1), a.Fill(info->description, 10240, 2), a.Fill(info->privacyStatus, 12, 3);
             if (stream) a.Fill(stream->format, 10, 4);
             if (video) a.Fill(video->title, 256, 5), a.Fill(video->tags, 256, 6), a.Fill(video->categoryId, 10, 7);
             return CreateYoutubeBroadcastEvent(Client(a, 1), a.T(0), info, stream, video, 1);
         }},
        {"CreateYoutubeBroadcastEventEx",
         {{"accessToken", P::Header}, {"title", P::Json, 256}, {"description", P::Json, 10240}, {"privacyStatus", P::Json, 10},
          {"scheduledStartTime", P::Json, 128}, {"scheduledEndTime", P::Json, 128}, {"format", P::Json, 10},
          {"videoTitle", P::Json, 256}, {"tags", P::Tags, 256}, {"categoryId", P::Json, 10}},
         5, [](Args& a) {
             YoutubeBroadcastEvent* event = a.Record<YoutubeBroadcastEvent>(2);
             YoutubeStreamInfo* stream = a.Record<YoutubeStreamInfo>(3);
             YoutubeVideoInfo* video = a.Record<YoutubeVideoInfo>(4);
             if (event) {
                 a.Fill(event->title, 256, 1), a.Fill(event->description, 10240, 2), a.Fill(event->privacyStatus, 10, 3);
                 a.Fill(event->scheduledStartTime, 128, 4), a.Fill(event->scheduledEndTime, 128, 5);
             }
             if (stream) a.Fill(stream->format, 10, 6);
             if (video) a.Fill(video->title, 256, 7), a.Fill(video->tags, 256, 8), a.Fill(video->categoryId, 10, 9);
             return CreateYoutubeBroadcastEventEx(Client(a, 1), a.T(0), event, stream, video);
         }},
        // Encoder recommendations
        {"GetCdnSupportVideoFormat", {}, 1, [](Args& a) { return GetCdnSupportVideoFormat(1, a.Record<int>(0)); }},
        {"GetCdnRecommendationList", {}, 2, [](Args& a) {
             CdnRecommendationList** list = a.Record<CdnRecommendationList*>(0);
             const int code = GetCdnRecommendationList(1, 1, list, a.Record<int>(1));
             if (list) FreeCdnRecommendationList(*list);
             return code;
         }},
        {"GetCdnRecommendation", {}, 2, [](Args& a) {
             CdnRecommendationList* list = nullptr;
             int count = 0;
             GetCdnRecommendationList(1, 1, &list, &count);
             const int code = GetCdnRecommendation(a.Ptr(0, list), 0, a.Record<CdnRecommendationItem>(1));
             FreeCdnRecommendationList(list);
             return code;
         }},
        {"FreeCdnRecommendationList", {}, 1, [](Args& a) {
             CdnRecommendationList* list = nullptr;
             int count = 0;
             GetCdnRecommendationList(1, 1, &list, &count);
             const int code = FreeCdnRecommendationList(a.Ptr(0, list));
             if (!a.Ptr(0, list)) FreeCdnRecommendationList(list);
             return code;
         }, true},
    };
    return table;
}

const char* Family(const std::string& name) {
    if (name.find("Vendrel") != std::string::npos || name == "HelloWorld") return "library";
    if (name.find("Youtube") != std::string::npos || name == "CreateStreamNow" || name == "GetDefaultStreamEX") return "youtube";
    if (name.find("Twitch") != std::string::npos || name.find("JustinTV") != std::string::npos ||
        name.find("Ping") != std::string::npos) {
        return "twitch";
    }
    if (name.find("HITBOX") != std::string::npos || name.find("HitBox") != std::string::npos) return "hitbox";
    if (name.find("UStream") != std::string::npos) return "ustream";
    if (name.find("NicoNico") != std::string::npos) return "niconico";
    return "cdn";
}

// The export whose documented results a case's code is checked against.
std::string Documented(const std::string& name) { return name.substr(0, name.find(' ')); }

bool KeepsSetting(const std::string& name) {
    return name.rfind("SetVendrel", 0) == 0 || name == "SetTwitchClientId";
}

class BadInput : public ServiceTest {
protected:
    void SetUp() override {
#ifdef SIGPIPE
        std::signal(SIGPIPE, SIG_IGN);
#endif
        ServiceTest::SetUp();
        for (FakeServer* s : {&tlsServer, &plainServer}) s->SetHandler(SuccessAnswer);
        gPingPort = plainServer.port();
        Configure(false);
    }
    void TearDown() override {
        SetTwitchClientId("");
        ServiceTest::TearDown();
    }

    void Configure(bool thirdParty) {
        vendrel::ResetSettings();
        ASSERT_EQ(SetVendrelSetting("ServiceApi", "original"), 0);
        ASSERT_EQ(SetVendrelSetting("CaBundle", TrustedCaFile().c_str()), 0);
        for (const char* host : {"TwitchApiHost", "HitboxApiHost", "UStreamWebHost", "UStreamApiHost",
                                 "GoogleAccountsHost", "GoogleApisHost", "TwitchIdHost"}) {
            PointAt(host, tlsServer);
        }
        for (const char* host : {"TwitchWebHost", "UStreamGatewayHost"}) PointAt(host, plainServer);
        // The third-party calls read the XML API over plain HTTP.
        if (thirdParty) PointAt("UStreamApiHost", plainServer);
        ASSERT_EQ(SetVendrelSetting("NicoSecureHost", "localhost"), 0);
        ASSERT_EQ(SetVendrelSetting("NicoSecurePort", std::to_string(tlsServer.port()).c_str()), 0);
        ASSERT_EQ(SetVendrelSetting("NicoLiveHost", "localhost"), 0);
        ASSERT_EQ(SetVendrelSetting("NicoLivePort", std::to_string(plainServer.port()).c_str()), 0);
        ASSERT_EQ(SetTwitchClientId("twitch-client"), 0);
        int count = 0;  // the ingest lists that the by-position calls read
        ASSERT_EQ(GetTwitchIngestServerCount(&count), 0);
        ASSERT_EQ(GetHITBOXIngestServerCount(&count), 0);
    }

    std::vector<ReceivedRequest> Sent() {
        std::vector<ReceivedRequest> all;
        for (FakeServer* s : {&tlsServer, &plainServer}) {
            for (auto& r : s->Requests()) all.push_back(std::move(r));
            s->ClearRequests();
        }
        return all;
    }

    // Runs one case; the code's checks common to every kind of case.
    int Run(const Export& e, Args& a, const std::string& label) {
        const int code = e.call(a);
        if (!e.returnsPointer) {
            EXPECT_TRUE(IsDocumentedResult(Documented(e.name), code)) << e.name << " [" << label << "] gave " << code;
        }
        for (const auto& [name, also] : a.also_) {
            EXPECT_TRUE(IsDocumentedResult(name, also)) << e.name << " [" << label << "] then " << name << " gave " << also
                                                        << (also == INT_MIN ? " (the kept value differs)" : "");
        }
        return a.effective != INT_MIN ? a.effective : code;
    }

    FakeServer tlsServer;
    FakeServer plainServer{FakeServer::Tls::None};
};

TEST_F(BadInput, EveryExportTakesNullZeroAndHostileTextsSafely) {
    struct Counts { int nulls = 0, zeros = 0, texts = 0, good = 0; };
    std::map<std::string, Counts> families;
    std::map<std::string, int> refusals;
    std::map<std::string, int> nullsTaken;  // null pointers that the export takes (documented as optional)  // -2 for texts without a line break, by export
    for (const Export& e : Exports()) {
        const bool thirdParty = std::string(e.name).find("By3rdParty") != std::string::npos;
        Configure(thirdParty);
        Sent();
        Counts& n = families[Family(e.name)];
        const auto after = [&] {
            if (KeepsSetting(e.name)) Configure(thirdParty);
            Sent();
        };

        {  // the realistic values: a success
            Args a(Defaults(e), -1, 256);
            const int code = Run(e, a, "good");
            EXPECT_EQ(code, ResultOk) << e.name << " fails with realistic values";
            ++n.good;
            after();
        }
        for (int k = 0; k < e.pointers; ++k) {
            Args a(Defaults(e), k, 256);
            const std::string label = "null pointer " + std::to_string(k);
            const int code = Run(e, a, label);
            const auto sent = Sent();
            if (code == ResultOk) ++nullsTaken[e.name];
            if (code == ResultInvalidArgument && !e.prepares) {
                EXPECT_TRUE(sent.empty()) << e.name << " [" << label << "] sent a request";
            }
            ++n.nulls;
            after();
        }
        if (e.hasBuffers) {
            Args a(Defaults(e), -1, 0);
            const int code = Run(e, a, "zero capacities");
            EXPECT_NE(code, ResultOk) << e.name << " succeeds with no room for its outputs";
            ++n.zeros;
            after();
        }
        for (std::size_t i = 0; i < e.texts.size(); ++i) {
            const TextParam& param = e.texts[i];
            for (const BadText& bad : BadTexts()) {
                std::vector<std::string> texts = Defaults(e);
                texts[i] = bad.value;
                Args a(texts, -1, 256);
                const std::string label = std::string(param.name) + " = " + bad.label;
                const int code = Run(e, a, label);
                const auto sent = Sent();
                const std::string expected = param.field ? bad.value.substr(0, param.field - 1) : bad.value;
                ++n.texts;
                if (param.place == Place::Header && HasLineBreak(expected)) {
                    EXPECT_EQ(code, ResultInvalidArgument) << e.name << " [" << label << "] a line break in a header value";
                }
                if (code == ResultInvalidArgument) {
                    EXPECT_TRUE(sent.empty()) << e.name << " [" << label << "] refused, yet sent " << sent.size();
                    if (!HasLineBreak(expected) && param.place != Place::Local) {
                        ++refusals[std::string(e.name) + " " + label];
                    }
                } else if (param.place != Place::Local) {
                    std::string why;
                    EXPECT_TRUE(Arrived(sent, param.place, expected, why))
                        << e.name << " [" << label << "] gave " << code << ", the value did not arrive intact ("
                        << sent.size() << " requests)\n" << why
                        << (sent.empty() ? std::string() : sent.back().method + " " + sent.back().target.substr(0, 300) +
                                                              "\n" + sent.back().body.substr(0, 300));
                }
                after();
            }
        }
    }
    int total = 0;
    std::printf("[ bad input ] %-9s %6s %6s %6s %6s %6s\n", "family", "good", "null", "zero", "text", "all");
    for (const auto& [family, c] : families) {
        const int all = c.good + c.nulls + c.zeros + c.texts;
        total += all;
        std::printf("[ bad input ] %-9s %6d %6d %6d %6d %6d\n", family.c_str(), c.good, c.nulls, c.zeros, c.texts, all);
    }
    std::printf("[ bad input ] %d cases over %zu table rows\n", total, Exports().size());
    for (const auto& [what, count] : nullsTaken) std::printf("[ bad input ] null taken: %s x%d\n", what.c_str(), count);
    for (const auto& [what, count] : refusals) std::printf("[ bad input ] refused: %s\n", what.c_str());
}

}  // namespace
