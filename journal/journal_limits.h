#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/result.h"

// How much of the past the alarm journal keeps: occurrences older than maxAge go, and the
// oldest go while the journal's data is larger than maxBytes; an open occurrence never goes.
struct JournalLimits {
    std::chrono::hours maxAge{24 * 365};
    uint64_t maxBytes = 256ull * 1024 * 1024;
    // Events that have not gone out to the broker stay, with their occurrences, past both
    // bounds: for a host whose events go to a broker. Without one nothing waits for them.
    bool keepUnsent = true;
    // How often the journal is pruned, also while nothing happens.
    std::chrono::milliseconds pruneEvery{std::chrono::minutes(1)};
};

// "AGE[,SIZE]": AGE a number with d (days) or h (hours), SIZE a number with KB, MB or GB
// ("90d", "90d,64MB", "12h,1GB"); without SIZE the default stays. Fails (one line) for anything
// else, and for an age under one hour or a size under 64 KB.
Result<JournalLimits> ParseJournalLimits(const std::string& text);
