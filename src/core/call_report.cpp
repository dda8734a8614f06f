/*
 * Keeps one call report per thread in a thread-local record, so no locking is needed. Begin
 * empties it, the noting functions fill its fixed-size fields while the call runs, and Finish
 * settles it. Free texts pass through a mask built from the secrets registered so far, and
 * registering another one masks again what is already stored. The record outlives Finish, until
 * the thread's next Begin.
 */
#include "core/call_report.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "core/record_fields.hpp"

namespace vendrel::report {
namespace {

// Shorter values are not masked: a three-letter "key" would mask half of every message.
constexpr std::size_t kShortestSecret = 4;
constexpr char kMask[] = "***";

struct ThreadReport {
    VendrelCallReport record{};
    std::vector<std::string> secrets;
};

thread_local ThreadReport gReport;

std::string Masked(std::string_view text) {
    std::string out(text);
    for (const std::string& secret : gReport.secrets) {
        // The search resumes behind the mask: "abcd1" found at 6 becomes three characters, so the
        // next search starts at 9.
        for (std::size_t at = out.find(secret); at != std::string::npos;
             at = out.find(secret, at + sizeof kMask - 1)) {
            out.replace(at, secret.size(), kMask);
        }
    }
    return out;
}

template <std::size_t N>
void Put(char (&field)[N], std::string_view text) {
    // Masking comes before the cut, since a secret shortened by the cut would no longer match.
    CopyCut(field, Masked(text));
}

// Masks a field again after a secret was registered late.
template <std::size_t N>
void Remask(char (&field)[N]) {
    const std::string text(FieldText(field));
    if (!text.empty()) Put(field, text);
}

}  // namespace

void Begin(const char* exportName) {
    gReport.record = VendrelCallReport{};
    gReport.secrets.clear();
    CopyCut(gReport.record.exportName, exportName ? exportName : "");
}

void Step(const char* step) { CopyCut(gReport.record.step, step ? step : ""); }

void Secret(std::string_view value) {
    // This also keeps out an empty value, which Masked would find at every position without ever
    // ending.
    if (value.size() < kShortestSecret) return;
    gReport.secrets.emplace_back(value);
    VendrelCallReport& r = gReport.record;
    Remask(r.host);
    Remask(r.transportDetail);
    Remask(r.serviceReason);
    Remask(r.serviceMessage);
    Remask(r.leftBehind);
}

void Exchange(const char* method, std::string_view url, long status, int transportCode,
              std::string_view transportText, std::string_view transportDetail) {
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

// Has to follow Exchange for the same answer, because Exchange empties both fields.
void ServiceError(std::string_view reason, std::string_view message) {
    Put(gReport.record.serviceReason, reason);
    Put(gReport.record.serviceMessage, message);
}

void LeftBehind(std::string_view what) { Put(gReport.record.leftBehind, what); }

int Finish(int result) {
    VendrelCallReport& r = gReport.record;
    r.result = result;
    if (result == ResultOk) {
        CopyCut(r.step, "");
        CopyCut(r.serviceReason, "");
        CopyCut(r.serviceMessage, "");
        CopyCut(r.leftBehind, "");
    }
    // Texts are masked as they are stored, so the finished record no longer needs the values.
    gReport.secrets.clear();
    return result;
}

VendrelCallReport Current() { return gReport.record; }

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

// Starts no report of its own, so repeated reads on one thread give the same record.
extern "C" VENDREL_API int VENDREL_CALL GetVendrelLastCallReport(VendrelCallReport* report) {
    if (!report) return ResultInvalidArgument;
    *report = vendrel::report::Current();
    return ResultOk;
}
