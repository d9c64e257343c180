#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

struct sqlite3;

// Who a journal is: a random id it gets when it is created and keeps, which every event
// carries, so that a reader tells a new journal's series from a resend of the old one's.
// "3f1c9a2e-5b7d-4e0f-9a1b-2c3d4e5f6a7b" (a random UUID).
std::string NewJournalId();

// How far a journal's events went, as its host notes it beside the journal.
struct JournalMark {
    std::string journal;      // its id
    int64_t lastSeq = 0;      // the highest seq it gave
    int64_t sentThrough = 0;  // every event up to this seq went out: the broker took it
};

// What a journal says of the one whose place it took.
struct JournalReplacement {
    // "missing", "damaged", "not_a_journal", "replaced" or "restored".
    std::string reason;
    // What the host before noted of the journal before; empty when nothing is known.
    std::optional<JournalMark> previous;
    // "restored": the journal is an older copy of itself; restoredLastSeq is the last seq the
    // copy held, and the journal goes on under newId.
    std::optional<int64_t> restoredLastSeq;
    std::string newId;
};

// Writes into the journal the transition "journal_replaced", which goes out as an event of its
// own, and for a restored copy its new id, in one transaction. Its seq, or the problem.
Result<int64_t> NoteReplacement(sqlite3* db, int64_t timeMs, const JournalReplacement& replacement);
