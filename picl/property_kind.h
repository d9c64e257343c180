#pragma once

#include <string>

#include "base/result.h"

// The kinds of value a printer property holds, named as they travel in the PICL "Kind" member
// and as the printer model and the scenarios write them.
enum class PropertyKind { Bool, String, UInt32, UInt64 };

// "Bool", "String", "UInt32", "UInt64".
const char* KindName(PropertyKind kind);
// False for a text that names no kind (the names are compared exactly).
bool ParseKindName(const std::string& text, PropertyKind* kind);

// Checks text as a value of the kind and gives its canonical form: "True"/"False" for a Bool
// (true or false in any letter case, so that a typing error never silently means true), plain
// decimal without leading zeros for the unsigned kinds (digits only, within the kind's range),
// any text for a String. Fails saying why the text is no value of the kind.
Result<std::string> NormalizeValue(PropertyKind kind, const std::string& text);
