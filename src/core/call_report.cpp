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
#include "core/thread_exit.hpp"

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

// The report of the calling thread's last call, and what it takes to clean it.
class ThreadReport {
public:
    void Begin(std::string_view exportName) {
        record_ = VendrelCallReport{};
        for (NotedText& noted : texts_) {
            noted.raw.clear();
            noted.pending = false;
        }
        ended_ = false;
        secrets_.clear();
        longestSecret_ = 0;
        proxyRegistered_ = false;
        wait_ = 0;
        CopyCut(record_.exportName, exportName);
    }

    void Note(Text text, std::string_view value) {
        if (value.empty()) return Clear(text);  // most texts of a call that went well
        NotedText& noted = texts_[text];
        noted.raw.assign(value.substr(0, std::min(value.size(), Window(kPlaces[text].room))));
        noted.pending = true;
    }

    void Clear(Text text) {
        texts_[text].raw.clear();
        texts_[text].pending = false;
        // A field is written whole, its rest zeroed: one that starts with a zero is empty.
        const Field field = FieldOf(text);
        if (field.text[0]) std::memset(field.text, 0, field.room);
    }

    void NoteTransfer(long status, int transportCode) {
        record_.httpStatus = static_cast<int>(status);
        record_.transportCode = transportCode;
        wait_ = 0;
    }

    void Secret(std::string_view value) {
        Remember(value);
        // NicoNico's answers are read with their bytes 0x80-0xFF blanked, so a value with such
        // bytes is echoed in that form too.
        const auto isHigh = [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; };
        if (std::any_of(value.begin(), value.end(), isHigh)) {
            std::string blanked(value);
            std::replace_if(blanked.begin(), blanked.end(), isHigh, ' ');
            if (blanked.find_first_not_of(' ') != std::string::npos) Remember(blanked);
        }
        // Every text shown so far is masked again, from what was noted (or, once its call
        // has ended, from what the record shows).
        for (std::size_t t = 0; t < kTexts; ++t) {
            NotedText& noted = texts_[t];
            if (ended_ && noted.raw.empty()) {
                const Field field = FieldOf(t);
                noted.raw.assign(FieldText(field.text, field.room));
            }
            noted.pending = !noted.raw.empty();
        }
        ended_ = false;
    }

    // The proxy's credentials go with every exchange, and libcurl may quote the proxy's
    // text; a proxy may echo the Base64 of "user:password" that Proxy-Authorization: Basic
    // carries. The call's settings pin keeps one proxy for all of its exchanges.
    void RememberProxyCredentials() {
        SettingsSnapshot unpinned;
        const SettingsSnapshot& settings = ReadingSnapshot(unpinned);
        if (proxyRegistered_ && proxyGeneration_ == settings.Generation()) return;
        proxyRegistered_ = true;
        proxyGeneration_ = settings.Generation();
        if (settings.Proxy().empty()) return;  // no proxy, no credentials
        const ProxyRoute route = GetProxyRoute();
        Remember(route.user);
        Remember(route.password);
        Remember(route.userAsGiven);
        Remember(route.passwordAsGiven);
        if (route.HasCredentials()) Remember(Base64(route.user + ":" + route.password));
    }

    void NoteWait(long seconds) { wait_ = seconds > 0 ? seconds : 0; }

    int Finish(int result) {
        record_.result = result;
        if (result == ResultOk) {
            Clear(kStep);
            Clear(kServiceReason);
            Clear(kServiceMessage);
            Clear(kLeftBehind);
            wait_ = 0;
        }
        // Cleaned while the call's secrets are still known; what was noted goes with them.
        SettleOrLeaveOut();
        for (NotedText& noted : texts_) noted.raw.clear();
        ended_ = true;
        secrets_.clear();
        longestSecret_ = 0;
        proxyRegistered_ = false;
        return result;
    }

    // Cleans every text noted since the record was last cleaned into the record.
    void Settle() {
        for (std::size_t t = 0; t < kTexts; ++t) {
            NotedText& noted = texts_[t];
            if (!noted.pending) continue;
            PutCleaned(FieldOf(t), noted.raw);
            noted.pending = false;
        }
    }

    // Settle where nothing may throw: a text that cannot be cleaned for want of memory is
    // left out of the record rather than shown as it came.
    void SettleOrLeaveOut() noexcept {
        try {
            Settle();
        } catch (...) {
            for (std::size_t t = 0; t < kTexts; ++t) {
                if (texts_[t].pending) Clear(static_cast<Text>(t));
            }
        }
    }

    const VendrelCallReport& record() const { return record_; }
    long wait() const { return wait_; }

private:
    Field FieldOf(std::size_t text) {
        return {reinterpret_cast<char*>(&record_) + kPlaces[text].offset, kPlaces[text].room};
    }

