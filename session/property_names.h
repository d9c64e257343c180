#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "properties/property.h"

// How properties and options are named to the user: as messages show them, and the near misses
// offered when a typed name matches nothing.

// Upper-case 8-4-4-4-12 hexadecimal.
bool IsGuidText(const std::string& text);

// "Group/Name" of a property, as messages show it.
std::string DisplayName(const Property& property);

// The names nearest to one a user typed, best first, at most max of them: those within a few
// edits (letter case aside) and those that hold it or that it holds. Empty when none is near.
std::vector<std::string> NearestNames(const std::string& typed,
                                      const std::vector<std::string>& names, size_t max = 3);
// " (did you mean "A" or "B"?)", or nothing without suggestions.
std::string SuggestionText(const std::vector<std::string>& suggestions);
