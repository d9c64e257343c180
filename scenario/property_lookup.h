#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "properties/property.h"

// Finding a property by what a scenario writer types.

struct PropertyCandidate {
    std::string component;  // empty for the host's own properties
    std::shared_ptr<Property> property;
};

// The index of one candidate by name, "Group/Name", property GUID or "groupGUID:propertyGUID".
// Fails naming the alternatives when more than one matches, or the nearest names when nothing
// does.
Result<size_t> FindCandidate(const std::vector<PropertyCandidate>& candidates,
                             const std::string& spec);
