#pragma once

#include <string>

class JsonObjectWriter;

// Writes the parameters column of a journal row (the JSON list the journal's writer made of an
// error's parameters) as a value of out: parsed and encoded anew, never copied into the text,
// so that a row damaged or changed by hand cannot break the JSON around it. Text that is no
// JSON list is written as null.
void WriteStoredParameters(JsonObjectWriter& out, const std::string& column);
