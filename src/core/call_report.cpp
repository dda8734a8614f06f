#include "core/call_report.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/record_fields.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"

namespace vendrel::report {
namespace {

constexpr char kMask[] = "***";

// A secret shorter than this is masked only where it stands as a whole token: a two-letter
// password would otherwise mask half of every message.
constexpr std::size_t kShortestAnywhere = 4;

struct SecretForm {
    std::string value;
    bool anyCase;  // hexadecimal digits only (a digest): either case is the same secret
};

// The report's texts, in the order of the record.
enum Text : std::size_t {
    kStep,
    kMethod,
    kHost,
    kTransportText,
    kTransportDetail,
    kServiceReason,
    kServiceMessage,
    kLeftBehind,
    kTexts
};

// A text as the call noted it. The record receives it cleaned and masked when the report is
// read or the call ends, not at every note: cleaning each exchange's texts as they came
// cost a call more than the rest of our own work around libcurl. The text is kept until the
// call ends, so that a secret registered after it was noted is masked in all of it.
struct NotedText {
    std::string raw;       // cut to what can reach the field once masked
    bool pending = false;  // not yet cleaned into the record
};

// Where a reading of a secret's forms has got to: in the text, and in the secret.
struct Reading {
    std::size_t end;
    std::size_t pos;
    bool operator==(const Reading& other) const { return end == other.end && pos == other.pos; }
};

struct ThreadReport {
    VendrelCallReport record{};
    NotedText texts[kTexts];
    bool ended = false;  // the call is over: its noted texts are gone, the record holds them
    std::vector<SecretForm> secrets;
    std::size_t longestSecret = 0;
    // The settings whose proxy credentials were registered: the call's pin keeps them
    // for every exchange of the call.
    bool proxyRegistered = false;
    unsigned proxyGeneration = 0;
    long wait = 0;
    // The cleaning's work areas, kept from call to call so that a warm thread allocates none.
    std::string cleaned;
    std::string masked;
    std::vector<Reading> readings;
    std::vector<Reading> next;
    std::vector<std::size_t> ends;  // of the readings that spelled a whole secret
};

thread_local ThreadReport gReport;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.';
}

// One way the text spells a piece of a secret: `width` characters of the text stand for
// the next `bytes` bytes of the secret.
struct Spelling {
    std::size_t width;
    std::size_t bytes;
};
constexpr std::size_t kMostSpellings = 8;

// A code point's UTF-8 bytes into `out`; their count, 0 for a surrogate or one past Unicode.
std::size_t Utf8(unsigned long point, char (&out)[4]) {
    if ((point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 0;
    if (point < 0x80) {
        out[0] = static_cast<char>(point);
        return 1;
    }
    if (point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (point >> 6));
        out[1] = static_cast<char>(0x80 | (point & 0x3F));
        return 2;
    }
    if (point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (point >> 12));
        out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (point >> 18));
    out[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (point & 0x3F));
    return 4;
}

// `digits` hexadecimal digits at `at` as a number, or -1.
long HexNumber(std::string_view text, std::size_t at, std::size_t digits) {
    if (text.size() - at < digits) return -1;
    long value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int digit = HexValue(text[at + i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The code point of a JSON escape \uXXXX at `at` (a surrogate pair read as one) and the
// escape's width, or 0.
std::size_t JsonUnicodeEscape(std::string_view text, std::size_t at, unsigned long& point) {
    if (text.compare(at, 2, "\\u") != 0) return 0;
    const long high = HexNumber(text, at + 2, 4);
    if (high < 0) return 0;
    if (high >= 0xD800 && high <= 0xDBFF && text.compare(at + 6, 2, "\\u") == 0) {
        const long low = HexNumber(text, at + 8, 4);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            point = 0x10000 + ((static_cast<unsigned long>(high) - 0xD800) << 10) +
                    (static_cast<unsigned long>(low) - 0xDC00);
            return 12;
        }
    }
    point = static_cast<unsigned long>(high);
    return 6;
}

// The code point of an HTML character reference at `at` ("&#39;", "&#x27;", or one of
// "&quot;", "&amp;", "&lt;", "&gt;", "&apos;", as services escape their messages) and its
// width, or 0.
std::size_t HtmlReference(std::string_view text, std::size_t at, unsigned long& point) {
    if (text[at] != '&') return 0;
    const std::size_t semicolon = text.find(';', at);
    if (semicolon == std::string_view::npos || semicolon - at > 10) return 0;
    const std::string_view name = text.substr(at + 1, semicolon - at - 1);
    const std::size_t width = semicolon - at + 1;
    static constexpr std::pair<std::string_view, char> kNames[] = {
        {"quot", '"'}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}};
    for (const auto& [entity, character] : kNames) {
        if (name == entity) {
            point = static_cast<unsigned char>(character);
            return width;
        }
    }
    if (name.size() < 2 || name[0] != '#') return 0;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 7) return 0;
    unsigned long value = 0;
    for (const char c : digits) {
        const int digit = hex ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return 0;
        value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    point = value;
    return width;
}

// The forms in which the text spells the secret's next bytes (from `pos`) at `at`: as they
// are, percent-encoded once or twice (either hex case), '+' for a blank as in a form body,
// a JSON escape (\uXXXX of any character, a surrogate pair for one beyond the BMP) or an
// HTML character reference. `out` receives each; returns how many.
std::size_t Spellings(std::string_view text, std::size_t at, std::string_view secret, std::size_t pos,
                      bool anyCase, Spelling (&out)[kMostSpellings]) {
    const char wanted = secret[pos];
    const auto same = [&](char c) { return c == wanted || (anyCase && Lower(c) == Lower(wanted)); };
    // A decoded code point matches when it spells the secret's next bytes.
    const auto point = [&](unsigned long cp) -> std::size_t {
        char bytes[4];
        const std::size_t n = Utf8(cp, bytes);
        if (n == 1) return same(bytes[0]) ? 1 : 0;
        return n && secret.compare(pos, n, bytes, n) == 0 ? n : 0;
    };
    std::size_t n = 0;
    const auto add = [&](std::size_t width, std::size_t bytes) {
        if (bytes && n < kMostSpellings) out[n++] = {width, bytes};
    };
    const char c = text[at];
    if (same(c) || (c == '+' && wanted == ' ')) add(1, 1);
    if (c == '%') {
        const long byte = HexNumber(text, at + 1, 2);
        if (byte >= 0 && same(static_cast<char>(byte))) add(3, 1);
        // "%25" is the percent sign: "%2541" is "A" encoded twice.
        if (byte == 0x25) {
            const long twice = HexNumber(text, at + 3, 2);
            if (twice >= 0 && same(static_cast<char>(twice))) add(5, 1);
        }
    }
    if (c == '\\' && text.size() - at >= 2) {
        const char e = text[at + 1];
        bool escaped = false;
        switch (e) {
            case '"': case '\\': case '/': case '\'': escaped = same(e); break;
            case 'n': escaped = wanted == '\n'; break;
            case 'r': escaped = wanted == '\r'; break;
            case 't': escaped = wanted == '\t'; break;
            case 'b': escaped = wanted == '\b'; break;
            case 'f': escaped = wanted == '\f'; break;
            case 'u': {
                unsigned long cp = 0;
                const std::size_t width = JsonUnicodeEscape(text, at, cp);
                if (width) add(width, point(cp));
                break;
            }
            default: break;
        }
        if (escaped) add(2, 1);
    }
    if (c == '&') {
        unsigned long cp = 0;
        const std::size_t width = HtmlReference(text, at, cp);
        if (width) add(width, point(cp));
    }
    return n;
}

// Whether an occurrence of the secret in any of its forms can start with this character:
// its first character (either case for a digest), '+' for a first blank, or the start of
// a percent-encoding, an escape or an HTML reference. Exactly the characters Spellings
// reads at a secret's start, so that every other one is passed over at once.
bool MayStart(char c, const SecretForm& secret) {
    const char first = secret.value[0];
    return c == first || c == '%' || c == '\\' || c == '&' || (c == '+' && first == ' ') ||
           (secret.anyCase && Lower(c) == Lower(first));
}

// The length of the longest occurrence of the secret that starts at `at`, in any mix of the
// forms above, or 0 when none starts there. A form can be read more than one way ("%25" is
// a percent sign, or the start of a byte encoded twice), so every reading is followed.
std::size_t OccurrenceAt(std::string_view text, std::size_t at, const SecretForm& secret) {
    const std::string_view value = secret.value;
    std::vector<Reading>& readings = gReport.readings;
    std::vector<Reading>& next = gReport.next;
    std::vector<std::size_t>& ends = gReport.ends;
    readings.assign(1, Reading{at, 0});
    ends.clear();
    while (!readings.empty()) {
        next.clear();
        for (const Reading& r : readings) {
            if (r.end >= text.size()) continue;
            Spelling spellings[kMostSpellings];
            const std::size_t n = Spellings(text, r.end, value, r.pos, secret.anyCase, spellings);
            for (std::size_t i = 0; i < n; ++i) {
                const Reading further{r.end + spellings[i].width, r.pos + spellings[i].bytes};
                if (further.pos == value.size()) {
                    ends.push_back(further.end);
                } else if (std::find(next.begin(), next.end(), further) == next.end()) {
                    next.push_back(further);
                }
            }
        }
        readings.swap(next);
    }
    std::size_t longest = 0;
    for (const std::size_t end : ends) {
        if (value.size() < kShortestAnywhere) {
            const bool startsToken = at == 0 || !IsTokenChar(text[at - 1]);
            const bool endsToken = end == text.size() || !IsTokenChar(text[end]);
            if (!startsToken || !endsToken) continue;
        }
        longest = std::max(longest, end - at);
    }
    return longest;
}

// Masks every occurrence of the secret in `text`.
void Mask(std::string& text, const SecretForm& secret) {
    std::string& masked = gReport.masked;
    bool found = false;
    std::size_t copied = 0;  // the text before this is in `masked`
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = MayStart(text[at], secret) ? OccurrenceAt(text, at, secret) : 0;
        if (!length) {
            ++at;
            continue;
        }
        if (!found) masked.clear();
        found = true;
        masked.append(text, copied, at - copied);
        masked += kMask;
        at += length;
        copied = at;
    }
    if (!found) return;
    masked.append(text, copied, std::string::npos);
    text.swap(masked);
}

// How much of a text can reach a field of `room` bytes once masked: an occurrence that
// begins inside the field ends at most this far beyond it (a byte is written in eleven
// characters at the most, as &#x0000FF; or an escape of it).
std::size_t Window(std::size_t room) { return room + 11 * gReport.longestSecret; }

// Where each text's field lies in the record, and its size.
struct Place {
    std::size_t offset;
    std::size_t room;
};
constexpr Place kPlaces[kTexts] = {
    {offsetof(VendrelCallReport, step), sizeof VendrelCallReport::step},
    {offsetof(VendrelCallReport, method), sizeof VendrelCallReport::method},
    {offsetof(VendrelCallReport, host), sizeof VendrelCallReport::host},
    {offsetof(VendrelCallReport, transportText), sizeof VendrelCallReport::transportText},
    {offsetof(VendrelCallReport, transportDetail), sizeof VendrelCallReport::transportDetail},
    {offsetof(VendrelCallReport, serviceReason), sizeof VendrelCallReport::serviceReason},
    {offsetof(VendrelCallReport, serviceMessage), sizeof VendrelCallReport::serviceMessage},
    {offsetof(VendrelCallReport, leftBehind), sizeof VendrelCallReport::leftBehind},
};

struct Field {
    char* text;
    std::size_t room;
};

Field FieldOf(std::size_t text) {
    return {reinterpret_cast<char*>(&gReport.record) + kPlaces[text].offset, kPlaces[text].room};
}

// The field receives the text with every registered secret masked and every control
// character blanked, as far as it can show it.
void PutCleaned(Field field, std::string_view text) {
    if (!gReport.secrets.empty()) {
        std::string& cleaned = gReport.cleaned;
        cleaned.assign(text.substr(0, std::min(text.size(), Window(field.room))));
        for (const SecretForm& secret : gReport.secrets) Mask(cleaned, secret);
        text = cleaned;
    }
    CopyCut(field.text, field.room, text);
    const std::size_t shown = std::min(text.size(), field.room - 1);
    for (std::size_t i = 0; i < shown; ++i) {
        char& c = field.text[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
}

void Clear(Text text) {
    gReport.texts[text].raw.clear();
    gReport.texts[text].pending = false;
    // A field is written whole, its rest zeroed: one that starts with a zero is empty.
    const Field field = FieldOf(text);
    if (field.text[0]) std::memset(field.text, 0, field.room);
}

void Note(Text text, std::string_view value) {
    if (value.empty()) return Clear(text);  // most texts of a call that went well
    NotedText& noted = gReport.texts[text];
    noted.raw.assign(value.substr(0, std::min(value.size(), Window(FieldOf(text).room))));
    noted.pending = true;
}

// Cleans every text noted since the record was last cleaned into the record.
void Settle() {
    for (std::size_t t = 0; t < kTexts; ++t) {
        NotedText& noted = gReport.texts[t];
        if (!noted.pending) continue;
        PutCleaned(FieldOf(t), noted.raw);
        noted.pending = false;
    }
}

// Settle where nothing may throw: a text that cannot be cleaned for want of memory is left
// out of the record rather than shown as it came.
void SettleOrLeaveOut() noexcept {
    try {
        Settle();
    } catch (...) {
        for (std::size_t t = 0; t < kTexts; ++t) {
            if (gReport.texts[t].pending) Clear(static_cast<Text>(t));
        }
    }
}

void Remember(std::string_view value) {
    if (value.empty() || value.find_first_not_of('*') == std::string_view::npos) return;
    const bool known = std::any_of(gReport.secrets.begin(), gReport.secrets.end(),
                                   [&](const SecretForm& s) { return s.value == value; });
    if (known) return;
    const bool hex = std::all_of(value.begin(), value.end(), [](char c) { return HexValue(c) >= 0; });
    gReport.longestSecret = std::max(gReport.longestSecret, value.size());
    gReport.secrets.push_back({std::string(value), hex});
}

// The proxy's credentials go with every exchange, and libcurl may quote the proxy's text; a
// proxy may echo the Base64 of "user:password" that Proxy-Authorization: Basic carries.
void RememberProxyCredentials() {
    const unsigned generation = SettingsGeneration();
    if (gReport.proxyRegistered && gReport.proxyGeneration == generation) return;
    gReport.proxyRegistered = true;
    gReport.proxyGeneration = generation;
    const ProxyRoute route = GetProxyRoute();
    Remember(route.user);
    Remember(route.password);
    Remember(route.userAsGiven);
    Remember(route.passwordAsGiven);
    if (route.HasCredentials()) Remember(Base64(route.user + ":" + route.password));
}

}  // namespace

void Begin(const char* exportName) {
    const std::string_view name = exportName ? exportName : "";
    gReport.record = VendrelCallReport{};
    for (NotedText& noted : gReport.texts) {
        noted.raw.clear();
        noted.pending = false;
    }
    gReport.ended = false;
    gReport.secrets.clear();
    gReport.longestSecret = 0;
    gReport.proxyRegistered = false;
    gReport.wait = 0;
    // The library's own export names: nothing to clean, and Begin runs outside the call's
    // frame, where nothing may allocate.
    CopyCut(gReport.record.exportName, name);
}

// A step may name a value of the call (a game, a field): it is cleaned and masked as every
// other text of the report.
void Step(const char* step) { Note(kStep, step ? step : ""); }

void Secret(std::string_view value) {
    if (value.empty()) return;
    Remember(value);
    // NicoNico's answers are read with their bytes 0x80-0xFF blanked, so a value with such
    // bytes is echoed in that form too.
    const auto isHigh = [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; };
    if (std::any_of(value.begin(), value.end(), isHigh)) {
        std::string blanked(value);
        std::replace_if(blanked.begin(), blanked.end(), isHigh, ' ');
        if (blanked.find_first_not_of(' ') != std::string::npos) Remember(blanked);
    }
    // Every text shown so far is masked again, from what was noted (or, once its call has
    // ended, from what the record shows).
    for (std::size_t t = 0; t < kTexts; ++t) {
        NotedText& noted = gReport.texts[t];
        if (gReport.ended && noted.raw.empty()) {
            const Field field = FieldOf(t);
            noted.raw.assign(FieldText(field.text, field.room));
        }
        noted.pending = !noted.raw.empty();
    }
    gReport.ended = false;
}

void NoteExchange(const char* method, std::string_view url, long status, int transportCode,
              std::string_view transportText, std::string_view transportDetail) {
    RememberProxyCredentials();
    Note(kMethod, method ? method : "");
    Note(kHost, UrlHost(url));
    gReport.record.httpStatus = static_cast<int>(status);
    gReport.record.transportCode = transportCode;
    Note(kTransportText, transportText);
    Note(kTransportDetail, transportDetail);
    Clear(kServiceReason);
    Clear(kServiceMessage);
    gReport.wait = 0;
}

void NoteWait(long seconds) { gReport.wait = seconds > 0 ? seconds : 0; }

void ServiceError(std::string_view reason, std::string_view message) {
    Note(kServiceReason, reason);
    Note(kServiceMessage, message);
}

void Refusal(std::string_view why) { ServiceError("", why); }

void LeftBehind(std::string_view what) { Note(kLeftBehind, what); }

int Finish(int result) {
    gReport.record.result = result;
    if (result == ResultOk) {
        Clear(kStep);
        Clear(kServiceReason);
        Clear(kServiceMessage);
        Clear(kLeftBehind);
        gReport.wait = 0;
    }
    // Cleaned while the call's secrets are still known; what was noted goes with them.
    SettleOrLeaveOut();
    for (NotedText& noted : gReport.texts) noted.raw.clear();
    gReport.ended = true;
    gReport.secrets.clear();
    gReport.longestSecret = 0;
    gReport.proxyRegistered = false;
    return result;
}

VendrelCallReport Copy() {
    Settle();
    return gReport.record;
}

long NamedWait() { return gReport.wait; }

std::string_view UrlHost(std::string_view url) {
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#') ++end;
    rest = rest.substr(0, end);
    // Credentials given in the URL itself never reach the report.
    const std::size_t at = rest.rfind('@');
    return at == std::string_view::npos ? rest : rest.substr(at + 1);
}

}  // namespace vendrel::report

extern "C" VENDREL_API int VENDREL_CALL GetVendrelLastCallReport(VendrelCallReport* report) {
    if (!report) return ResultInvalidArgument;
    // Cleaned at the latest here: nothing may throw across the C boundary.
    vendrel::report::SettleOrLeaveOut();
    *report = vendrel::report::Copy();
    return ResultOk;
}

extern "C" VENDREL_API int VENDREL_CALL GetVendrelLastCallRetryAfter(int* seconds) {
    if (!seconds) return ResultInvalidArgument;
    const long wait = vendrel::report::NamedWait();
    *seconds = wait > INT_MAX ? INT_MAX : static_cast<int>(wait);
    return ResultOk;
}
