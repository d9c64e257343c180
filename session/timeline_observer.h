#pragma once

#include "session/session_observer.h"

class TimelinePrinter;

// The timeline as one more output of the session: each connection event and each change of an
// error's state as a line of text or a JSON record, and at start the errors that stand.
class TimelineObserver : public SessionObserver {
  public:
    explicit TimelineObserver(TimelinePrinter& timeline) : timeline_(timeline) {}

    void LinkChanged(const ConnectionEvent& event, const RaisedErrors& now) override;
    void ErrorsKnown(const RaisedErrors& now) override;
    void StateChanged(const ErrorNews& news, const RaisedErrors& now) override;

  private:
    TimelinePrinter& timeline_;
};
