#pragma once

#include <memory>
#include <string>

#include "detectors/single_bool_error_detector.h"

class PICLServerAgent;

// Raised while the printer reports the substrate out and the print head is closed: an open
// head hides a media-out. Watches the substrate-out state; both inputs re-evaluate.
class SensorMediaOutErrorDetector : public SingleBoolErrorDetector {
  public:
    SensorMediaOutErrorDetector() = default;
    ~SensorMediaOutErrorDetector() override;

    bool IsErrorActive() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName);

  private:
    std::shared_ptr<BoolInput> printheadOpen_;
};
