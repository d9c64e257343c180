#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "journal/history_time.h"

// What the journal tells a shift lead: the occurrences of the errors, one per line, or per error
// how often it came, how many still stand, are acknowledged and cleared, and how long the line
// waited for the first answer and for the clear. The table is for a person (titles, button
// labels, local times); CSV and JSON are for programs (RFC 3339 UTC times).
struct HistoryQuery {
    enum class Format { Table, Csv, Json };
    Format format = Format::Table;
    bool summary = false;
    // Occurrences raised in [since, until); unset: no bound.
    std::optional<JournalTime> since;
    std::optional<JournalTime> until;
    std::string error;  // an error's name or GUID; empty: all
    // Only the newest so many occurrences, still oldest first (0: all); the summary is of them.
    size_t newest = 0;
};

// Reads the journal at path without changing it and hands out the lines (without newline).
// Fails (one line, naming the file) when it cannot be read as a journal, and when out refused a
// line.
Status WriteHistory(const std::string& path, const HistoryQuery& query,
                    const std::function<bool(const std::string& line)>& out);
