#pragma once
// The YouTube Data API's quota, as a project's meter shows it: every request costs the units
// of its method (https://developers.google.com/youtube/v3/determine_quota_cost), a refused
// one at least a unit, and once the day's budget is spent the API refuses with 403
// "quotaExceeded". The simulator's day is the time since it started or since the ledger was
// last reset (the service refills at midnight Pacific time).
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "sim/json.hpp"

namespace vendrel::sim {

class QuotaLedger {
public:
    // Projects that enable the API get 10,000 units a day.
    static constexpr long long kDefaultBudget = 10000;

    void SetBudget(long long units);
    long long Budget() const;

    // Whether `units` more fit in what is left of the day's budget.
    bool Affords(long long units) const;
    // Books a request of that method ("liveBroadcasts.list") at that many units. The units
    // are also noted for the journal entry this thread is writing (TakeThreadCharge).
    void Charge(const std::string& method, long long units);

    // Every figure back to zero; the budget stays.
    void Reset();

    // {"budget": N, "total": N, "remaining": N, "requests": N,
    //  "methods": {"liveBroadcasts.list": units, ...}, "calls": {"liveBroadcasts.list": requests, ...}}
    Json Report() const;

private:
    mutable std::mutex mutex_;
    long long budget_ = kDefaultBudget;
    long long total_ = 0;
    long long requests_ = 0;
    std::map<std::string, long long> units_;
    std::map<std::string, long long> calls_;
};

// A report as a table: a line per method (requests, units), the total, the budget.
std::string QuotaTable(const Json& report);

// The units booked while this thread answered its current request, once; nothing when the
// request cost none (it was not a YouTube request). Cleared by the taking.
std::optional<long long> TakeThreadCharge();

}  // namespace vendrel::sim
