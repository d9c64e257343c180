#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"

// What a board publishes on PREFIX/ID/history/request to read the printer's recent
// occurrences from the host's journal: nothing, for the default count, or a strict JSON object
// that names the count:
//   {"limit": 50}
// "limit" is an integer from 1 to kMostHistoryLimit and may be left out; no other member is
// taken. The whole payload is at most kLargestHistoryRequest bytes.
constexpr size_t kLargestHistoryRequest = 256;
constexpr size_t kDefaultHistoryLimit = 20;
constexpr size_t kMostHistoryLimit = 100;

// How many of the newest occurrences the request asks for, or why it is refused, in words fit
// for one log line. Nothing of a payload refused for its size or encoding is echoed.
Result<size_t> ParseHistoryRequest(const std::string& payload);
