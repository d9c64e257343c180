#pragma once

#include <string>

#include "json/json_value.h"
#include "sync/vorel_mutex.h"

// Serializes every parse and every message rendering in the process.
extern VorelMutex JSONLock;

// Parses one NUL-terminated text. On failure prints "error: <reason>" on stderr and returns a
// Null value. The caller holds JSONLock.
JSONValue ParseJSONText(const char* text);

// As ParseJSONText, but a failure's reason goes to *reason instead of being reported: for text
// whose sender is told why it was refused. The caller holds JSONLock.
JSONValue ParseJSONTextQuietly(const char* text, std::string* reason);

// Where the parser's "error: <reason>" line goes: by default to standard error in one write. A
// program that shares standard error among several speakers routes it through its own
// reporter (to say who speaks); null restores the default. Called under JSONLock.
using JSONErrorReporter = void (*)(const char* reason);
void SetJSONErrorReporter(JSONErrorReporter reporter);
void ReportJSONError(const char* reason);
