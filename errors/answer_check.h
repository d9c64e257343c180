#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"
#include "errors/error_description.h"

// The check every answer passes before anything is written into an error's state, wherever it
// comes from (the screen's buttons, a scenario, the broker). The words each error takes are its
// description's (errors/error_answers.h). A refusal is one line fit for a log: nothing of a text
// refused for its size or encoding is echoed.

// The largest answer word taken, in bytes.
constexpr size_t kLargestAnswer = 64;

// Done when text may be an answer word at all: within kLargestAnswer bytes and valid UTF-8.
Status CheckAnswerText(const std::string& text);

// Done when word is one of the answers the error takes ("\"Maybe\" is not an answer ... takes
// (OK, Reactivate)" otherwise).
Status CheckAnswerWord(const ErrorDescription& error, const std::string& word);
