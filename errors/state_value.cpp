/*
 * Splits state values at kStateSeparator and maps a state word onto a StatePhase; PhaseOf tests
 * the three non-answer cases in turn and calls every other word an answer.
 */
#include "errors/state_value.h"

#include "errors/state_vocabulary.h"

StateValue ParseStateValue(const std::string& value) {
    StateValue parsed;
    std::string::size_type end = value.find(kStateSeparator);
    parsed.word = value.substr(0, end);
    // Each pass takes the text after one separator up to the next: "Active|7|7" gives word
    // "Active" and parameters "7" and "7".
    while (end != std::string::npos) {
        const std::string::size_type start = end + kStateSeparator.size();
        end = value.find(kStateSeparator, start);
        parsed.parameters.push_back(
            value.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return parsed;
}

std::string_view FirstStateField(const std::string& value) {
    return std::string_view(value).substr(0, value.find(kStateSeparator));
}

StatePhase PhaseOf(std::string_view word) {
    if (word == kStateInactive) return StatePhase::Inactive;
    if (word == kStateActive || word == kStateReactivate) return StatePhase::Raised;
    if (word == kStateResponseError) return StatePhase::ResponseError;
    return StatePhase::Answered;
}
