#pragma once
// Repetitions of one measurement, with the median that stands for it and the spread
// (lowest and highest) that says how far one run can be trusted on a busy machine.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vendrel::bench {

struct Figures {
    std::vector<double> values;
    double median() const {
        if (values.empty()) return 0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double low() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double high() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
    bool failed() const {
        return values.empty() || std::any_of(values.begin(), values.end(), [](double v) { return v < 0; });
    }
    // "12.3 [11.9-13.0]"
    std::string Text(const char* format = "%.3f") const {
        char m[32], l[32], h[32], out[112];
        std::snprintf(m, sizeof m, format, median());
        std::snprintf(l, sizeof l, format, low());
        std::snprintf(h, sizeof h, format, high());
        std::snprintf(out, sizeof out, "%s [%s-%s]", m, l, h);
        return out;
    }
};

// CPU time this process has used so far (all its threads, user and system), microseconds.
inline double ProcessCpuUs() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

// One measurement: its value, and the CPU time the process spent per call on it (user and
// system, microseconds) where the case measures that.
struct Sample {
    double value;
    double cpuUs = -1;
    Sample(double v, double cpu = -1) : value(v), cpuUs(cpu) {}  // NOLINT: a bare value is a sample
};

// One contender of a case: its measurement and the figures it adds to.
struct Contender {
    std::function<Sample()> measure;
    Figures* values;
    Figures* cpu;  // null where the case does not measure CPU
};

// Runs each contender's measurement `repetitions` times, in a random order within every
// round, so that neither always runs first (on a warmer cache, or just after the other's
// connections were made) and a slow moment of the machine falls on any of them alike.
inline void Interleaved(int repetitions, const std::vector<Contender>& contenders) {
    static std::mt19937 shuffle{std::random_device{}()};
    std::vector<const Contender*> order;
    for (const Contender& c : contenders) {
        if (c.measure) order.push_back(&c);
    }
    for (int i = 0; i < repetitions; ++i) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (const Contender* c : order) {
            const Sample sample = c->measure();
            c->values->values.push_back(sample.value);
            if (c->cpu && sample.cpuUs >= 0) c->cpu->values.push_back(sample.value < 0 ? -1 : sample.cpuUs);
        }
    }
}

}  // namespace vendrel::bench
