#pragma once

#include <cstdint>

namespace platform {

// A monotonic counter and its ticks per second, as the embedded OS offers them. Both always
// succeed on Linux; the result is kept so that callers read like the OS's own.
bool QueryPerformanceCounter(int64_t* count);
bool QueryPerformanceFrequency(int64_t* ticksPerSecond);

}  // namespace platform
