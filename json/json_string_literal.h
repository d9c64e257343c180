#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Length of the well-formed UTF-8 sequence at text[at], or 0 when the byte there starts none
// (ASCII, stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF, cut short).
size_t Utf8SequenceLength(const std::string& text, size_t at);

// Whether every byte of text belongs to a well-formed UTF-8 sequence (ASCII included).
bool IsWellFormedUtf8(const std::string& text);

// A JSON string literal, quotes included, that is valid UTF-8 whatever the text holds: quote,
// backslash, control characters and DEL are escaped, and each byte that is not part of a
// well-formed UTF-8 sequence becomes U+FFFD.
std::string JsonStringLiteral(const std::string& text);
// The same literal appended to out, for a writer that builds a whole text.
void AppendJsonStringLiteral(std::string& out, const std::string& text);

// A JSON array of string literals as above, "[]" when empty: ["a", "b"].
std::string JsonStringArray(const std::vector<std::string>& items);
