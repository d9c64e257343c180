#include "detectors/memory_ribbon_remaining_zero_error_detector.h"

MemoryRibbonRemainingZeroErrorDetector::~MemoryRibbonRemainingZeroErrorDetector() = default;

bool MemoryRibbonRemainingZeroErrorDetector::IsErrorActive() {
    return !ValueOf(printheadOpen_) && ValueOf(ribbonRemaining_) == 0u;
}

std::shared_ptr<ErrorDetector> MemoryRibbonRemainingZeroErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName) {
    auto detector = std::make_shared<MemoryRibbonRemainingZeroErrorDetector>();
    PropertyCallback update = SetUpPrinterError(detector, table, errorGuid, errorName);
    detector->ribbonRemaining_ = BindUInt32Input(0u, agent, table, kInputRibbonRemaining);
    detector->printheadOpen_ = FindBoolInput(agent, table, kInputPrintheadOpen);
    // Subscribed once every input is bound: an update runs on the receiving thread at once,
    // and must not read an input that is still being bound.
    detector->ribbonRemaining_->Subscribe(update);
    detector->printheadOpen_->Subscribe(update);
    return detector;
}
