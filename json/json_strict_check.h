#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"

// How deep a strict text may nest its arrays and objects.
constexpr size_t kStrictJSONDepth = 512;

// Done when text is one JSON value as RFC 8259 writes it, with nothing around it but blanks,
// that every JSON reader takes the same way: no object names a member twice (readers differ on
// which one wins), no string holds a \u0000 escape (ParseJSONText ends the string there, others
// keep the NUL), and nothing nests deeper than kStrictJSONDepth. ParseJSONText takes much more,
// for the printer's messages: a leading comma, apostrophe strings, stray bytes skipped, the
// first of two members of one name. A text that others read too, and that must mean the same
// to the host as to them, passes this check before it is parsed; a text that passes parses
// without error. Names are compared as ParseJSONText unescapes them.
//
// A problem is said of the text, for the caller to name it first ("the payload " + problem):
//   names "answer" twice
//   has bytes after its value (at byte 16)
//   has a \u0000 escape (at byte 12)
//   has a NUL byte (at byte 16)
//   has an integer beyond 64 bits (18446744073709551621 at byte 10)
//   is not strict JSON (expected ',' or '}' at byte 9)
Status CheckStrictJSON(const std::string& text);
