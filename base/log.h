#pragma once

#include <functional>
#include <string>

// How much a log line matters to the person reading the log: Info is what happened, Warning is
// something that went wrong and is being dealt with (a retry, a value kept aside), Error is
// something that failed for good. A program maps it onto its streams (the timeline's notes and
// problems) or onto syslog priorities.
enum class Severity { Info, Warning, Error };

// "info", "warning", "error".
const char* SeverityName(Severity severity);

// Where library code sends its log lines: one line each, without a trailing newline. Called on
// whatever thread the library works on; it must not call back into the library.
using Log = std::function<void(Severity severity, const std::string& line)>;
