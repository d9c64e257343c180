/*
 * Defines JSONLock, the mutex that serializes JSON rendering and parsing.
 */
#include "picl/json_parser.h"

VorelMutex JSONLock;

JSONValue ParseJSONText(const char*) {
    return JSONValue();
}
