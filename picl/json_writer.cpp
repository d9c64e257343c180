/*
 * Defines the two WriteJSON overloads, for a value and for an object.
 */
#include "picl/json_writer.h"

void WriteJSON(std::ostream&, const JSONValue&) {}
void WriteJSON(std::ostream&, const JSONObject&) {}
