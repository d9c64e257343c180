#pragma once

#include <optional>
#include <string>
#include <vector>

// A list of texts as the journal stores it (a JSON array of strings, which the journal wrote
// itself), read back; empty when the stored text is not such a list (someone changed the file).
std::optional<std::vector<std::string>> ParseStoredList(const std::string& text);
