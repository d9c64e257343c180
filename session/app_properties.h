#pragma once

#include <memory>
#include <vector>

#include "properties/bool_property.h"
#include "properties/property_table.h"

// The application's own flags that the detectors look for in the host's table: the network
// configuration errors and the failed imports, published by other parts of the real host.
// All start false.
std::vector<std::shared_ptr<BoolProperty>> PublishAppProperties(PropertyTable& table);
