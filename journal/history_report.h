#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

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

// "2026-12-13T10:15:00Z" (fraction of a second allowed) or "2026-12-13" (midnight UTC); false
// for anything else.
bool ParseHistoryTime(const std::string& text, std::chrono::system_clock::time_point* time);

// Reads the journal at path without changing it and hands out the lines (without newline).
// False with *problem (one line, naming the file) when it cannot be read as a journal; false
// also when out refused a line.
bool WriteHistory(const std::string& path, const HistoryQuery& query,
                  const std::function<bool(const std::string& line)>& out, std::string* problem);
