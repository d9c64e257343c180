#include "platform/local_time.h"

#include <time.h>

#include <cstdint>
#include <ctime>

#include "platform/utc_time.h"

namespace platform {

std::string LocalTimeWithZone(std::chrono::system_clock::time_point when) {
    const int64_t seconds =
        std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
    // The zone as it is now: localtime_r alone may keep the one it first read.
    tzset();
    struct tm local {};
    const time_t clock = static_cast<time_t>(seconds);
    char text[64];
    if (static_cast<int64_t>(clock) != seconds || localtime_r(&clock, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local) == 0) {
        return Rfc3339Utc(when);
    }
    return text;
}

}  // namespace platform
