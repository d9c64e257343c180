#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

struct sqlite3;
struct sqlite3_stmt;

// One committed transition as the broker's events topic carries it.
struct JournalEvent {
    int64_t seq = 0;
    std::string json;  // one line
};

// Reads the committed transitions the broker has not acknowledged yet, oldest first, over a
// connection of its own: the journal's writer is never held up by it, and an event is never
// read before it is committed. One thread at a time.
//
// The JSON of an event, one object per transition:
//   {"seq": 17, "printer": "line-1", "journal": ID, "occurrence": 5, "event_type": "answered",
//    "error": NAME, "guid": GUID, "time": RFC 3339 UTC, "parameters": [...], "word": "OK",
//    "source": "mqtt", "by": ..., "comment": ..., "answer_id": ...}
// seq numbers the transitions of the journal, whose id is journal, without gaps; occurrence is
// null for a restored acknowledgement, which belongs to none. "journal_replaced", the first
// event of a journal that took another's place, has no error: after "time" it says "reason",
// "previous_journal", "previous_last_seq", "previous_sent_through" (null where unknown) and
// "restored_last_seq" (null but for a journal put back from an older copy of itself).
class JournalEventReader {
  public:
    // Fails (one line) when the journal cannot be read.
    static Result<std::unique_ptr<JournalEventReader>> Open(const std::string& path,
                                                            const std::string& printerId);
    JournalEventReader(const JournalEventReader&) = delete;
    JournalEventReader& operator=(const JournalEventReader&) = delete;
    ~JournalEventReader();

    // Up to limit events with seq above afterSeq: the unpublished ones, and those published
    // too up to seq replayThrough (events a lost broker acknowledged, sent again).
    Result<std::vector<JournalEvent>> Read(int64_t afterSeq, size_t limit,
                                           int64_t replayThrough = 0);
    // How many committed events the broker has not acknowledged yet.
    Result<int64_t> CountUnsent();

  private:
    JournalEventReader(sqlite3* db, sqlite3_stmt* statement, std::string printerId,
                       std::string journalId)
        : db_(db),
          statement_(statement),
          printerId_(std::move(printerId)),
          journalId_(std::move(journalId)) {}

    sqlite3* db_;
    sqlite3_stmt* statement_;
    const std::string printerId_;
    const std::string journalId_;
};
