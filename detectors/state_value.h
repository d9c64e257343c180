#pragma once

#include <string>
#include <string_view>
#include <vector>

// The fields of a state value, split at "|". Empty fields are kept, so "" gives one empty field
// and "Active|" gives "Active" and "".
std::vector<std::string> SplitStateValue(const std::string& value);

// The first field alone (the whole value when it has no "|"): what the state's own callbacks
// look at on every change, without splitting the rest.
std::string_view FirstStateField(const std::string& value);
