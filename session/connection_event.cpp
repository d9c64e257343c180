/*
 * Maps each connection event kind to the lowercase word used as the record's "event".
 */
#include "session/connection_event.h"

const char* ConnectionEventName(ConnectionEvent::Kind kind) {
    switch (kind) {
        case ConnectionEvent::Kind::Connected:
            return "connected";
        case ConnectionEvent::Kind::Lost:
            return "lost";
        case ConnectionEvent::Kind::Restored:
            return "restored";
        case ConnectionEvent::Kind::Unresponsive:
            return "unresponsive";
        case ConnectionEvent::Kind::Responding:
            return "responding";
        case ConnectionEvent::Kind::Unreachable:
            // Unreachable falls out to the shared return below, which also answers any value
            // outside the listed enumerators.
            break;
    }
    return "unreachable";
}
