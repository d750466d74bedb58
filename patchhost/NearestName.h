// The name a user most likely meant, for errors that name the fix ("did you mean ...?").
#pragma once

#include <string>
#include <vector>

// The candidate closest to word: one that differs only in case, else one within a few edits
// (a third of the word's length, at least one); "" when none is that close or the closest
// are tied.
std::string nearestName(const std::string& word, const std::vector<std::string>& candidates);

// "; did you mean \"NAME\"?" for the nearest candidate, or "" when there is none.
std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates);
