/*
 * Prunes the journal in two stages. First by age: cleared occurrences that began before now minus
 * maxAge, occurrence-less transitions older than that, and host_runs below firstRunKept are
 * deleted. Then by size: the lowest-id deletable occurrences go in rounds until the used pages fit
 * maxBytes. Run binds ?1 and ?9 for every statement, so kMayGo's ?9 works in each SQL text. The
 * outcome carries the data size, and when nothing more may go, the counts of open occurrences and
 * unsent events that stayed.
 */
#include "journal/journal_pruning.h"

#include <sqlite3.h>

#include <chrono>
#include <string>

#include "journal/sqlite_statements.h"

namespace {

// The occurrences a run may delete; ?9 is 1 where unsent events stay.
const char kMayGo[] =
    "cleared_ms IS NOT NULL AND (?9 = 0 OR NOT EXISTS (SELECT 1 FROM transitions"
    " WHERE transitions.occurrence = occurrences.id AND transitions.published = 0))";

// Rounds of the size bound, each deleting a tenth of what may go.
constexpr int kSizeRounds = 64;

// One statement with ?1 = first, ?9 = keepUnsent, run to its end; false with *problem.
bool Run(sqlite3* db, const std::string& sql, int64_t first, bool keepUnsent,
         std::string* problem) {
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int64(statement, 1, first);
        // The bind's result is not checked, so a statement without ?9, such as the host_runs one,
        // still runs.
        sqlite3_bind_int(statement, 9, keepUnsent ? 1 : 0);
        ok = Step(statement);
    }
    if (!ok) *problem = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return ok;
}

uint64_t DataBytes(sqlite3* db) {
    int code = SQLITE_OK;
    const int64_t pages = QueryInteger(db, "PRAGMA page_count", &code).value_or(0);
    const int64_t free = QueryInteger(db, "PRAGMA freelist_count", &code).value_or(0);
    const int64_t size = QueryInteger(db, "PRAGMA page_size", &code).value_or(0);
    return static_cast<uint64_t>((pages - free) * size);
}

}  // namespace

Result<PruneOutcome> PruneJournal(sqlite3* db, const JournalLimits& limits, int64_t nowMs,
                                  int64_t firstRunKept) {
    // With maxAge of 24h, the cutoff is nowMs − 86,400,000.
    const int64_t oldest =
        nowMs - std::chrono::duration_cast<std::chrono::milliseconds>(limits.maxAge).count();
    const bool keep = limits.keepUnsent;
    std::string problem;
    // The deletes run in order and stop at the first failure. Deletes already done before a
    // failure are not undone here.
    const bool aged =
        Run(db, std::string("DELETE FROM occurrences WHERE began_ms < ?1 AND ") + kMayGo, oldest,
            keep, &problem) &&
        Run(db,
            "DELETE FROM transitions WHERE occurrence IS NULL AND time_ms < ?1 AND (?9 = 0 OR "
            "published = 1)",
            oldest, keep, &problem) &&
        Run(db, "DELETE FROM host_runs WHERE id < ?1", firstRunKept, keep, &problem);
    if (!aged) return Fail(problem);
    // Freed pages are used again, so the file stops growing once the oldest go.
    PruneOutcome outcome;
    // Each round deletes the oldest deletable occurrences by id: a tenth of them, but at least ?1
    // (bound to 1). With 250 deletable, 25 go; with 5, the tenth is 0 and 1 goes.
    const std::string tenth =
        std::string("DELETE FROM occurrences WHERE id IN (SELECT id FROM occurrences WHERE ") +
        kMayGo + " ORDER BY id LIMIT MAX(?1, (SELECT COUNT(*) FROM occurrences WHERE " + kMayGo +
        ") / 10))";
    // After all 64 rounds, the outcome holds the size without overSize being set here.
    for (int round = 0; round < kSizeRounds; ++round) {
        outcome.dataBytes = DataBytes(db);
        if (outcome.dataBytes <= limits.maxBytes) return outcome;
        if (!Run(db, tenth, 1, keep, &problem)) return Fail(problem);
        // sqlite3_changes counts rows from the last DELETE. Zero means no occurrence may go any
        // more.
        if (sqlite3_changes(db) > 0) continue;
        // Only what must stay is left.
        int code = SQLITE_OK;
        outcome.overSize = true;
        outcome.openKept =
            QueryInteger(db, "SELECT COUNT(*) FROM occurrences WHERE cleared_ms IS NULL", &code)
                .value_or(0);
        // Unsent events are counted only when they are kept.
        if (keep) {
            outcome.unsentKept =
                QueryInteger(db, "SELECT COUNT(*) FROM transitions WHERE published = 0", &code)
                    .value_or(0);
        }
        return outcome;
    }
    outcome.dataBytes = DataBytes(db);
    return outcome;
}
