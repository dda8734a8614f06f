// Prints every figure of a benchmark run as a ratio against its peer measured in the same
// run. Benchmarks are named "<case>/<reader>"; the reader named `ours` is compared with
// every other reader of the same case: ratio = peer's time / our time, so above 1 means
// ours is faster.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vendrel::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::string ours = "vendrel") : ours_(std::move(ours)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the median stands for the case; without, the one run.
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.str();
            const std::size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            const std::string group = name.substr(0, slash);
            if (!cases_.count(group)) order_.push_back(group);
            Figure& f = cases_[group][name.substr(slash + 1)];
            if (f.median && !median) continue;
            f.median = median;
            f.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto bytes = run.counters.find("bytes_per_second");
            f.bytesPerSecond = bytes == run.counters.end() ? 0 : double(bytes->second);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-40s %-16s %12s %12s %8s\n", "case", "peer", "ours MB/s", "peer MB/s",
                    "ratio");
        for (const std::string& group : order_) {
            const auto& readers = cases_[group];
            auto mine = readers.find(ours_);
            if (mine == readers.end()) continue;
            for (const auto& [reader, figure] : readers) {
                if (reader == ours_) continue;
                std::printf("%-40s %-16s %12.1f %12.1f %7.2fx\n", group.c_str(), reader.c_str(),
                            mine->second.bytesPerSecond / 1e6, figure.bytesPerSecond / 1e6,
                            figure.seconds / mine->second.seconds);
            }
        }
        std::fflush(stdout);
    }

private:
    struct Figure {
        double seconds = 0;
        double bytesPerSecond = 0;
        bool median = false;
    };
    std::string ours_;
    std::vector<std::string> order_;
    std::map<std::string, std::map<std::string, Figure>> cases_;
};

// The main of every benchmark program here.
inline int RunWithRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace vendrel::bench
