#pragma once

#include <chrono>
#include <optional>

#include "errors/answer_note.h"
#include "errors/error_reference.h"
#include "errors/state_value.h"

// An error's life as alarm management tells it, so that every output speaks the same few words
// whatever the screen's state word is. The condition is active ("standing") from the moment the
// error leaves "Inactive" until it goes back: an answer acknowledges it but does not end it. The
// screen's own words stay in every output beside these; they add meaning and replace none.
enum class Alarm {
    // The condition returned to normal: the state is "Inactive" (or was never seen).
    Cleared,
    // Standing, and the screen waits for an answer: "Active", "Reactivate" (checked again and
    // still there) or "ResponseError" (the answer could not be acted on).
    Unacknowledged,
    // Standing, and an answer word stands in the state ("OK", ...): someone has seen it.
    Acknowledged,
};

// "cleared", "unacknowledged", "acknowledged".
const char* AlarmWord(Alarm alarm);
Alarm AlarmOf(bool known, StatePhase phase);

inline bool IsStanding(Alarm alarm) {
    return alarm != Alarm::Cleared;
}

// One error's alarm as it stands: the condition, the acknowledgement with who gave it, from
// where and when (empty when the state's answer was written by no entrance of ours, e.g. the
// interface's own host), and its occurrence.
struct AlarmState {
    Alarm alarm = Alarm::Cleared;
    std::optional<AnswerNote> acknowledgement;                      // only while Acknowledged
    std::optional<std::chrono::system_clock::time_point> raisedAt;  // while standing
    std::chrono::system_clock::time_point lastChange;

    bool Standing() const { return IsStanding(alarm); }
    bool Unacknowledged() const { return alarm == Alarm::Unacknowledged; }
    bool Acknowledged() const { return alarm == Alarm::Acknowledged; }
};

// The alarm of an error whose state holds the value state (known: its state was seen), which last
// changed at lastChange, in the occurrence raised at raisedAt whose latest answer is answer.
AlarmState AlarmStateOf(bool known, const StateValue& state,
                        std::chrono::system_clock::time_point lastChange,
                        std::optional<std::chrono::system_clock::time_point> raisedAt,
                        const std::optional<AnswerNote>& answer);

// "fault" or "maintenance_reminder": the kind's word in every output.
const char* KindWord(ErrorKind kind);
