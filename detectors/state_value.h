#pragma once

#include <string>
#include <vector>

// The fields of a state value, split at "|". Empty fields are kept, so "" gives one empty field
// and "Active|" gives "Active" and "".
std::vector<std::string> SplitStateValue(const std::string& value);
