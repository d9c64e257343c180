#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

// What the journal tells a shift lead: the occurrences of the errors, one per line, or per error
// how often it came and how long the line waited for the first answer and for the clear.
struct HistoryQuery {
    enum class Format { Table, Csv, Json };
    Format format = Format::Table;
    bool summary = false;
    // Occurrences raised in [since, until); unset: no bound.
    std::optional<std::chrono::system_clock::time_point> since;
    std::optional<std::chrono::system_clock::time_point> until;
    std::string error;  // an error's name or GUID; empty: all
};

// "2026-12-13T10:15:00Z" (fraction of a second allowed) or "2026-12-13" (midnight UTC); fails
// for anything else, with what (the option) naming it in the problem.
Result<std::chrono::system_clock::time_point> ParseHistoryTime(const std::string& what,
                                                               const std::string& text);

// Reads the journal at path without changing it and hands out the lines (without newline).
// Fails (one line, naming the file) when it cannot be read as a journal, and when out refused a
// line.
Status WriteHistory(const std::string& path, const HistoryQuery& query,
                    const std::function<bool(const std::string& line)>& out);
