#pragma once

#include "base/nearest_names.h"
#include "properties/guid_text.h"
#include "properties/property.h"

// How properties are named to the user, as messages show them: DisplayName ("Group/Name"), the
// GUID text check and the nearest names offered for a name that matches nothing.
