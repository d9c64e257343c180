#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "json/json_value.h"

// Everything one parse creates: token texts and partial trees live here until the parse ends,
// so that a failed parse (or an exception) frees them all at once, whatever the grammar had
// built so far. Deques keep the handed-out pointers stable.
struct JSONParseContext {
    std::deque<std::string> texts;
    std::deque<JSONValue> values;
    JSONValue* result = nullptr;

    std::string* AddText(const char* text, size_t length);
    JSONValue* Add(JSONValue&& value);
};

// Token values. Integers take the full signed 64-bit range (saturating beyond it); reals are
// read with the C locale's decimal point whatever the process locale is. Both read the longest
// leading number and yield 0 when there is none (a lone sign, point or exponent).
int64_t ScanJSONInteger(const char* text);
double ScanJSONReal(const char* text);

// Turn a string token's text into the string it stands for. A quoted string loses its quotes,
// is unescaped and ends at its first NUL byte (it passes through a C string); an apostrophe
// string only loses its quotes.
void TakeQuotedString(std::string& token);
void TakeApostropheString(std::string& token);
