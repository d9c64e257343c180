#pragma once

#include <memory>
#include <string>

#include "properties/property.h"

// The PICL kind word of a property ("Bool", "String", "UInt32", "UInt64"), or empty for a kind
// the protocol does not carry.
std::string PICLKindOf(const Property& property);

// A new property of the named kind holding the value parsed from valueText; empty for an
// unknown kind. Throws std::invalid_argument or std::out_of_range when an unsigned kind cannot
// parse the text, as the typed properties do.
std::shared_ptr<Property> MakePropertyOfKind(const std::string& kind, const std::string& valueText,
                                             std::string guid, std::string name,
                                             std::string groupGuid, std::string groupName);
