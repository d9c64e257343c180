#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "base/result.h"

// The one reading of an unsigned decimal number from text that a person or a file wrote: digits
// only, no sign, no blank, nothing after them, from least to most. A typing error is reported
// instead of being read as some number, and no text is ever read as a number out of range.
// Problems are one line naming the text: "an empty text is not a number", "\"x1\" is not an
// unsigned decimal number", "\"70000\" is larger than 65535", "\"0\" is smaller than 1".
Result<uint64_t> ParseDecimal(const std::string& text, uint64_t least = 0,
                              uint64_t most = std::numeric_limits<uint64_t>::max());

// How many digits text starts with, from position at: the extent of a number followed by a
// unit ("90d", "64MB") or by other text.
size_t DecimalDigitsAt(const std::string& text, size_t at = 0);
