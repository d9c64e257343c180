#pragma once

#include <cstddef>
#include <string>

// The check every payload of an answer topic passes before anything is written. The words each
// error takes are the description's (errors/error_answers.h).

// The largest answer payload taken, in bytes.
constexpr size_t kLargestAnswer = 64;

// Empty when payload may be an answer word at all: within kLargestAnswer bytes and valid UTF-8;
// otherwise why not, echoing nothing of it.
std::string RefusalOfAnswerText(const std::string& payload);

// Empty when payload is one of the answers the error with this GUID takes; otherwise why it is
// refused, in words fit for one log line ("is not valid UTF-8", "\"Maybe\" is not an answer
// ...").
std::string RefusalOfAnswer(const std::string& guid, const std::string& payload);
