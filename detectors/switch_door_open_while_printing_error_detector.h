#pragma once

#include <memory>
#include <string>

#include "detectors/single_bool_error_detector.h"

class PICLServerAgent;

// Raised while the print head is open during a print job error. Watches the print head's
// open state; both inputs re-evaluate.
class SwitchDoorOpenWhilePrintingErrorDetector : public SingleBoolErrorDetector {
  public:
    SwitchDoorOpenWhilePrintingErrorDetector() = default;
    ~SwitchDoorOpenWhilePrintingErrorDetector() override;

    bool IsErrorActive() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName);

  private:
    std::shared_ptr<BoolInput> printJobError_;
};
