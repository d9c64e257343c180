#pragma once

#include <string>
#include <string_view>
#include <vector>

// A state value ("Active|7|7", "Inactive", "OK") as its word and its parameters.
struct StateValue {
    std::string word;
    std::vector<std::string> parameters;

    bool operator==(const StateValue& other) const {
        return word == other.word && parameters == other.parameters;
    }
};

// The one split of a state value at "|": the first field is the word, every further field a
// parameter. Empty fields are kept, so "" gives an empty word and "Active|" one empty parameter.
StateValue ParseStateValue(const std::string& value);

// The first field alone (the whole value when it has no "|"): what the state's own callbacks
// look at on every change, without splitting the rest.
std::string_view FirstStateField(const std::string& value);

// Where an error stands, by its state word. Every consumer (the screen, the broker's records,
// the host's listings) takes its meaning of "raised" from here.
enum class StatePhase {
    // "Inactive": the condition does not hold.
    Inactive,
    // "Active" or "Reactivate": raised. The condition held when last evaluated, and the error
    // waits for the user (or, on "Reactivate", for the re-evaluation the user asked for). This
    // is what the screen shows.
    Raised,
    // Any other word ("OK", "Cancel", ...): answered, not yet cleared. The user's answer stands
    // in the state until the detector acts on it or the condition next changes.
    Answered,
    // "ResponseError": the plugin could not act on the answer.
    ResponseError,
};

StatePhase PhaseOf(std::string_view word);

// True when a state value's first field is an answer of the user: none of the four state
// words (exact, case-sensitive).
inline bool IsUserResponse(std::string_view firstField) {
    return PhaseOf(firstField) == StatePhase::Answered;
}

// Raised: up on the screen.
inline bool IsRaised(StatePhase phase) {
    return phase == StatePhase::Raised;
}

// Anything but Inactive: raised, answered and not yet cleared, or with a failed answer. What
// the broker's records call "active" and what the host lists as standing at start.
inline bool IsOutstanding(StatePhase phase) {
    return phase != StatePhase::Inactive;
}
