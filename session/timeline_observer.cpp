/*
 * Turns session events into timeline output by handing each one to the shared TimelinePrinter. A
 * connection event becomes both a text note and a JSON "connection" record, and the printer writes
 * only the one its mode calls for. Error state changes, and the errors outstanding at start, go to
 * the printer's State. The observer keeps no state beyond the printer reference, so the printer
 * must outlive it.
 */
#include "session/timeline_observer.h"

#include "errors/state_vocabulary.h"
#include "session/timeline_printer.h"

void TimelineObserver::LinkChanged(const ConnectionEvent& event, const RaisedErrors& now) {
    (void)now;
    // Built for every kind so that the event, server and link fields lead the record; each case
    // only appends its own figures.
    JsonRecord record("connection");
    record.Text("event", ConnectionEventName(event.kind))
        .Text("server", event.server)
        .Text("link", LinkWord(event.link));
    switch (event.kind) {
        case ConnectionEvent::Kind::Connected:
            timeline_.Note("connected to the printer server at " + event.server);
            break;
        case ConnectionEvent::Kind::Lost:
            timeline_.Note("connection to the printer server lost; reconnecting");
            break;
        case ConnectionEvent::Kind::Restored:
            // Example: 1 attempt, 12 properties and the request unsent give "...after 1 attempt;
            // asked again for all 12 known properties (the request could not be sent)".
            timeline_.Note(
                "reconnected to the printer server after " + std::to_string(event.attempts) +
                (event.attempts == 1 ? " attempt" : " attempts") + "; asked again for all " +
                std::to_string(event.properties) + " known properties" +
                (event.refreshSent ? "" : " (the request could not be sent)"));
            record.Integer("attempts", event.attempts)
                .Integer("properties", static_cast<long long>(event.properties));
            break;
        case ConnectionEvent::Kind::Unresponsive:
            timeline_.Note("the printer server at " + event.server + " did not answer within " +
                           std::to_string(event.milliseconds) +
                           " ms: unresponsive; answers are refused until it answers again");
            record.Integer("waited_ms", event.milliseconds);
            break;
        case ConnectionEvent::Kind::Responding:
            timeline_.Note("the printer server at " + event.server + " answers again after " +
                           std::to_string(event.milliseconds) + " ms unresponsive");
            record.Integer("unresponsive_ms", event.milliseconds);
            break;
        case ConnectionEvent::Kind::Unreachable:
            // Past the attempts since a loss the link says so without a word here.
            if (event.consequence.empty()) return;
            // Reached only with a consequence; for an empty one the return above skips both the
            // note and the record.
            timeline_.Note("cannot reach the printer server at " + event.server + "; " +
                           event.consequence);
            break;
    }
    // In text mode Record writes nothing, so the note above is the only output; in JSON mode the
    // record goes to the event stream and the note to the note stream.
    timeline_.Record(record);
}

void TimelineObserver::ErrorsKnown(const RaisedErrors& now) {
    for (const ErrorStanding& standing : now.errors) {
        if (!standing.Outstanding()) continue;
        // Only outstanding errors are shown. Each is passed as news with kStateInactive and no
        // parameters in the slot before its present state, so at start it prints like any later
        // change into that state.
        timeline_.State(ErrorNews{standing.error, standing.value, StateValue{kStateInactive, {}},
                                  standing.state, standing.since, standing.answer,
                                  standing.raisedAt, standing.occurrence});
    }
}

void TimelineObserver::StateChanged(const ErrorNews& news, const RaisedErrors& now) {
    (void)now;
    timeline_.State(news);
}
