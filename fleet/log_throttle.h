#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// Keeps a flood of like log lines (answers from a dashboard that loops, say) from flooding the
// log: up to kLinesPerWindow lines are let through per window, the rest are counted, and the
// count is told once the next window opens (or at Flush). Not thread-safe: the caller's lock
// guards it.
class LogThrottle {
  public:
    static constexpr size_t kLinesPerWindow = 20;
    static constexpr std::chrono::seconds kWindow{1};

    // what names the lines in the count ("answers refused").
    explicit LogThrottle(std::string what) : what_(std::move(what)) {}

    // Whether a line may be logged now. *summary, when not empty, is a line to log first: how
    // many were held back in the window that ended.
    bool Admit(std::chrono::steady_clock::time_point now, std::string* summary);
    // The count of lines held back so far, as a line; empty when none were.
    std::string Flush();

  private:
    std::string what_;
    std::chrono::steady_clock::time_point windowStart_;
    size_t admitted_ = 0;
    size_t held_ = 0;
    bool started_ = false;
};
