#pragma once

#include <memory>
#include <string>
#include <vector>

#include "detectors/error_detector.h"
#include "plugin/error_init.h"
#include "plugin/vq_printer_error_detector_interface.h"
#include "properties/property_table.h"

class PICLServerAgent;

// The detectors of this printer model: creates them in roster order, evaluates each once and
// names their error state properties to the host; also holds the printer-specific error texts.
class VeltrixErrorDetectors : public VQPrinterErrorDetectorInterface {
  public:
    // Copies the error catalogue; creates no detector yet.
    VeltrixErrorDetectors(std::shared_ptr<PropertyTable> table,
                          std::shared_ptr<PICLServerAgent> agent);
    VeltrixErrorDetectors(const VeltrixErrorDetectors&) = delete;
    VeltrixErrorDetectors& operator=(const VeltrixErrorDetectors&) = delete;
    ~VeltrixErrorDetectors() override;

    // Runs the roster once; later calls do nothing, so no error is created or named twice.
    void CreateDetectors() override;
    std::vector<std::string>& GetPrinterErrorPropertyNameList() override;
    std::vector<ErrorInit>& GetPrinterSpecificErrorInfoList() override;

  private:
    // Sole owner of the detectors, in roster order; an empty entry watched nothing.
    std::vector<std::shared_ptr<ErrorDetector>> detectors_;
    std::shared_ptr<PropertyTable> table_;
    std::shared_ptr<PICLServerAgent> agent_;
    std::vector<std::string> errorPropertyNames_;
    std::vector<ErrorInit> printerSpecificErrors_;
    bool created_ = false;
};
