/*
 * Makes random journal ids in UUID text form, and records in one SQLite transaction that this
 * journal took another's place. NoteReplacement writes a journal_replaced transition, then a
 * replacements row keyed by that transition's seq, and, when a new id is given, renames the
 * journal first. Either everything lands at COMMIT or the transaction is rolled back and the first
 * problem is returned.
 */
#include "journal/journal_identity.h"

#include <sqlite3.h>

#include <cstdio>
#include <random>

#include "journal/alarm_transition.h"
#include "journal/sqlite_statements.h"

std::string NewJournalId() {
    std::random_device random;
    unsigned char bytes[16];
    // Each 32-bit word from random_device fills four bytes, lowest byte first, so four draws fill
    // all 16.
    for (size_t i = 0; i < sizeof bytes; i += 4) {
        const uint32_t word = random();
        for (size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
    }
    // Version 4 and the RFC 4122 variant.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    std::string id;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of 32 hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += hex;
    }
    return id;
}

Result<int64_t> NoteReplacement(sqlite3* db, int64_t timeMs,
                                const JournalReplacement& replacement) {
    std::string problem;
    sqlite3_stmt* transition = nullptr;
    sqlite3_stmt* replacing = nullptr;
    sqlite3_stmt* renaming = nullptr;
    // The && chain stops at the first failure. Statements never prepared stay null, and finalizing
    // a null statement does nothing.
    bool ok =
        Exec(db, "BEGIN IMMEDIATE", &problem) &&
        sqlite3_prepare_v2(db,
                           "INSERT INTO transitions (time_ms, kind, error_guid, error_name) "
                           "VALUES (?, ?, '', '')",
                           -1, &transition, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "INSERT INTO replacements (seq, reason, previous_journal, "
                           "previous_last_seq, previous_sent_through, restored_last_seq) "
                           "VALUES (?, ?, ?, ?, ?, ?)",
                           -1, &replacing, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "UPDATE journal SET id = ?", -1, &renaming, nullptr) == SQLITE_OK;
    // An empty newId leaves the journal's id as it was.
    if (ok && !replacement.newId.empty()) {
        BindText(renaming, 1, replacement.newId);
        ok = Step(renaming);
    }
    int64_t seq = 0;
    if (ok) {
        sqlite3_bind_int64(transition, 1, timeMs);
        BindText(transition, 2, TransitionKindName(TransitionKind::JournalReplaced));
        ok = Step(transition);
        // The transition's rowid is its seq, which also keys the replacements row and is returned.
        seq = sqlite3_last_insert_rowid(db);
    }
    if (ok) {
        sqlite3_bind_int64(replacing, 1, seq);
        BindText(replacing, 2, replacement.reason);
        // Parameters left unbound are NULL, so an absent previous mark or restoredLastSeq leaves
        // those columns NULL.
        if (const std::optional<JournalMark>& previous = replacement.previous) {
            BindText(replacing, 3, previous->journal);
            sqlite3_bind_int64(replacing, 4, previous->lastSeq);
            sqlite3_bind_int64(replacing, 5, previous->sentThrough);
        }
        if (replacement.restoredLastSeq) {
            sqlite3_bind_int64(replacing, 6, *replacement.restoredLastSeq);
        }
        ok = Step(replacing);
    }
    // The SQLite message is read before ROLLBACK runs, which could replace it. A problem already
    // set by a failed BEGIN is kept.
    if (!ok && problem.empty()) problem = sqlite3_errmsg(db);
    sqlite3_finalize(transition);
    sqlite3_finalize(replacing);
    sqlite3_finalize(renaming);
    std::string ignored;
    // COMMIT runs only after every step succeeded. The outcome of ROLLBACK is ignored, so the
    // caller sees the first problem.
    ok = ok && Exec(db, "COMMIT", &problem);
    if (!ok) {
        Exec(db, "ROLLBACK", &ignored);
        return Fail(problem);
    }
    return seq;
}
