#pragma once

#include <string>
#include <vector>

#include "plugin/error_init.h"

// A printer model's set of error detectors as the plugin object drives it. The slot order is
// fixed: never reorder, insert or remove a virtual operation here.
class VQPrinterErrorDetectorInterface {
  public:
    virtual ~VQPrinterErrorDetectorInterface() {}
    // Builds, wires and evaluates every detector of the model.
    virtual void CreateDetectors() = 0;
    // The GUID of each detector's error state property, in detector order.
    virtual std::vector<std::string>& GetPrinterErrorPropertyNameList() = 0;
    // The errors for which the host shows replacement texts.
    virtual std::vector<ErrorInit>& GetPrinterSpecificErrorInfoList() = 0;
};
