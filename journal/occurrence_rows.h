#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "journal/history_time.h"

// One occurrence of an error as the journal keeps it: when it was raised, its first answer
// (the word, where it came from, who gave it) and when it cleared; times in ms since the epoch.
// The title and the answer's label are those the touch screen shows for it.
struct OccurrenceRow {
    int64_t id = 0;
    std::string error;  // the error's name
    std::string guid;
    std::string title;  // the error's name for one the reference does not know
    int64_t began = 0;
    std::string parameters;  // a JSON list
    bool answered = false;
    int64_t answeredAt = 0;
    std::string word;
    std::string answerLabel;  // of word: "Check again" for "Reactivate"
    std::string source;
    std::string by;
    std::string comment;
    bool cleared = false;
    int64_t clearedAt = 0;
    // Still standing, and its latest step was an answer word: no Check again and no new
    // parameters (a state raised anew) came after it.
    bool acknowledged = false;
    // Cleared while the host was down: clearedAt is when the host found it so at its next start,
    // and hostStopped when the host that saw it raised last gave a sign of life.
    bool clearedWhileDown = false;
    int64_t hostStopped = 0;
};

// Which occurrences to read: raised in [since, until) (unset: no bound), of one error (a name
// or a GUID; empty: all), and only the newest so many of them (0: all).
struct OccurrenceFilter {
    std::optional<JournalTime> since;
    std::optional<JournalTime> until;
    std::string error;
    size_t newest = 0;
};

// Reads the journal at path read-only, oldest first; a host may be writing it meanwhile (the
// write-ahead log lets a reader in). Fails (one line, naming the file) when it cannot be read
// as a journal.
Result<std::vector<OccurrenceRow>> ReadOccurrences(const std::string& path,
                                                   const OccurrenceFilter& filter);
