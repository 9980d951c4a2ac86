// "Did you mean": the known name nearest to a mistyped one, for commands, options and the
// names of the formula language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
int editDistance(std::string_view a, std::string_view b);

// The candidate nearest to `text` when it is close enough to be a likely typo (a case
// difference counts as close), else empty.
std::string nearestName(std::string_view text, const std::vector<std::string>& candidates);
