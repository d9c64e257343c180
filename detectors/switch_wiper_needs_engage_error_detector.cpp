#include "detectors/switch_wiper_needs_engage_error_detector.h"

#include "detectors/printer_inputs.h"

SwitchWiperNeedsEngageErrorDetector::~SwitchWiperNeedsEngageErrorDetector() = default;

bool SwitchWiperNeedsEngageErrorDetector::IsErrorActive() {
    return !ValueOf(printheadOpen_) && ValueOf(wiperOpen_) && ValueOf(substrateWiperFlag_);
}

std::shared_ptr<ErrorDetector> SwitchWiperNeedsEngageErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName) {
    auto detector = std::make_shared<SwitchWiperNeedsEngageErrorDetector>();
    PropertyCallback update = SetUpPrinterError(detector, table, errorGuid, errorName);
    detector->wiperOpen_ = BindBoolInput(true, agent, table, kInputWiperOpen);
    detector->substrateWiperFlag_ = FindBoolInput(agent, table, kInputSubstrateWiperFlag);
    detector->printheadOpen_ = FindBoolInput(agent, table, kInputPrintheadOpen);
    // Subscribed once every input is bound: an update runs on the receiving thread at once,
    // and must not read an input that is still being bound.
    detector->wiperOpen_->Subscribe(update);
    detector->substrateWiperFlag_->Subscribe(update);
    detector->printheadOpen_->Subscribe(update);
    return detector;
}
