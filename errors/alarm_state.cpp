/*
 * Maps an error's state onto three alarm words and builds the AlarmState that every output
 * reports. AlarmOf turns the state's phase into an Alarm. AlarmStateOf adds when the occurrence
 * was raised and who acknowledged it. AlarmWord and KindWord give the text.
 */
#include "errors/alarm_state.h"

const char* AlarmWord(Alarm alarm) {
    switch (alarm) {
        case Alarm::Unacknowledged:
            return "unacknowledged";
        case Alarm::Acknowledged:
            return "acknowledged";
        case Alarm::Cleared:
            break;
    }
    // Reached for Cleared and for any value outside the enum.
    return "cleared";
}

Alarm AlarmOf(bool known, StatePhase phase) {
    if (!known) return Alarm::Cleared;
    switch (phase) {
        case StatePhase::Inactive:
            return Alarm::Cleared;
        case StatePhase::Answered:
            return Alarm::Acknowledged;
        case StatePhase::Raised:
        case StatePhase::ResponseError:
            break;
    }
    return Alarm::Unacknowledged;
}

AlarmState AlarmStateOf(bool known, const StateValue& state,
                        std::chrono::system_clock::time_point lastChange,
                        std::optional<std::chrono::system_clock::time_point> raisedAt,
                        const std::optional<AnswerNote>& answer) {
    AlarmState now;
    now.alarm = AlarmOf(known, PhaseOf(state.word));
    now.lastChange = lastChange;
    // A cleared alarm keeps raisedAt and acknowledgement empty.
    if (!IsStanding(now.alarm)) return now;
    // Without a known start, the last change counts as when the alarm was raised.
    now.raisedAt = raisedAt.value_or(lastChange);
    if (now.alarm == Alarm::Acknowledged) {
        // The note tells who acknowledged only when it wrote the word that stands; a word the
        // interface's own host wrote has no sender we know.
        if (answer && answer->word == state.word) {
            now.acknowledgement = answer;
        } else {
            // A note with the standing word, an empty origin and lastChange as its time.
            now.acknowledgement = AnswerNote{state.word, AnswerOrigin{}, lastChange};
        }
    }
    return now;
}

const char* KindWord(ErrorKind kind) {
    return kind == ErrorKind::MaintenanceReminder ? "maintenance_reminder" : "fault";
}
