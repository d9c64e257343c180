/*
 * Formats a system-clock time point as RFC 3339 UTC text, with whole seconds formatted by gmtime_r
 * and strftime and the milliseconds appended after them.
 */
#include "platform/utc_time.h"

#include <time.h>

#include <cstdio>

namespace platform {

std::string Rfc3339Utc(std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    const time_t seconds =
        static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
    // The milliseconds within the second: 1678 ms since the epoch gives seconds 1 and millis 678,
    // appended as ".678Z".
    const long long millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03lldZ", millis);
    return text;
}

}  // namespace platform
