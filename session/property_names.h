#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/nearest_names.h"
#include "properties/guid_text.h"
#include "properties/property.h"

// How properties are named to the user, as messages show them.

// "Group/Name" of a property, as messages show it.
std::string DisplayName(const Property& property);
