#pragma once

#include <cstddef>
#include <string>

#include "errors/printer_link.h"

// One event of the host's link to its printer server, as the timeline shows it (a line of text,
// or a JSON record of type "connection") and every output takes the link from.
struct ConnectionEvent {
    enum class Kind {
        Connected,     // up at start
        Lost,          // the server went away; reconnecting
        Restored,      // back after a loss, and asked again for everything it knew
        Unreachable,   // not reached, at start or after a few attempts since a loss
        Unresponsive,  // still connected, but a probe went unanswered
        Responding,    // answering again after being unresponsive
    };
    Kind kind = Kind::Connected;
    PrinterLink link = PrinterLink::Connected;  // the link after it
    std::string server;                         // "unix:PATH" or "tcp:HOST:PORT"
    int attempts = 0;                           // restored: attempts it took
    size_t properties = 0;                      // restored: properties asked for again
    bool refreshSent = true;                    // restored: whether that request went out
    // Unreachable: what the host does about it, for the timeline; empty for a link that went
    // unreachable without a word (after the attempts since a loss).
    std::string consequence;
    // Unresponsive: how long the probe's answer was waited for; responding: how long the
    // printer was unresponsive (milliseconds).
    long long milliseconds = 0;
};

// "connected", "lost", "restored", "unreachable", "unresponsive", "responding": the record's
// "event".
const char* ConnectionEventName(ConnectionEvent::Kind kind);
