#include "core/call_report.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/record_fields.hpp"
#include "core/settings.hpp"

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

struct ThreadReport {
    VendrelCallReport record{};
    std::vector<SecretForm> secrets;
    std::size_t longestSecret = 0;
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

// The widths of the forms in which the text spells `wanted` at `at`: as it is,
// percent-encoded (either hex case), '+' for a blank as in a form body, or a JSON escape.
// `widths` receives each (at most three); returns how many.
std::size_t Spellings(std::string_view text, std::size_t at, char wanted, bool anyCase,
                      std::size_t (&widths)[3]) {
    const auto same = [&](char c) { return c == wanted || (anyCase && Lower(c) == Lower(wanted)); };
    std::size_t n = 0;
    const char c = text[at];
    const std::size_t left = text.size() - at;
    if (same(c) || (c == '+' && wanted == ' ')) widths[n++] = 1;
    if (c == '%' && left >= 3) {
        const int high = HexValue(text[at + 1]);
        const int low = HexValue(text[at + 2]);
        if (high >= 0 && low >= 0 && same(static_cast<char>(high * 16 + low))) widths[n++] = 3;
    }
    if (c == '\\' && left >= 2) {
        const char e = text[at + 1];
        bool escaped = false;
        switch (e) {
            case '"': case '\\': case '/': case '\'': escaped = same(e); break;
            case 'n': escaped = wanted == '\n'; break;
            case 'r': escaped = wanted == '\r'; break;
            case 't': escaped = wanted == '\t'; break;
            case 'b': escaped = wanted == '\b'; break;
            case 'f': escaped = wanted == '\f'; break;
            case 'u':
                if (left >= 6 && text[at + 2] == '0' && text[at + 3] == '0') {
                    const int high = HexValue(text[at + 4]);
                    const int low = HexValue(text[at + 5]);
                    if (high >= 0 && high < 8 && low >= 0 && same(static_cast<char>(high * 16 + low))) {
                        widths[n++] = 6;
                    }
                }
                break;
            default: break;
        }
        if (escaped) widths[n++] = 2;
    }
    return n;
}

// The length of the longest occurrence of the secret that starts at `at`, in any mix of the
// forms above, or 0 when none starts there. A form can be read more than one way ("%25" is
// a percent sign, or the three characters), so every reading is followed.
std::size_t OccurrenceAt(std::string_view text, std::size_t at, const SecretForm& secret) {
    std::size_t first[3];
    if (Spellings(text, at, secret.value[0], secret.anyCase, first) == 0) return 0;
    std::vector<std::size_t> ends{at};
    std::vector<std::size_t> next;
    for (const char wanted : secret.value) {
        next.clear();
        for (const std::size_t end : ends) {
            if (end >= text.size()) continue;
            std::size_t widths[3];
            const std::size_t n = Spellings(text, end, wanted, secret.anyCase, widths);
            for (std::size_t i = 0; i < n; ++i) {
                if (std::find(next.begin(), next.end(), end + widths[i]) == next.end()) {
                    next.push_back(end + widths[i]);
                }
            }
        }
        if (next.empty()) return 0;
        ends.swap(next);
    }
    std::size_t longest = 0;
    for (const std::size_t end : ends) {
        if (secret.value.size() < kShortestAnywhere) {
            const bool startsToken = at == 0 || !IsTokenChar(text[at - 1]);
            const bool endsToken = end == text.size() || !IsTokenChar(text[end]);
            if (!startsToken || !endsToken) continue;
        }
        longest = std::max(longest, end - at);
    }
    return longest;
}

// The text with every registered secret masked and every control character blanked, as far
// as a field of `room` bytes can show it.
std::string Cleaned(std::string_view text, std::size_t room) {
    if (text.empty()) return {};  // most fields of a call that went well
    // An occurrence that begins inside the field ends at most this far beyond it (a byte
    // is written in six characters at the most, as \u00XX).
    const std::size_t window = room + 6 * gReport.longestSecret;
    std::string out(text.substr(0, std::min(text.size(), window)));
    for (const SecretForm& secret : gReport.secrets) {
        std::string masked;
        masked.reserve(out.size());
        for (std::size_t at = 0; at < out.size();) {
            const std::size_t length = OccurrenceAt(out, at, secret);
            if (length) {
                masked += kMask;
                at += length;
            } else {
                masked += out[at++];
            }
        }
        out.swap(masked);
    }
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return out;
}

template <std::size_t N>
void Put(char (&field)[N], std::string_view text) {
    CopyCut(field, Cleaned(text, N));
}

// Masks a field again after a secret was registered late.
template <std::size_t N>
void Remask(char (&field)[N]) {
    const std::string text(FieldText(field));
    if (!text.empty()) Put(field, text);
}

void Remember(std::string value) {
    if (value.empty() || value.find_first_not_of('*') == std::string::npos) return;
    const bool known = std::any_of(gReport.secrets.begin(), gReport.secrets.end(),
                                   [&](const SecretForm& s) { return s.value == value; });
    if (known) return;
    const bool hex = std::all_of(value.begin(), value.end(), [](char c) { return HexValue(c) >= 0; });
    gReport.longestSecret = std::max(gReport.longestSecret, value.size());
    gReport.secrets.push_back({std::move(value), hex});
}

// The proxy's credentials go with every exchange, and libcurl may quote the proxy's text.
void RememberProxyCredentials() {
    const ProxyRoute route = GetProxyRoute();
    Remember(route.user);
    Remember(route.password);
    Remember(route.userAsGiven);
    Remember(route.passwordAsGiven);
}

}  // namespace

