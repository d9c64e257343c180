#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "json/json_value.h"

// A string token: its text in the scanner's buffer, quotes included. The buffer holds the
// whole input for the whole parse, so the text stays put until the parse ends.
struct JSONToken {
    const char* text;
    uint32_t size;  // a token is shorter than the scanner's int length; 16 bytes in all
    bool escaped;   // a double-quoted string with escapes, to be unescaped; else taken raw
};

// A value on the parser's stack: the two words of a JSONValue, trivially copyable so that the
// generated parser can hold it. Its node belongs to the stack entry that holds it; the grammar
// hands it on to a container or to the result, or discards it when the parse fails.
using JSONRawValue = json_node::Words;

// Builds the tree of one parse in place: scalars travel on the parser's stack, containers are
// filled where they will stay. Operations that allocate report running out of memory by
// returning false after freeing the values given to them; the grammar then aborts, the parser
// frees what its stack still holds, and the parse ends with std::bad_alloc.
struct JSONParseContext {
    JSONRawValue result{};
    bool haveResult = false;
    bool outOfMemory = false;

    JSONParseContext() = default;
    JSONParseContext(const JSONParseContext&) = delete;
    JSONParseContext& operator=(const JSONParseContext&) = delete;
    ~JSONParseContext() { Discard(result); }

    static JSONRawValue Integer(int64_t value);
    static JSONRawValue Real(double value);
    static JSONRawValue Bool(bool value);
    static JSONRawValue Null();
    static JSONRawValue EmptyObject();
    static JSONRawValue EmptyArray();
    bool String(const JSONToken& token, JSONRawValue* out);
    // Adds the member unless the name is taken (the first one stays; the value is freed).
    bool Insert(JSONRawValue& object, const JSONToken& name, JSONRawValue& value);
    bool Append(JSONRawValue& array, JSONRawValue& value);

    // Frees what the value holds.
    static void Discard(JSONRawValue& value) noexcept;
    // The result as a value of its own.
    JSONValue TakeResult();
};

// Token values. Integers take the full signed 64-bit range (saturating beyond it); reals are
// read with the C locale's decimal point whatever the process locale is. Both read the longest
// leading number and yield 0 when there is none (a lone sign, point or exponent).
int64_t ScanJSONInteger(const char* text);
double ScanJSONReal(const char* text);

// Where the double-quoted string whose opening quote is just before text ends: its closing
// quote, or null when the text does not go on as one (a bad escape, or the end of the text
// before a closing quote). *escaped is set when the string holds an escape. Reads the text a
// word at a time: up to kJSONTextPadding bytes past the NUL that ends it must be readable.
const char* JSONQuotedStringEnd(const char* text, bool* escaped);
constexpr size_t kJSONTextPadding = sizeof(uint64_t) - 1;

// A double-quoted string token's text without its quotes, unescaped, ending at its first NUL
// byte (it passes through a C string). Texts of other string tokens are taken as they are.
void UnescapeTokenString(std::string& text);
