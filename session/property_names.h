#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/nearest_names.h"
#include "properties/property.h"

// How properties are named to the user, as messages show them.

// Upper-case 8-4-4-4-12 hexadecimal.
bool IsGuidText(const std::string& text);

// "Group/Name" of a property, as messages show it.
std::string DisplayName(const Property& property);
