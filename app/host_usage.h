#pragma once

#include <string>

// vorel-host --help: every option and the exit codes.
std::string HostUsage();
// "vorel-host 0.1"
std::string HostVersion();
// The version alone ("0.1").
std::string HostVersionNumber();
