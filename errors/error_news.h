#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "errors/answer_note.h"
#include "errors/error_description.h"
#include "errors/state_value.h"

// The news the host's watch sends when an error's state changes: which error, its state before
// and after, parsed, when the change was seen, and the occurrence the error stands in after it.
struct ErrorNews {
    std::shared_ptr<const ErrorDescription> error;
    std::string value;  // the whole new value as written, e.g. "Active|7|7"
    StateValue before;
    StateValue now;
    std::chrono::system_clock::time_point time;
    // The latest answer of the current occurrence, once it has one; empty when Inactive.
    std::optional<AnswerNote> answer;
    // While the error stands (not Inactive): when its occurrence began, and its number in the
    // alarm journal (0 without a journal).
    std::optional<std::chrono::system_clock::time_point> raisedAt;
    int64_t occurrence = 0;

    StatePhase Phase() const { return PhaseOf(now.word); }
};

// An answer taken for an error: told before the changes of state it causes.
struct AnswerNews {
    std::shared_ptr<const ErrorDescription> error;
    AnswerNote note;
};
