#include "sim/quota.hpp"

#include <cstdio>

namespace vendrel::sim {
namespace {

// The fake server answers a request and then completes its journal entry on the
// connection's own thread, so a charge noted here belongs to the request being answered.
thread_local std::optional<long long> tCharge;

}  // namespace

void QuotaLedger::SetBudget(long long units) {
    std::lock_guard<std::mutex> lock(mutex_);
    budget_ = units;
}

long long QuotaLedger::Budget() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return budget_;
}

bool QuotaLedger::Affords(long long units) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return total_ + units <= budget_;
}

void QuotaLedger::Charge(const std::string& method, long long units) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        total_ += units;
        ++requests_;
        units_[method] += units;
        ++calls_[method];
    }
    tCharge = tCharge.value_or(0) + units;
}

void QuotaLedger::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    total_ = 0;
    requests_ = 0;
    units_.clear();
    calls_.clear();
}

Json QuotaLedger::Report() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Json methods = Json::object(), calls = Json::object();
    for (const auto& [method, units] : units_) methods[method] = units;
    for (const auto& [method, count] : calls_) calls[method] = count;
    return {{"budget", budget_},   {"total", total_},     {"remaining", budget_ > total_ ? budget_ - total_ : 0},
            {"requests", requests_}, {"methods", methods}, {"calls", calls}};
}

std::string QuotaTable(const Json& report) {
    std::string text;
    char line[160];
    std::snprintf(line, sizeof line, "%-28s %9s %6s\n", "method", "requests", "units");
    text += line;
    const Json& calls = report.at("calls");
    for (const auto& [method, units] : report.at("methods").items()) {
        std::snprintf(line, sizeof line, "%-28s %9lld %6lld\n", method.c_str(), calls.value(method, 0LL),
                      units.get<long long>());
        text += line;
    }
    std::snprintf(line, sizeof line, "%-28s %9lld %6lld\n", "total", report.value("requests", 0LL),
                  report.value("total", 0LL));
    text += line;
    std::snprintf(line, sizeof line, "budget %lld units a day, %lld left\n", report.value("budget", 0LL),
                  report.value("remaining", 0LL));
    return text + line;
}

std::optional<long long> TakeThreadCharge() {
    std::optional<long long> charge = tCharge;
    tCharge.reset();
    return charge;
}

}  // namespace vendrel::sim
