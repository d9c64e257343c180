/*
 * Gives the counter API on CLOCK_MONOTONIC in nanoseconds, so the frequency is always one billion
 * ticks per second.
 */
#include "platform/performance_counter.h"

#include <time.h>

namespace platform {

namespace {
constexpr int64_t kNanosecondsPerSecond = 1000000000;
}

bool QueryPerformanceCounter(int64_t* count) {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *count = static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    return true;
}

bool QueryPerformanceFrequency(int64_t* ticksPerSecond) {
    *ticksPerSecond = kNanosecondsPerSecond;
    return true;
}

}  // namespace platform
