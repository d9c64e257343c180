#pragma once

#include <cstdint>

#include "base/result.h"
#include "journal/journal_limits.h"

struct sqlite3;

// What a pruning run left that the size bound would have let go.
struct PruneOutcome {
    uint64_t dataBytes = 0;  // the journal's data after the run
    bool overSize = false;   // still larger than limits.maxBytes, with nothing more it may delete
    int64_t openKept = 0;    // open occurrences
    int64_t unsentKept = 0;  // transitions whose events have not gone out (with keepUnsent)
};

// Deletes, oldest first, what limits let go: the occurrences raised more than maxAge before
// nowMs with their transitions, and the transitions of no occurrence older than that; then the
// oldest occurrences while the journal's data is larger than maxBytes. Never an open
// occurrence; with limits.keepUnsent never an event that has not gone out, nor the occurrence
// it belongs to, so that the broker's stream has no hole. Rows of host runs before
// firstRunKept go too. Fails with SQLite's problem.
Result<PruneOutcome> PruneJournal(sqlite3* db, const JournalLimits& limits, int64_t nowMs,
                                  int64_t firstRunKept);
