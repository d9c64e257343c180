#pragma once

#include <string>

namespace platform {

// Writes all of data to fd, going on after short writes and interruptions. False, with errno
// saying why, when a write fails.
bool WriteAll(int fd, const std::string& data);

}  // namespace platform