    // How much of a text can reach a field of `room` bytes once masked: an occurrence that
    // begins inside the field ends at most this far beyond it (a byte is written in eleven
    // characters at the most, as &#x0000FF; or an escape of it).
    std::size_t Window(std::size_t room) const { return room + 11 * longestSecret_; }

    void Remember(std::string_view value) {
        if (value.empty() || value.find_first_not_of('*') == std::string_view::npos) return;
        const bool known = std::any_of(secrets_.begin(), secrets_.end(),
                                       [&](const SecretForm& s) { return s.value == value; });
        if (known) return;
        const bool hex = std::all_of(value.begin(), value.end(), [](char c) { return HexValue(c) >= 0; });
        longestSecret_ = std::max(longestSecret_, value.size());
        secrets_.push_back({std::string(value), hex});
    }

    // The field receives the text with every registered secret masked and every control
    // character blanked, as far as it can show it.
    void PutCleaned(Field field, std::string_view text) {
        text = text.substr(0, std::min(text.size(), Window(field.room)));
        for (const SecretForm& secret : secrets_) text = Masked(text, secret);
        const std::size_t shown = std::min(text.size(), field.room - 1);
        for (std::size_t i = 0; i < shown; ++i) {
            const char c = text[i];
            field.text[i] = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
        }
        std::memset(field.text + shown, 0, field.room - shown);
    }

    // The text with every occurrence of the secret masked: the text itself when it holds
    // none, else one of the two work areas (the one the text is not in). Every form spells
    // each of the secret's bytes in one character or more, so none starts closer to the end
    // than the secret is long.
    std::string_view Masked(std::string_view text, const SecretForm& secret) {
        if (text.size() < secret.value.size()) return text;
        const std::size_t lastStart = text.size() - secret.value.size();
        std::string& out = text.data() == masked_.data() ? cleaned_ : masked_;
        bool found = false;
        std::size_t copied = 0;  // the text before this is in `out`
        for (std::size_t at = 0; at <= lastStart;) {
            const std::size_t length = MayStart(text[at], secret) ? OccurrenceAt(text, at, secret) : 0;
            if (!length) {
                ++at;
                continue;
            }
            if (!found) out.clear();
            found = true;
            out.append(text.substr(copied, at - copied));
            out += kMask;
            at += length;
            copied = at;
        }
        if (!found) return text;
        out.append(text.substr(copied));
        return out;
    }

    // The length of the longest occurrence of the secret that starts at `at`, in any mix of
    // the forms above, or 0 when none starts there. A form can be read more than one way
    // ("%25" is a percent sign, or the start of a byte encoded twice), so every reading is
    // followed.
    std::size_t OccurrenceAt(std::string_view text, std::size_t at, const SecretForm& secret) {
        const std::string_view value = secret.value;
        readings_.assign(1, Reading{at, 0});
        ends_.clear();
        while (!readings_.empty()) {
            next_.clear();
            for (const Reading& r : readings_) {
                if (r.end >= text.size()) continue;
                Spelling spellings[kMostSpellings];
                const std::size_t n = Spellings(text, r.end, value, r.pos, secret.anyCase, spellings);
                for (std::size_t i = 0; i < n; ++i) {
                    const Reading further{r.end + spellings[i].width, r.pos + spellings[i].bytes};
                    if (further.pos == value.size()) {
                        ends_.push_back(further.end);
                    } else if (std::find(next_.begin(), next_.end(), further) == next_.end()) {
                        next_.push_back(further);
                    }
                }
            }
            readings_.swap(next_);
        }
        std::size_t longest = 0;
        for (const std::size_t end : ends_) {
            if (value.size() < kShortestAnywhere) {
                const bool startsToken = at == 0 || !IsTokenChar(text[at - 1]);
                const bool endsToken = end == text.size() || !IsTokenChar(text[end]);
                if (!startsToken || !endsToken) continue;
            }
            longest = std::max(longest, end - at);
        }
        return longest;
    }

    VendrelCallReport record_{};
    NotedText texts_[kTexts];
    bool ended_ = false;  // the call is over: its noted texts are gone, the record holds them
    std::vector<SecretForm> secrets_;
    std::size_t longestSecret_ = 0;
    bool proxyRegistered_ = false;  // for the settings of proxyGeneration_
    unsigned proxyGeneration_ = 0;
    long wait_ = 0;
    // The cleaning's work areas, kept from call to call so that a warm thread allocates none.
    std::string cleaned_;
    std::string masked_;
    std::vector<Reading> readings_;
    std::vector<Reading> next_;
    std::vector<std::size_t> ends_;  // of the readings that spelled a whole secret
};

