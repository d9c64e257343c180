#pragma once

#include <chrono>
#include <string>

namespace platform {

// A time as a person on site reads it: the local time zone's (TZ, else /etc/localtime), to the
// second, the zone named: "2026-12-13 11:00:00 CET". RFC 3339 in UTC for a time the C library
// cannot place (past 2038 with a 32-bit time_t).
std::string LocalTimeWithZone(std::chrono::system_clock::time_point when);

}  // namespace platform
