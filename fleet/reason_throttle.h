#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

// Keeps a broker that refuses every attempt, for hours, from filling the log: a reason is
// logged the first time it comes, and the same reason again at most once a minute, with how
// many times it came meanwhile. A success forgets them all, so that the next failure is told at
// once. Not thread-safe: the caller's thread or lock guards it.
class ReasonThrottle {
  public:
    static constexpr std::chrono::seconds kInterval{60};

    // Whether reason may be logged now; *heldBack is then how many times it came unlogged since
    // it was last logged.
    bool Admit(const std::string& reason, std::chrono::steady_clock::time_point now,
               size_t* heldBack);
    void Reset() { reasons_.clear(); }

  private:
    struct Seen {
        std::chrono::steady_clock::time_point logged;
        size_t held = 0;
    };
    // Bounded by the brokers and the reasons there are; cleared should a strange broker invent
    // ever new ones.
    static constexpr size_t kMostReasons = 64;
    std::map<std::string, Seen> reasons_;
};
