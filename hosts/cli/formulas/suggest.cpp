/*
 * Picks a likely intended name for a mistyped word: nearestName scores candidates with a
 * table-based edit distance, lets a case-only difference override that score, and keeps the lowest
 * within a limit set by the word's length.
 */
#include "hosts/cli/formulas/suggest.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, which a plain char may hold.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

int editDistance(std::string_view a, std::string_view b) {
    const size_t n = a.size(), m = b.size();
    // d[i][j] is the distance between the first i characters of a and the first j of b.
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Swapped neighbours cost one edit, not two: "ab" to "ba" is d[0][0] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

std::string nearestName(std::string_view text, const std::vector<std::string>& candidates) {
    if (text.empty()) return {};
    // One edit in a short name, about one in three in a longer one.
    const int allowed = std::max<int>(1, static_cast<int>(text.size()) / 3);
    std::string best;
    // One past the limit, so the strict comparison below accepts up to `allowed` edits (2 for 8
    // characters) and the earlier candidate wins a tie.
    int bestDistance = allowed + 1;
    const std::string lower = lowered(text);
    for (const std::string& candidate : candidates) {
        if (candidate == text) continue;
        int distance = editDistance(text, candidate);
        if (lowered(candidate) == lower) distance = 0;  // only the case differs
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}
