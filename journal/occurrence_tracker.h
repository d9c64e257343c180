#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "errors/answer_note.h"
#include "errors/answer_origin.h"
#include "errors/error_news.h"
#include "journal/alarm_transition.h"

// An occurrence that was open when the host last stopped, as the journal (or the state file)
// kept it.
struct ResumedOccurrence {
    std::string guid;
    std::string name;
    int64_t id = 0;  // the journal's number; 0 from a state file
    std::chrono::system_clock::time_point began;
    std::chrono::system_clock::time_point changed;  // when its state last changed
    std::string value;                              // the state value it changed to then
    std::vector<std::string> parameters;
    std::optional<AnswerNote> answer;  // its latest answer
};

// The one account of the errors' occurrences, with or without a journal: turns the host's news
// of state changes and the answers it writes into occurrences and their transitions, and says
// for each piece of news which occurrence it belongs to, when that began and its latest answer.
// An occurrence begins each time an error leaves Inactive and ends when it is back, whatever
// happens to the host meanwhile: at start, an occurrence the journal kept open goes on while
// its error still stands (Resume), and is closed as cleared while the host was down otherwise
// (ClosedWhileDown). An answer is told twice: before it is written (Answered, or
// ReevaluationAsked for "Reactivate") and once the write and everything it caused on the
// writing thread are done (for "Reactivate", Reevaluated with the state it left). A clear seen
// in between comes after the Reevaluated, so that the occurrence reads in the order a person
// would tell it. Thread-safe; the sink runs under the tracker's lock, in the order of the
// transitions.
class OccurrenceTracker {
  public:
    using Sink = std::function<void(const AlarmTransition& transition)>;
    using Clock = std::chrono::system_clock;

    // nextOccurrence: the number the first new occurrence gets; 0 numbers none (no journal).
    // An empty sink keeps the account without transitions.
    OccurrenceTracker(int64_t nextOccurrence, Sink sink);

    // Goes on with an occurrence kept from an earlier run for an error that still stands with
    // the state now; parameters that changed meanwhile are a transition.
    void Resume(const ErrorDescription& error, const ResumedOccurrence& resumed,
                const StateValue& now, Clock::time_point time);
    // An occurrence kept open from an earlier run whose error no longer stands: closed at time,
    // saying when the host stopped.
    void ClosedWhileDown(const std::string& guid, const std::string& name, int64_t id,
                         Clock::time_point hostStopped, Clock::time_point time);

    // A change of state: its transitions, and the occurrence it leaves the error in written into
    // news (raisedAt, occurrence, answer).
    void News(ErrorNews& news);
    void BeforeAnswer(const ErrorDescription& error, const std::string& word,
                      const AnswerOrigin& origin, Clock::time_point time);
    // stateAfter: the error's state value once the answer was written. An answer that left the
    // error Inactive without news of it (it cleared meanwhile) closes the occurrence it began.
    void AfterAnswer(const ErrorDescription& error, const std::string& word,
                     const std::string& stateAfter, Clock::time_point time);
    // A reminder's acknowledgement that the host remembered from an earlier run (value: the
    // usage it was acknowledged at).
    void AcknowledgementRestored(const ErrorDescription& error, const std::string& value,
                                 Clock::time_point time);

    // The open occurrence of an error, or 0.
    int64_t OpenOccurrence(const std::string& guid);

  private:
    struct Open {
        bool open = false;
        int64_t id = 0;
        Clock::time_point began;
        std::vector<std::string> parameters;
        std::optional<AnswerNote> answer;
        int reevaluations = 0;  // answers of "Reactivate" being written
        bool clearHeld = false;
        Clock::time_point clearedAt;
        bool quiet = true;  // no news since an answer began it
    };

    void Begin(Open& open, Clock::time_point time);
    void Emit(const ErrorDescription& error, Open& open, TransitionKind kind,
              Clock::time_point time, std::vector<std::string> parameters, std::string word,
              AnswerOrigin origin = {});
    void Clear(const ErrorDescription& error, Open& open, Clock::time_point time);

    std::mutex lock_;
    int64_t next_;                      // guarded by lock_
    std::map<std::string, Open> open_;  // guarded by lock_; by GUID
    Sink sink_;
};
