#pragma once

#include <array>

#include "plugin/error_init.h"

// The errors of this printer model for which the host shows replacement texts, in the order the
// host receives them. Built at library load; never changed.
extern const std::array<ErrorInit, 7> kPrinterSpecificErrorCatalogue;