// The thread's report lives on the heap and is freed as the thread ends (see
// core/thread_exit.hpp for why it is not a thread_local object itself).
thread_local ThreadReport* tReport = nullptr;

void ReleaseReport(void* report) { delete static_cast<ThreadReport*>(report); }

// Whether the thread's last try to make its report found no memory.
thread_local bool tReportLost = false;

// What a thread without a report reads: nothing, or that its last call had no memory for one.
VendrelCallReport NoReport() {
    VendrelCallReport record{};
    if (tReportLost) record.result = ResultOutOfMemory;
    return record;
}

// The calling thread's report, made at its first call; null when there is no memory for it
// (the call then gives ResultOutOfMemory and does nothing).
ThreadReport* Current() noexcept {
    if (tReport) return tReport;
    ThreadReport* report = nullptr;
    try {
        report = new ThreadReport;
    } catch (...) {
        tReportLost = true;
        return nullptr;
    }
    if (!thread_exit::ReleaseAtExit(report, ReleaseReport)) {
        delete report;
        tReportLost = true;
        return nullptr;
    }
    tReport = report;
    tReportLost = false;
    return report;
}

}  // namespace

// The library's own export names: nothing to clean, and Begin runs outside the call's frame,
// where nothing may allocate but the thread's report itself, once.
bool Begin(const char* exportName) {
    ThreadReport* report = Current();
    if (report) report->Begin(exportName ? exportName : "");
    return report != nullptr;
}

// A step may name a value of the call (a game, a field): it is cleaned and masked as every
// other text of the report.
void Step(const char* step) {
    if (ThreadReport* report = Current()) report->Note(kStep, step ? step : "");
}

void Secret(std::string_view value) {
    ThreadReport* report = Current();
    if (report && !value.empty()) report->Secret(value);
}

void NoteExchange(const char* method, std::string_view url, long status, int transportCode,
              std::string_view transportText, std::string_view transportDetail) {
    ThreadReport* report = Current();
    if (!report) return;
    report->RememberProxyCredentials();
    report->Note(kMethod, method ? method : "");
    report->Note(kHost, UrlHost(url));
    report->NoteTransfer(status, transportCode);
    report->Note(kTransportText, transportText);
    report->Note(kTransportDetail, transportDetail);
    report->Clear(kServiceReason);
    report->Clear(kServiceMessage);
}

void NoteWait(long seconds) {
    if (ThreadReport* report = Current()) report->NoteWait(seconds);
}

void ServiceError(std::string_view reason, std::string_view message) {
    ThreadReport* report = Current();
    if (!report) return;
    report->Note(kServiceReason, reason);
    report->Note(kServiceMessage, message);
}

void Refusal(std::string_view why) { ServiceError("", why); }

void LeftBehind(std::string_view what) {
    if (ThreadReport* report = Current()) report->Note(kLeftBehind, what);
}

int Finish(int result) {
    ThreadReport* report = Current();
    return report ? report->Finish(result) : result;
}

namespace {

// The report for the host: cleaned at the latest here, where nothing may throw.
VendrelCallReport CopyOrLeaveOut() {
    ThreadReport* report = tReport;  // reading makes no report
    if (!report) return NoReport();
    report->SettleOrLeaveOut();
    return report->record();
}

}  // namespace

VendrelCallReport Copy() {
    ThreadReport* report = tReport;
    if (!report) return NoReport();
    report->Settle();
    return report->record();
}

long NamedWait() {
    const ThreadReport* report = tReport;
    return report ? report->wait() : 0;
}

std::string_view UrlHost(std::string_view url) {
    std::size_t scheme = url.find(':');
    while (scheme != std::string_view::npos && url.compare(scheme, 3, "://") != 0) {
        scheme = url.find(':', scheme + 1);
    }
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    // Credentials given in the URL itself never reach the report: the host starts after
    // the last "@" before the path.
    std::size_t host = start;
    std::size_t end = start;
    for (; end < url.size(); ++end) {
        const char c = url[end];
        if (c == '/' || c == '?' || c == '#') break;
        if (c == '@') host = end + 1;
    }
    return url.substr(host, end - host);
}

}  // namespace vendrel::report

extern "C" VENDREL_API int VENDREL_CALL GetVendrelLastCallReport(VendrelCallReport* report) {
    if (!report) return ResultInvalidArgument;
    *report = vendrel::report::CopyOrLeaveOut();
    return ResultOk;
}

extern "C" VENDREL_API int VENDREL_CALL GetVendrelLastCallRetryAfter(int* seconds) {
    if (!seconds) return ResultInvalidArgument;
    const long wait = vendrel::report::NamedWait();
    *seconds = wait > INT_MAX ? INT_MAX : static_cast<int>(wait);
    return ResultOk;
}
