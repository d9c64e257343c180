#pragma once

#include <chrono>
#include <string>

#include "base/result.h"

// A time as the journal keeps it: milliseconds since the epoch, UTC. Years 0001 to 9999 all
// fit, where the system clock's nanoseconds end in 2262.
using JournalTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

// "2026-12-13T10:15:00Z" (fraction of a second allowed) or "2026-12-13" (midnight UTC), a day
// of the calendar and a time of that day (no leap second); fails (one line, what naming the
// option) for anything else.
Result<JournalTime> ParseHistoryTime(const std::string& what, const std::string& text);
