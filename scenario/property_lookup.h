#pragma once

#include <memory>
#include <string>
#include <vector>

#include "properties/property.h"

// Finding a property by what a scenario writer types.

struct PropertyCandidate {
    std::string component;  // empty for the host's own properties
    std::shared_ptr<Property> property;
};

// One candidate by name, "Group/Name", property GUID or "groupGUID:propertyGUID". False with
// *problem naming the alternatives when more than one matches, or the nearest names when
// nothing does.
bool FindCandidate(const std::vector<PropertyCandidate>& candidates, const std::string& spec,
                   size_t* index, std::string* problem);
