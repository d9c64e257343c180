#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "errors/answer_origin.h"
#include "errors/error_news.h"
#include "journal/alarm_transition.h"

// Turns the host's news of state changes and the answers it writes into occurrences and their
// transitions. An occurrence begins each time an error leaves Inactive and ends when it is back.
// An answer is told twice: before it is written (Answered, or ReevaluationAsked for
// "Reactivate") and once the write and everything it caused on the writing thread are done
// (for "Reactivate", Reevaluated with the state it left). A clear seen in between comes after
// the Reevaluated, so that the occurrence reads in the order a person would tell it.
// Thread-safe; the sink runs under the tracker's lock, in the order of the transitions.
class OccurrenceTracker {
  public:
    using Sink = std::function<void(const AlarmTransition& transition)>;
    using Clock = std::chrono::system_clock;

    // nextOccurrence: the id the first new occurrence gets.
    OccurrenceTracker(int64_t nextOccurrence, Sink sink);

    void News(const ErrorNews& news);
    void BeforeAnswer(const ErrorDescription& error, const std::string& word,
                      const AnswerOrigin& origin, Clock::time_point time);
    // stateAfter: the error's state value once the answer was written.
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
        int64_t id = 0;
        std::vector<std::string> parameters;
        int reevaluations = 0;  // answers of "Reactivate" being written
        bool clearHeld = false;
        Clock::time_point clearedAt;
    };

    void Emit(const ErrorDescription& error, Open& open, TransitionKind kind,
              Clock::time_point time, std::vector<std::string> parameters, std::string word,
              AnswerOrigin origin = {});
    void Clear(const ErrorDescription& error, Open& open, Clock::time_point time);

    std::mutex lock_;
    int64_t next_;                      // guarded by lock_
    std::map<std::string, Open> open_;  // guarded by lock_; by GUID
    Sink sink_;
};
