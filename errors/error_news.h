#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "errors/answer_note.h"
#include "errors/error_description.h"
#include "errors/state_value.h"

// The one kind of news the host's watch sends every listener when an error's state changes:
// which error, its state before and after, parsed, and when the change was seen. A listener
// that joins late is first told every error's current state, with before equal to now.
struct ErrorNews {
    std::shared_ptr<const ErrorDescription> error;
    std::string value;  // the whole new value as written, e.g. "Active|7|7"
    StateValue before;
    StateValue now;
    std::chrono::system_clock::time_point time;
    // The latest answer of the current occurrence, once it has one; empty when Inactive.
    std::optional<AnswerNote> answer;

    StatePhase Phase() const { return PhaseOf(now.word); }
};
