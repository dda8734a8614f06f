// The answer of a command: text on the terminal or one JSON object (--json); failures in
// the library's words and its call report; the exit status for each result code; the
// nearest name for a typo; the wait indicator; aligned tables.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "common/edit_distance.hpp"
#include "cli.hpp"
#include "failure_text.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

using nlohmann::json;

// The report is a copy taken when the failure is reported; EmitJsonAnswer prints this copy and
// does not ask the library again.
struct Failure {
    std::string function;
    int code = ResultFailed;
    std::string message;
    VendrelCallReport report{};
};

struct Answer {
    bool json = false;
    nlohmann::json data = nlohmann::json::object();
    std::optional<Failure> failure;
    // The report of the call that decided the answer, when later calls only read what it
    // fetched (an ingest list's entries after the refresh that asked the service).
    std::optional<VendrelCallReport> deciding;
};

// One answer per process, shared by the functions below. It has no lock: the indicator's thread
// does not touch it.
Answer& TheAnswer() {
    static Answer answer;
    return answer;
}

VendrelCallReport LastReport() {
    VendrelCallReport report{};
    GetVendrelLastCallReport(&report);
    return report;
}

json ReportJson(const VendrelCallReport& r) {
    return {
        {"exportName", ReportField(r.exportName)},
        {"step", ReportField(r.step)},
        {"method", ReportField(r.method)},
        {"host", ReportField(r.host)},
        {"httpStatus", r.httpStatus},
        {"transportCode", r.transportCode},
        {"transportText", ReportField(r.transportText)},
        {"transportDetail", ReportField(r.transportDetail)},
        {"serviceReason", ReportField(r.serviceReason)},
        {"serviceMessage", ReportField(r.serviceMessage)},
        {"leftBehind", ReportField(r.leftBehind)},
        {"result", r.result},
    };
}

// Columns as a terminal shows UTF-8: continuation bytes take no room of their own.
std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (const char c : text) {
        // "é" is the bytes 0xC3 0xA9; masked they give 0xC0, which counts, and 0x80, which does
        // not, so the width is 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    }
    return width;
}

bool StderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// The indicator's state, shared by its drawing thread and the output helpers.
struct Indicator {
    std::mutex lock;
    std::condition_variable wake;
    bool running = false;
    // A count rather than a flag, so that holds may overlap; the line stays away until the last
    // one ends.
    int holds = 0;
    bool drawn = false;
    long long shown = -1;  // the seconds on the line drawn
    std::chrono::steady_clock::time_point since;
    std::thread thread;

    // With `lock` held.
    void Erase() {
        if (drawn) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            drawn = false;
        }
        // Restarted even when nothing was drawn, so each output begins a new quiet second and a
        // new count.
        since = std::chrono::steady_clock::now();
    }
};

Indicator& TheIndicator() {
    static Indicator indicator;
    return indicator;
}

// The first second goes by silently: most calls are answered within it.
constexpr auto kQuietStart = std::chrono::seconds(1);

}  // namespace

