#pragma once
// The edit distance by which the command line and the simulator find the name a user meant
// ("did you mean ..."). Header-only: the two programs share no library of their own.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

namespace vendrel::tools {

enum class Letters { Exact, AnyCase };

// Insertions, deletions and substitutions that turn `a` into `b`.
inline std::size_t EditDistance(const std::string& a, const std::string& b,
                                Letters letters = Letters::Exact) {
    const auto same = [letters](char x, char y) {
        if (letters == Letters::Exact) return x == y;
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace vendrel::tools
