#pragma once
// Repetitions of one measurement, with the median that stands for it and the spread
// (lowest and highest) that says how far one run can be trusted on a busy machine.
#include <algorithm>
#include <cstdio>
#include <functional>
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

// Runs `measure` `repetitions` times, ours and the peer's alternating, so that a slow
// moment of the machine falls on both.
inline void Alternating(int repetitions, Figures& ours, const std::function<double()>& measureOurs,
                        Figures& peer, const std::function<double()>& measurePeer) {
    for (int i = 0; i < repetitions; ++i) {
        ours.values.push_back(measureOurs());
        if (measurePeer) peer.values.push_back(measurePeer());
    }
}

}  // namespace vendrel::bench
