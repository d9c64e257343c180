#pragma once

#include <memory>
#include <string>

#include "detectors/error_detector.h"
#include "detectors/printer_inputs.h"

class PICLServerAgent;

// Raised while the ribbon and the substrate's label have the same colour and the print head is
// closed. The two colours start from different defaults, so nothing is raised before the
// printer has reported both. Every input re-evaluates.
class MediaRibbonColorsSameErrorDetector : public ErrorDetector {
  public:
    MediaRibbonColorsSameErrorDetector() = default;

    void Update() override;
    ~MediaRibbonColorsSameErrorDetector() override;

    // The error's identity is fixed here, not passed in.
    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table);

    static const char kErrorGuid[];
    static const char kErrorName[];

  private:
    std::shared_ptr<BoolPrinterInput> printheadOpen_;
    std::shared_ptr<UInt32PrinterInput> ribbonColor_;
    std::shared_ptr<UInt32PrinterInput> substrateLabelColor_;
};
