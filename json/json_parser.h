#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"
#include "json/json_value.h"
#include "sync/vorel_mutex.h"

// The bytes a text lent to ParseJSONTextInPlace needs after it: the scanner's two NUL bytes and
// what the search for a string's end may read past them, a word at a time.
constexpr size_t kJSONInPlaceTail = 2 + 7;

// Serializes every parse and every message rendering in the process.
extern VorelMutex JSONLock;

// Parses one NUL-terminated text. On failure prints "error: <reason>" on stderr and returns a
// Null value. The caller holds JSONLock.
JSONValue ParseJSONText(const char* text);

// As ParseJSONText, on a text the caller lends to the parser instead of one it copies: text
// holds size bytes and room for kJSONInPlaceTail more, and the parse writes into all of it. The
// text ends at its first NUL byte, as a C string would. For a reader that takes frames into a
// buffer of its own and needs no more than the tree. The caller holds JSONLock.
JSONValue ParseJSONTextInPlace(char* text, size_t size);

// As ParseJSONText, but a failure is the result's problem instead of being reported: for text
// whose sender is told why it was refused. The caller holds JSONLock.
Result<JSONValue> ParseJSONTextQuietly(const char* text);

// Where the parser's "error: <reason>" line goes: by default to standard error in one write. A
// program that shares standard error among several speakers routes it through its own
// reporter (to say who speaks); null restores the default. Called under JSONLock.
using JSONErrorReporter = void (*)(const char* reason);
void SetJSONErrorReporter(JSONErrorReporter reporter);
void ReportJSONError(const char* reason);
