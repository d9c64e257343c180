#pragma once

#include <memory>
#include <string>
#include <vector>

#include "properties/property.h"

// Finding a property by what a scenario writer types, and checking a value against its kind.

enum class ValueKind { Bool, UInt32, UInt64, String };

ValueKind KindOf(const Property& property);
const char* KindName(ValueKind kind);

// The canonical text of a value of the kind ("true" -> "True", "007" -> "7"); false with
// *problem when the text is not such a value. Booleans are "true" or "false" in any letter
// case (a typo must not silently mean true); numbers are plain decimal digits in range.
bool NormalizeValue(ValueKind kind, const std::string& text, std::string* canonical,
                    std::string* problem);

struct PropertyCandidate {
    std::string component;  // empty for the host's own properties
    std::shared_ptr<Property> property;
};

// One candidate by name, "Group/Name", property GUID or "groupGUID:propertyGUID". False with
// *problem naming the alternatives when more than one matches, or the nearest names when
// nothing does.
bool FindCandidate(const std::vector<PropertyCandidate>& candidates, const std::string& spec,
                   size_t* index, std::string* problem);
