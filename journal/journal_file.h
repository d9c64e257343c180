#pragma once

#include <cstdint>
#include <string>

#include "base/log.h"
#include "base/result.h"

struct sqlite3;
class JournalLock;

// Whether a journal may be kept at path: a regular file the host may read and write, or none
// yet, in a folder it may write (the write-ahead log lives beside the journal). Fails with one
// line; nothing is touched.
Status CheckJournalPath(const std::string& path);

// The journal's file as its writer opened it.
struct OpenedJournalFile {
    sqlite3* db = nullptr;  // the caller closes it
    std::string id;         // the journal's own id
    bool created = false;   // a new journal was started at the path
    int64_t lastSeq = 0;    // the highest seq the journal gave
    // Why the file found at the path was kept aside ("damaged", "not_a_journal"); empty when
    // none was.
    std::string keptAside;
};

// Opens the journal at path, whose lock the caller holds, or starts one there with a new id. A
// file that is no journal, or a damaged one (PRAGMA quick_check), is kept aside as
// PATH.damaged-TIME with its -wal and -shm files, log told, and a new journal started, the lock
// moved to it; an older journal is brought to this version. Fails (one line naming the file)
// when no journal can be used there.
Result<OpenedJournalFile> OpenJournalFile(const std::string& path, JournalLock& lock,
                                          const Log& log);
