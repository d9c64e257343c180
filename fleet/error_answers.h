#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The words a remote dashboard may write into an error's state property, and the check every
// payload of an answer topic passes before anything is written.

// The largest answer payload taken, in bytes.
constexpr size_t kLargestAnswer = 64;

// The answers the error with this GUID takes, as the touch screen offers them: "OK" and
// "Reactivate" (re-evaluate) for every error, and Cancel, Yes, No and Confirm too for the errors
// that act on an answer (plugin/error_reference.h). On an error that takes no answer, OK puts
// the error away until its condition next changes. Empty for a GUID that names no error.
std::vector<std::string> AnswersOf(const std::string& guid);

// Empty when payload is one of the answers the error takes; otherwise why it is refused, in
// words fit for one log line ("is not valid UTF-8", "\"Maybe\" is not an answer ...").
std::string RefusalOfAnswer(const std::string& guid, const std::string& payload);
