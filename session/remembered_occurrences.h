#pragma once

#include <memory>
#include <string>
#include <vector>

#include "journal/occurrence_tracker.h"
#include "session/error_watch.h"
#include "session/session_observer.h"

class RememberedValues;

// Without an alarm journal, the state file keeps what an occurrence needs to survive a restart:
// for each error that stands, when its occurrence began, when its state last changed, its
// parameters and its latest answer, as one value of the host's own (group "Host occurrences",
// keyed by the error's GUID; empty once it clears). What a restart loses then is only the
// occurrences' history, which only a journal keeps.
class RememberedOccurrences : public SessionObserver {
  public:
    static const char kGroupGuid[];

    // Told before the errors are known; remembered must outlive the session's hub.
    void Keep(RememberedValues* remembered) { remembered_ = remembered; }

    // The occurrences the state file kept for these errors.
    static std::vector<ResumedOccurrence> Read(const RememberedValues& remembered,
                                               const std::vector<ErrorWatch::Error>& errors);

    void ErrorsKnown(const RaisedErrors& now) override;
    void StateChanged(const ErrorNews& news, const RaisedErrors& now) override;
    void AnswerTaken(const AnswerNews& answer, const RaisedErrors& now) override;

  private:
    void Write(const ErrorStanding& standing);

    RememberedValues* remembered_ = nullptr;  // read on the news thread only
};
