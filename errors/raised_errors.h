#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "errors/alarm_state.h"
#include "errors/answer_note.h"
#include "errors/error_description.h"
#include "errors/error_news.h"
#include "errors/printer_link.h"
#include "errors/state_value.h"

// One error as it stands: what every output shows of it.
struct ErrorStanding {
    std::shared_ptr<const ErrorDescription> error;
    bool known = false;  // its state was seen
    std::string value;   // the whole state value, e.g. "Active|7|7"
    StateValue state;
    // When the value last changed. A value that was already there when the host started keeps
    // the time its occurrence's journal (or state file) gives, else when the host first saw it.
    std::chrono::system_clock::time_point since;
    // While the error stands (not Inactive): when its occurrence began, whatever happened to the
    // host meanwhile, and the occurrence's number in the alarm journal (0 without one).
    std::optional<std::chrono::system_clock::time_point> raisedAt;
    int64_t occurrence = 0;
    // The latest answer of the current occurrence.
    std::optional<AnswerNote> answer;
    // Occurrences this host saw begin since it started; one standing at start counts once.
    uint64_t occurrences = 0;

    StatePhase Phase() const { return PhaseOf(state.word); }
    bool Raised() const { return known && IsRaised(Phase()); }
    bool Outstanding() const { return known && IsOutstanding(Phase()); }

    // Its alarm (errors/alarm_state.h): standing while Outstanding, acknowledged while an answer
    // stands in the state.
    Alarm AlarmNow() const { return AlarmOf(known, Phase()); }
    bool Standing() const { return IsStanding(AlarmNow()); }
    bool Unacknowledged() const { return AlarmNow() == Alarm::Unacknowledged; }
    AlarmState AlarmStateNow() const;
};

// How many errors stand, by kind and acknowledgement: the figures every output's header tells.
struct AlarmCounts {
    size_t faultsStanding = 0;
    size_t faultsUnacknowledged = 0;
    size_t remindersStanding = 0;
    size_t remindersUnacknowledged = 0;

    size_t Standing() const { return faultsStanding + remindersStanding; }
    size_t Unacknowledged() const { return faultsUnacknowledged + remindersUnacknowledged; }
};

// The one snapshot of a host session that every output reads: the printer link, each error as
// it stands and the answers taken. A plain value: copies are independent, and nothing in it is
// guarded; whoever shares one says which lock guards it.
struct RaisedErrors {
    using Clock = std::chrono::system_clock;

    PrinterLink link = PrinterLink::Connecting;
    // The running plugin's errors, each at its index; empty until its Init has run.
    std::vector<ErrorStanding> errors;
    // Answers taken by this host since it started, by word and source; every word an error
    // takes has its entry for each known source from the start, at 0.
    std::map<std::pair<std::string, std::string>, uint64_t> answers;

    // The errors as they stand when the plugin's Init has run.
    void ErrorsKnown(std::vector<ErrorStanding> standings);
    void Apply(const ErrorNews& news);
    void Apply(const AnswerNews& answer);

    // Null for an error that is not this snapshot's.
    const ErrorStanding* Find(const ErrorDescription& error) const;
    // Raised errors (Active or Reactivate), newest occurrence first; errors raised at the same
    // moment in the plugin's order.
    std::vector<const ErrorStanding*> RaisedNewestFirst() const;
    size_t RaisedCount() const;
    // Standing errors (acknowledged or not), newest occurrence first, as RaisedNewestFirst.
    std::vector<const ErrorStanding*> StandingNewestFirst() const;
    AlarmCounts Counts() const;
    // The error an answer of word on the printer-level answer topic goes to: the newest raised
    // error that takes the word, where "Reactivate" counts on faults only, as the touch screen
    // offers "Check again" on faults only (a reminder never clears itself, so checking it again
    // would only hide it). Null when none does.
    const ErrorStanding* NewestTaking(const std::string& word) const;
    // When the oldest unacknowledged fault was raised.
    std::optional<Clock::time_point> OldestUnacknowledgedFault() const;
};

// Where an answer may come from (AnswerOrigin::source).
extern const char* const kAnswerSources[3];
