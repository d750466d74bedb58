// Edit distance between names, case counted as a small difference.
#include "NearestName.h"

#include <algorithm>
#include <cctype>

#include "MessageText.h"

namespace {

// The cast comes first because std::tolower is undefined for negative values, which bytes beyond
// ASCII can be where char is signed.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Edits (insert, delete, replace, swap two neighbours) between the lower-cased names; limit + 1
// for anything beyond limit.
std::size_t distance(const std::string& a, const std::string& b, std::size_t limit) {
    // The length difference is the least number of inserts or deletes needed, so names too far
    // apart are turned away before the table is allocated.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) {
        return limit + 1;
    }
    const std::size_t width = b.size() + 1;
    std::vector<std::size_t> table((a.size() + 1) * width);
    // Cell (i, j) holds the distance between the first i characters of a and the first j of b.
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return table[i * width + j]; };
    for (std::size_t j = 0; j <= b.size(); ++j) {
        at(0, j) = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        at(i, 0) = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = lower(a[i - 1]) == lower(b[j - 1]);
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (same ? 0 : 1)});
            // Two swapped neighbours count as one edit, not two replacements: "form" to "from" is
            // 1. The bounds on i and j keep the i - 2 and j - 2 lookups inside the table.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1])) {
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
            }
        }
    }
    return std::min(at(a.size(), b.size()), limit + 1);
}

}  // namespace

std::string nearestName(const std::string& word, const std::vector<std::string>& candidates) {
    // This pass returns the first match in list order; the distance pass would score "Gain" and
    // "gain" both 0 for "GAIN" and call them tied.
    for (const std::string& candidate : candidates) {
        if (equalIgnoringCase(word, candidate)) {
            return candidate;
        }
    }
    // Words of up to five characters allow one edit, six allow two.
    const std::size_t limit = std::max<std::size_t>(1, word.size() / 3);
    std::string best;
    std::size_t bestDistance = limit + 1;
    bool tied = false;
    for (const std::string& candidate : candidates) {
        const std::size_t d = distance(word, candidate, limit);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
            tied = false;
        } else if (d == bestDistance && d <= limit && candidate != best) {
            // A candidate listed twice is no tie with itself, and a closer one found later clears
            // the mark.
            tied = true;
        }
    }
    return bestDistance <= limit && !tied ? best : std::string();
}

std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string nearest = nearestName(word, candidates);
    return nearest.empty() ? "" : "; did you mean " + quotedExcerpt(nearest) + "?";
}
