#pragma once

#include <array>
#include <memory>

#include "detectors/error_detector.h"
#include "properties/property_table.h"

class PICLServerAgent;

// Builds one detector of this printer model with its identities; an empty result means the
// detector found nothing to watch.
using DetectorFactory = std::shared_ptr<ErrorDetector> (*)(std::shared_ptr<PICLServerAgent> agent,
                                                           std::shared_ptr<PropertyTable> table);

// Every detector of this printer model, in creation order. The order is also the order in which
// the errors are evaluated, named to the host and asked of the printer.
extern const std::array<DetectorFactory, 24> kDetectorRoster;
