#include "sim/suggest.hpp"

#include "common/edit_distance.hpp"

#include <algorithm>
#include <cctype>

namespace vendrel::sim {
std::string Closest(const std::string& word, const std::vector<std::string>& candidates) {
    // A third of the word may be wrong, and at least two characters of a short one.
    const std::size_t allowed = std::max<std::size_t>(2, word.size() / 3);
    std::string best;
    std::size_t bestDistance = allowed + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = tools::EditDistance(word, candidate, tools::Letters::AnyCase);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string closest = Closest(word, candidates);
    return closest.empty() ? std::string() : "; did you mean \"" + closest + "\"?";
}

}  // namespace vendrel::sim
