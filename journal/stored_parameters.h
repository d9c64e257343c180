#pragma once

#include <optional>
#include <string>
#include <vector>

class JsonObjectWriter;

// The parameters column of a journal row: the JSON list the journal's writer made of an error's
// parameters. It is always parsed, never copied into other text, so that a row damaged or
// changed by hand cannot break what is made of it.

// Writes it as a value of out, encoded anew; text that is no JSON list is written as null.
void WriteStoredParameters(JsonObjectWriter& out, const std::string& column);

// The parameters again; empty when the text is no JSON list of strings.
std::optional<std::vector<std::string>> ReadStoredParameters(const std::string& column);
