#include "plugin/veltrix_error_detectors.h"

#include <utility>

#include "plugin/detector_roster.h"
#include "plugin/error_catalogue.h"

VeltrixErrorDetectors::VeltrixErrorDetectors(std::shared_ptr<PropertyTable> table,
                                             std::shared_ptr<PICLServerAgent> agent)
    : table_(std::move(table)),
      agent_(std::move(agent)),
      printerSpecificErrors_(kPrinterSpecificErrorCatalogue.begin(),
                             kPrinterSpecificErrorCatalogue.end()) {}

// The detectors go first: their callbacks hold them only weakly and fall silent.
VeltrixErrorDetectors::~VeltrixErrorDetectors() {
    detectors_.clear();
}

void VeltrixErrorDetectors::CreateDetectors() {
    if (created_) return;
    created_ = true;

    detectors_.reserve(kDetectorRoster.size());
    for (DetectorFactory factory : kDetectorRoster) detectors_.push_back(factory(agent_, table_));

    // Only once every detector exists, so that an evaluation sees the whole model wired.
    for (const auto& detector : detectors_) {
        if (!detector) continue;
        detector->Update();
        errorPropertyNames_.push_back(detector->error->GetStateProperty()->GetGuid());
    }
}

std::vector<std::string>& VeltrixErrorDetectors::GetPrinterErrorPropertyNameList() {
    return errorPropertyNames_;
}

std::vector<ErrorInit>& VeltrixErrorDetectors::GetPrinterSpecificErrorInfoList() {
    return printerSpecificErrors_;
}
