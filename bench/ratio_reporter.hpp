// Prints every figure of a benchmark run as a ratio against its peer measured in the same
// run. Benchmarks are named "<case>/<reader>"; the reader named `ours` is compared with
// every other reader of the same case: ratio = peer's time / our time, so above 1 means
// ours is faster. Each case runs several times (5 unless --benchmark_repetitions says
// otherwise): the ratio is taken from the medians, and each side's spread (highest less
// lowest, over the median) is printed beside it, with the lowest and highest ratio of single
// repetitions, so that a ratio moved by the machine's load or by the compiler's layout of one
// build shows as such.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vendrel::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::string ours = "vendrel") : ours_(std::move(ours)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.str();
            const std::size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            const std::string group = name.substr(0, slash);
            if (!cases_.count(group)) order_.push_back(group);
            Figure& f = cases_[group][name.substr(slash + 1)];
            f.seconds.push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
            auto bytes = run.counters.find("bytes_per_second");
            f.bytesPerSecond.push_back(bytes == run.counters.end() ? 0 : double(bytes->second));
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nmedians of the repetitions; spread = (highest - lowest) / median\n");
        std::printf("%-44s %-18s %10s %10s %8s %8s %8s  %s\n", "case", "peer", "ours MB/s", "peer MB/s",
                    "ratio", "ours +-", "peer +-", "rounds (k-th of ours against k-th of the peer's)");
        for (const std::string& group : order_) {
            const auto& readers = cases_[group];
            auto mine = readers.find(ours_);
            if (mine == readers.end()) continue;
            for (const auto& [reader, figure] : readers) {
                if (reader == ours_) continue;
                const auto [low, high] = RoundRatios(mine->second.seconds, figure.seconds);
                std::printf("%-44s %-18s %10.1f %10.1f %7.2fx %7.1f%% %7.1f%%  %.2f-%.2f\n", group.c_str(),
                            reader.c_str(), Median(mine->second.bytesPerSecond) / 1e6,
                            Median(figure.bytesPerSecond) / 1e6,
                            Median(figure.seconds) / Median(mine->second.seconds),
                            100 * Spread(mine->second.seconds), 100 * Spread(figure.seconds), low, high);
            }
        }
        std::fflush(stdout);
    }

private:
    struct Figure {
        std::vector<double> seconds;
        std::vector<double> bytesPerSecond;
    };
    static double Median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    // The lowest and highest ratio of single repetitions, the k-th of ours against the k-th
    // of the peer's (random interleaving runs them in the same stretch of the run).
    static std::pair<double, double> RoundRatios(const std::vector<double>& ours, const std::vector<double>& peer) {
        double low = 0, high = 0;
        for (std::size_t i = 0; i < ours.size() && i < peer.size(); ++i) {
            if (ours[i] <= 0) continue;
            const double r = peer[i] / ours[i];
            if (i == 0 || r < low) low = r;
            if (i == 0 || r > high) high = r;
        }
        return {low, high};
    }
    static double Spread(const std::vector<double>& v) {
        if (v.empty()) return 0;
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        const double median = Median(v);
        return median > 0 ? (*high - *low) / median : 0;
    }
    std::string ours_;
    std::vector<std::string> order_;
    std::map<std::string, std::map<std::string, Figure>> cases_;
};

// The main of every benchmark program here: 5 repetitions of 0.2 s each, interleaved,
// unless the command line says otherwise.
inline int RunWithRatios(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    const auto given = [&](const char* flag) {
        return std::any_of(args.begin(), args.end(),
                           [flag](const char* a) { return std::strncmp(a, flag, std::strlen(flag)) == 0; });
    };
    static char repetitions[] = "--benchmark_repetitions=5";
    static char minTime[] = "--benchmark_min_time=0.2";
    // Repetitions of every case in a random order, so that a slower moment of a shared
    // machine falls on ours and the peers' alike instead of on one case.
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions")) args.push_back(repetitions);
    if (!given("--benchmark_min_time")) args.push_back(minTime);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace vendrel::bench
