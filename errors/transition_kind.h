#pragma once

#include <string>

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

// Every kind, in the order above: the event types a hub is told to expect.
extern const TransitionKind kTransitionKinds[9];

// "raised", "parameters_changed", "answered", "reevaluation_asked", "reevaluated", "cleared",
// "cleared_while_down", "acknowledgement_restored", "journal_replaced".
const char* TransitionKindName(TransitionKind kind);
// The kind of a name; false for a name that is none.
bool TransitionKindOf(const std::string& name, TransitionKind* kind);
