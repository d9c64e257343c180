#pragma once

#include "json/json_value.h"
#include "sync/vorel_mutex.h"

// Serializes every parse and every message rendering in the process.
extern VorelMutex JSONLock;

// Parses one NUL-terminated text. On failure prints "error: <reason>" on stderr and returns a
// Null value. The caller holds JSONLock.
JSONValue ParseJSONText(const char* text);
