/*
 * Counts lines per window: Admit opens a new window when one is due and hands back the old
 * window's held-back count through Flush.
 */
#include "fleet/log_throttle.h"

bool LogThrottle::Admit(std::chrono::steady_clock::time_point now, std::string* summary) {
    summary->clear();
    // started_ forces the first call to open a window, whatever windowStart_ holds.
    if (!started_ || now - windowStart_ >= kWindow) {
        *summary = Flush();
        started_ = true;
        windowStart_ = now;
        admitted_ = 0;
    }
    if (admitted_ < kLinesPerWindow) {
        ++admitted_;
        return true;
    }
    ++held_;
    return false;
}

std::string LogThrottle::Flush() {
    if (held_ == 0) return std::string();
    const std::string line = std::to_string(held_) + " more " + what_ + " not logged one by one";
    held_ = 0;
    return line;
}
