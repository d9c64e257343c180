/*
 * Builds the label a property is shown by: its group name, a slash, then its name.
 */
#include "session/property_names.h"

std::string DisplayName(const Property& property) {
    return property.GetGroupName() + "/" + property.GetName();
}
