#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "errors/answer_origin.h"

// One step of an occurrence of an error, from the moment it leaves Inactive until it is back:
// what the alarm journal keeps and the broker's events carry.
enum class TransitionKind {
    Raised,                   // left Inactive, with its parameters
    ParametersChanged,        // still raised, with other parameters
    Answered,                 // a user's answer word, with its origin
    ReevaluationAsked,        // "Reactivate", with its origin
    Reevaluated,              // what the re-evaluation gave: the state word after it
    Cleared,                  // back to Inactive
    ClearedWhileDown,         // found Inactive at start: it cleared while the host was down
    AcknowledgementRestored,  // a reminder's acknowledgement remembered from an earlier run
    JournalReplaced,          // this journal took the place of another at its path
};

// "raised", "parameters_changed", "answered", "reevaluation_asked", "reevaluated", "cleared",
// "cleared_while_down", "acknowledgement_restored", "journal_replaced".
const char* TransitionKindName(TransitionKind kind);
// The kind of a name; false for a name that is none.
bool TransitionKindOf(const std::string& name, TransitionKind* kind);

struct AlarmTransition {
    int64_t occurrence = 0;  // 0 for a restored acknowledgement, which belongs to none
    TransitionKind kind = TransitionKind::Raised;
    std::string errorGuid;
    std::string errorName;
    std::chrono::system_clock::time_point time;
    std::vector<std::string> parameters;  // raised, parameters changed
    std::string word;                     // answered, reevaluated; the value restored
    AnswerOrigin origin;                  // answered, reevaluation asked
    // Cleared while down: when the host that saw the error raised last gave a sign of life.
    std::optional<std::chrono::system_clock::time_point> hostStopped;
};
