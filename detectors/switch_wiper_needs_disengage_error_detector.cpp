#include "detectors/switch_wiper_needs_disengage_error_detector.h"

#include "detectors/printer_inputs.h"

SwitchWiperNeedsDisengageErrorDetector::~SwitchWiperNeedsDisengageErrorDetector() = default;

bool SwitchWiperNeedsDisengageErrorDetector::IsErrorActive() {
    return !ValueOf(printheadOpen_) && !ValueOf(wiperOpen_) && !ValueOf(substrateWiperFlag_);
}

std::shared_ptr<ErrorDetector> SwitchWiperNeedsDisengageErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName) {
    auto detector = std::make_shared<SwitchWiperNeedsDisengageErrorDetector>();
    PropertyCallback update = SetUpPrinterError(detector, table, errorGuid, errorName);
    detector->wiperOpen_ = FindBoolInput(agent, table, kInputWiperOpen);
    detector->substrateWiperFlag_ = FindBoolInput(agent, table, kInputSubstrateWiperFlag);
    detector->printheadOpen_ = FindBoolInput(agent, table, kInputPrintheadOpen);
    // Subscribed once every input is bound: an update runs on the receiving thread at once,
    // and must not read an input that is still being bound.
    detector->wiperOpen_->Subscribe(update);
    detector->substrateWiperFlag_->Subscribe(update);
    detector->printheadOpen_->Subscribe(update);
    return detector;
}
