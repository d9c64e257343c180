#pragma once

#include <memory>
#include <string>

#include "detectors/printer_inputs.h"
#include "detectors/single_bool_error_detector.h"

class PICLServerAgent;

// Raised while the ribbon's memory reports exactly 0 remaining and the print head is closed.
// Both inputs re-evaluate; the inherited watched input is not used.
class MemoryRibbonRemainingZeroErrorDetector : public SingleBoolErrorDetector {
  public:
    MemoryRibbonRemainingZeroErrorDetector() = default;
    ~MemoryRibbonRemainingZeroErrorDetector() override;

    bool IsErrorActive() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName);

  private:
    std::shared_ptr<BoolInput> printheadOpen_;
    std::shared_ptr<UInt32PrinterInput> ribbonRemaining_;
};
