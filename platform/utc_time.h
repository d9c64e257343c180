#pragma once

#include <chrono>
#include <string>

namespace platform {

// RFC 3339 in UTC with milliseconds: "2026-01-02T03:04:05.678Z".
std::string Rfc3339Utc(std::chrono::system_clock::time_point when);

}  // namespace platform
