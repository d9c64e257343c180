#pragma once

#include "errors/error_news.h"
#include "errors/raised_errors.h"
#include "session/connection_event.h"

// An output of the host session (the timeline, the panel, the broker, the metrics, systemd's
// status, the state file). Each is told every change on the session's news thread (NewsHub), in
// the order the changes happened, with the session's one snapshot as it stands after the
// change: an output keeps no copy of its own. A callback must not block for long, nor answer
// an error (that runs on the same thread, after it).
class SessionObserver {
  public:
    virtual ~SessionObserver() = default;

    // The link to the printer changed (or a connection event left it as it was).
    virtual void LinkChanged(const ConnectionEvent& event, const RaisedErrors& now) {
        (void)event;
        (void)now;
    }
    // The plugin's Init has run: now.errors holds every error as it stands, occurrences kept
    // from an earlier run included.
    virtual void ErrorsKnown(const RaisedErrors& now) { (void)now; }
    virtual void StateChanged(const ErrorNews& news, const RaisedErrors& now) {
        (void)news;
        (void)now;
    }
    // An answer was written into an error's state; the changes it causes follow.
    virtual void AnswerTaken(const AnswerNews& answer, const RaisedErrors& now) {
        (void)answer;
        (void)now;
    }
};
