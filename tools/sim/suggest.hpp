#pragma once
// The closest of the names a program knows to one it was given, for "did you mean" hints.
#include <string>
#include <vector>

namespace vendrel::sim {

// The candidate nearest to `word` (edit distance, any case), or "" when none is near enough
// to be what was meant.
std::string Closest(const std::string& word, const std::vector<std::string>& candidates);
// "; did you mean \"NAME\"?" for the closest candidate, or "".
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace vendrel::sim