std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
    const auto bare = [](const std::string& name) {
        return name.substr(std::min(name.find_first_not_of('-'), name.size()));
    };
    const std::string typed = bare(word);
    std::string best;
    std::size_t bestDistance = 0;
    for (const auto& candidate : candidates) {
        const std::size_t distance = tools::EditDistance(word, candidate);
        const bool near = distance <= std::max<std::size_t>(2, candidate.size() / 3);
        const bool holds = typed.size() >= 4 && bare(candidate).find(typed) != std::string::npos;
        if ((near || holds) && (best.empty() || distance < bestDistance)) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

UsageError UnknownName(const std::string& message, const std::string& word,
                       const std::vector<std::string>& candidates) {
    const std::string nearest = Nearest(word, candidates);
    return UsageError(nearest.empty() ? message : message + "; did you mean '" + nearest + "'?",
                      nearest);
}

std::string DescribeResult(int code) {
    return std::to_string(code) + " (" + VendrelResultName(code) + ": " +
           VendrelResultText(code) + ")";
}

int ReportFailure(const char* function, int code) {
    const VendrelCallReport report = LastReport();
    const std::string line = FailureLine(function, code, VendrelResultName(code),
                                         VendrelResultText(code), report, ProxyInUse());
    Answer& answer = TheAnswer();
    answer.failure = Failure{function, code, line, report};
    if (!answer.json) {
        std::fflush(stdout);
        WaitIndicator::Clear();
        std::fprintf(stderr, "%s\n", Printable(line).c_str());
    }
    return ExitStatusForFailure(function, code, report);
}

int ReportFailureText(const char* function, int code, const std::string& message) {
    Answer& answer = TheAnswer();
    const VendrelCallReport report = LastReport();
    answer.failure = Failure{function, code, message, report};
    if (!answer.json) {
        std::fflush(stdout);
        WaitIndicator::Clear();
        std::fprintf(stderr, "%s\n", Printable(message).c_str());
    }
    return ExitStatusForFailure(function, code, report);
}

namespace {
std::string& TheProxy() {
    static std::string proxy;
    return proxy;
}
}  // namespace

void SetProxyInUse(const std::string& address) { TheProxy() = address; }

const std::string& ProxyInUse() { return TheProxy(); }

bool JsonMode() { return TheAnswer().json; }

void SetJsonMode(bool json) { TheAnswer().json = json; }

nlohmann::json& Data() { return TheAnswer().data; }

void Say(const std::string& text) {
    if (JsonMode()) return;
    WaitIndicator::Clear();
    std::printf("%s\n", Printable(text).c_str());
    std::fflush(stdout);
}

void Note(const std::string& text) {
    WaitIndicator::Clear();
    // In JSON mode standard output carries the one object and nothing else, so notes go to
    // standard error.
    std::FILE* out = JsonMode() ? stderr : stdout;
    std::fprintf(out, "%s\n", Printable(text).c_str());
    std::fflush(out);
}

void KeepDecidingReport() { TheAnswer().deciding = LastReport(); }

void EmitJsonAnswer(const std::string& command, int exitStatus, const std::string& error,
                    const std::string& suggestion) {
    const Answer& answer = TheAnswer();
    json out = {{"schemaVersion", kJsonSchemaVersion},
                {"command", command},
                {"ok", exitStatus == kExitOk},
                {"exitCode", exitStatus}};
    if (answer.failure) {
        const Failure& failure = *answer.failure;
        out["function"] = failure.function;
        out["error"] = failure.message;
        out["result"] = failure.code;
        out["resultName"] = VendrelResultName(failure.code);
        out["resultText"] = VendrelResultText(failure.code);
        out["report"] = ReportJson(failure.report);
    } else if (!error.empty()) {
        // The program was called the wrong way, or could not finish its own part: no
        // export decided the outcome.
        out["error"] = error;
        if (!suggestion.empty()) out["suggestion"] = suggestion;
    } else {
        // A command that reads a verdict from a refusal (a token check says "not valid") ends
        // well with the library's code of that refusal: the result is the report's, so the
        // two never disagree.
        const VendrelCallReport report = answer.deciding ? *answer.deciding : LastReport();
        const int result = report.exportName[0] && report.result < 0 ? report.result : ResultOk;
        out["result"] = result;
        out["resultName"] = VendrelResultName(result);
        out["resultText"] = VendrelResultText(result);
        out["report"] = ReportJson(report);
    }
    out["data"] = answer.data;
    const std::string text = out.dump(2, ' ', false, json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

WaitIndicator::WaitIndicator() {
    // Leaves running false, which tells the destructor that there is no thread to join.
    if (JsonMode() || !StderrIsTerminal()) return;
    Indicator& state = TheIndicator();
    std::lock_guard<std::mutex> guard(state.lock);
    state.running = true;
    state.since = std::chrono::steady_clock::now();
    state.thread = std::thread([&state] {
        std::unique_lock<std::mutex> held(state.lock);
        while (state.running) {
            // Waiting releases the lock, so Clear and Hold can get in between. An early wake-up
            // does no harm, as the conditions are tested again.
            state.wake.wait_for(held, std::chrono::milliseconds(250));
            if (!state.running || state.holds > 0) continue;
            const auto waited = std::chrono::steady_clock::now() - state.since;
            if (waited < kQuietStart) continue;
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
            if (state.drawn && seconds == state.shown) continue;  // redrawn once a second
            state.shown = seconds;
            std::fprintf(stderr, "\r\033[Kwaiting for the service... %lld s",
                         static_cast<long long>(seconds));
            std::fflush(stderr);
            state.drawn = true;
        }
        // Runs with the lock held again, so the line is gone before join returns.
        state.Erase();
    });
}

WaitIndicator::~WaitIndicator() {
    Indicator& state = TheIndicator();
    {
        // The inner block frees the lock before join; the thread needs it to leave its wait, and
        // joining while holding it would never end.
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.running) return;
        state.running = false;
    }
    state.wake.notify_all();
    state.thread.join();
}

void WaitIndicator::Clear() {
    Indicator& state = TheIndicator();
    std::lock_guard<std::mutex> guard(state.lock);
    state.Erase();
}

WaitIndicator::Hold::Hold() {
    Indicator& state = TheIndicator();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.holds;
    state.Erase();
}

WaitIndicator::Hold::~Hold() {
    Indicator& state = TheIndicator();
    std::lock_guard<std::mutex> guard(state.lock);
    --state.holds;
    // Time spent under the hold, such as at a prompt, is not counted as waiting for the service.
    state.since = std::chrono::steady_clock::now();
}

Table::Table(std::string listKey, std::vector<Column> columns)
    : listKey_(std::move(listKey)), columns_(std::move(columns)) {}

void Table::Add(const std::string& label, const std::string& key, Cell value) {
    // Rows added without a key get an empty one here, so keys_[i] keeps belonging to rows_[i].
    keys_.resize(rows_.size());
    keys_.push_back(key);
    rows_.push_back({Cell(label), std::move(value)});
}

void Table::Print(std::FILE* out) const {
    std::vector<std::string> headers;
    for (const auto& column : columns_) headers.push_back(column.header);
    std::vector<std::size_t> widths;
    auto measure = [&widths](const std::vector<std::string>& row) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Measures the Printable form, because that is what gets printed; the raw text could
            // have another width and misalign the columns.
            widths[i] = std::max(widths[i], DisplayWidth(Printable(row[i])));
        }
    };
    std::vector<std::vector<std::string>> texts;
    for (const auto& row : rows_) {
        std::vector<std::string> text;
        for (const auto& cell : row) text.push_back(cell.text);
        texts.push_back(std::move(text));
    }
    measure(headers);
    for (const auto& row : texts) measure(row);
    auto print = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string cell = Printable(row[i]);
            line += cell;
            // Pads to the column's width plus two: "id" in a column of 6 gets 6 spaces. The last
            // cell gets none, so lines carry no padding at the end.
            if (i + 1 < row.size()) line.append(widths[i] - DisplayWidth(cell) + 2, ' ');
        }
        std::fprintf(out, "%s\n", line.c_str());
    };
    if (!headers.empty()) print(headers);
    for (const auto& row : texts) print(row);
    std::fflush(out);
}

void Table::Emit() const {
    if (!JsonMode()) {
        WaitIndicator::Clear();
        Print(stdout);
        return;
    }
    // With a list key each row becomes an object under the columns' keys; without one, each keyed
    // row becomes a field of its own.
    if (!listKey_.empty()) {
        json list = json::array();
        for (const auto& row : rows_) {
            json item = json::object();
            for (std::size_t i = 0; i < row.size() && i < columns_.size(); ++i) {
                item[columns_[i].key] = row[i].value;
            }
            list.push_back(std::move(item));
        }
        Data()[listKey_] = std::move(list);
        return;
    }
    for (std::size_t i = 0; i < rows_.size() && i < keys_.size(); ++i) {
        // Cell 0 is the label, cell 1 the value. Rows without a key appear in the text only.
        if (!keys_[i].empty() && rows_[i].size() > 1) Data()[keys_[i]] = rows_[i][1].value;
    }
}

}  // namespace vendrel::cli