void Begin(const char* exportName) {
    const std::string_view name = exportName ? exportName : "";
    gReport.record = VendrelCallReport{};
    gReport.secrets.clear();
    gReport.longestSecret = 0;
    CopyCut(gReport.record.exportName, name);
}

void Step(const char* step) {
    CopyCut(gReport.record.step, step ? step : "");
}

void Secret(std::string_view value) {
    if (value.empty()) return;
    Remember(std::string(value));
    // NicoNico's answers are read with their bytes 0x80-0xFF blanked, so a value with such
    // bytes is echoed in that form too.
    std::string blanked(value);
    bool high = false;
    for (char& c : blanked) {
        if (static_cast<unsigned char>(c) & 0x80) c = ' ', high = true;
    }
    if (high && blanked.find_first_not_of(' ') != std::string::npos) Remember(std::move(blanked));
    VendrelCallReport& r = gReport.record;
    Remask(r.host);
    Remask(r.transportDetail);
    Remask(r.serviceReason);
    Remask(r.serviceMessage);
    Remask(r.leftBehind);
}

void NoteExchange(const char* method, std::string_view url, long status, int transportCode,
              std::string_view transportText, std::string_view transportDetail) {
    RememberProxyCredentials();
    VendrelCallReport& r = gReport.record;
    CopyCut(r.method, method ? method : "");
    Put(r.host, UrlHost(url));
    r.httpStatus = static_cast<int>(status);
    r.transportCode = transportCode;
    Put(r.transportText, transportText);
    Put(r.transportDetail, transportDetail);
    CopyCut(r.serviceReason, "");
    CopyCut(r.serviceMessage, "");
}

void ServiceError(std::string_view reason, std::string_view message) {
    Put(gReport.record.serviceReason, reason);
    Put(gReport.record.serviceMessage, message);
}

void Refusal(std::string_view why) { ServiceError("", why); }

void LeftBehind(std::string_view what) {
    Put(gReport.record.leftBehind, what);
}

int Finish(int result) {
    VendrelCallReport& r = gReport.record;
    r.result = result;
    if (result == ResultOk) {
        CopyCut(r.step, "");
        CopyCut(r.serviceReason, "");
        CopyCut(r.serviceMessage, "");
        CopyCut(r.leftBehind, "");
    }
    gReport.secrets.clear();
    gReport.longestSecret = 0;
    return result;
}

VendrelCallReport Copy() { return gReport.record; }

std::string_view UrlHost(std::string_view url) {
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    const std::size_t end = rest.find_first_of("/?#");
    rest = rest.substr(0, end);
    // Credentials given in the URL itself never reach the report.
    const std::size_t at = rest.rfind('@');
    return at == std::string_view::npos ? rest : rest.substr(at + 1);
}

}  // namespace vendrel::report

extern "C" VENDREL_API int VENDREL_CALL GetVendrelLastCallReport(VendrelCallReport* report) {
    if (!report) return ResultInvalidArgument;
    *report = vendrel::report::Copy();
    return ResultOk;
}
