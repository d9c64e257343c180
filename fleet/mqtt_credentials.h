#pragma once

#include <string>

#include "base/result.h"

// The user name and password the host logs in to the broker with. They come from a file that
// only its owner may read, never from the command line, where every user of the machine sees
// them (ps, /proc/PID/cmdline).
struct MqttCredentials {
    std::string user;
    std::string password;
};

// The file holds "user=NAME" and "password=SECRET" lines (everything after the first "=" is the
// value, blanks included); blank lines and lines starting with "#" are ignored. Refused, with a
// problem naming the file and the fix, when the file is not a regular file, grants group or
// others any access, is larger than 4 KiB, lacks either line, has an unknown or repeated line.
// The password never appears in the problem.
Result<MqttCredentials> ReadMqttCredentials(const std::string& path);
