#include "session/connection_event.h"

const char* ConnectionEventName(ConnectionEvent::Kind kind) {
    switch (kind) {
        case ConnectionEvent::Kind::Connected:
            return "connected";
        case ConnectionEvent::Kind::Lost:
            return "lost";
        case ConnectionEvent::Kind::Restored:
            return "restored";
        case ConnectionEvent::Kind::Unreachable:
            break;
    }
    return "unreachable";
}
