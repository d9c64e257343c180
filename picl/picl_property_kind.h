#pragma once

#include <memory>
#include <string>

#include "picl/property_kind.h"
#include "properties/property.h"

// The typed property of each kind: BoolProperty, StringProperty, UInt32Property, UInt64Property.

// The kind of a typed property; String for any property of none of the other kinds, whose value
// is text all the same.
PropertyKind KindOf(const Property& property);

// A new property of the kind holding the value parsed from valueText. Throws
// std::invalid_argument or std::out_of_range when an unsigned kind cannot parse the text, as the
// typed properties do.
std::shared_ptr<Property> MakePropertyOfKind(PropertyKind kind, const std::string& valueText,
                                             std::string guid, std::string name,
                                             std::string groupGuid, std::string groupName);
