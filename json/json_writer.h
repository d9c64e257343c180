#pragma once

#include <ostream>

#include "json/json_value.h"

// Renders a tree as the printer protocol carries it: compact text with one blank after each
// member colon and no other whitespace; strings are written as stored (not escaped). Writing a
// real leaves the stream in fixed notation with precision 8. Texts for other readers are
// written with JsonObjectWriter (json/json_object_writer.h), which escapes.
void WriteJSON(std::ostream& out, const JSONValue& value);
void WriteJSON(std::ostream& out, const JSONObject& object);
