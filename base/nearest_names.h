#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The near misses offered when a name a user typed (an option, a property) matches nothing.

// The names nearest to one a user typed, best first, at most max of them: those within a few
// edits (letter case aside) and those that hold it or that it holds. Empty when none is near.
std::vector<std::string> NearestNames(const std::string& typed,
                                      const std::vector<std::string>& names, size_t max = 3);
// " (did you mean "A" or "B"?)", or nothing without suggestions.
std::string SuggestionText(const std::vector<std::string>& suggestions);

// Whether two names are the same, letter case aside (ASCII).
bool SameNameAnyCase(std::string_view a, std::string_view b);
