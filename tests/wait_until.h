#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Asks holds every poll until it is true or limit has passed; false on the time-out. A check
// that starts programs wants a long poll, one that reads memory a short one.
inline bool WaitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(100)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}
