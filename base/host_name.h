#pragma once

#include <string>

// The machine's host name (gethostname); empty when it cannot be read.
std::string HostName();
