#pragma once

#include <memory>
#include <string>

#include "detectors/printer_inputs.h"
#include "detectors/single_bool_error_detector.h"

class PICLServerAgent;

// Raised while the printer reports that media and ribbon do not belong together, nothing holds
// the error back and the print head is closed. The raised state carries the substrate's label
// ribbon twice as parameters ("Active|n|n"). Every input re-evaluates; the inherited watched
// input is not used.
class MemoryMediaRibbonMismatchErrorDetector : public SingleBoolErrorDetector {
  public:
    MemoryMediaRibbonMismatchErrorDetector() = default;

    void Update() override;
    ~MemoryMediaRibbonMismatchErrorDetector() override;
    bool IsErrorActive() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName);

  private:
    std::shared_ptr<BoolInput> mismatchBlocker_;
    std::shared_ptr<UInt32PrinterInput> substrateLabelRibbon_;
    std::shared_ptr<BoolInput> mediaMismatch_;
    std::shared_ptr<BoolInput> printheadOpen_;
};
