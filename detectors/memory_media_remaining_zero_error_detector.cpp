#include "detectors/memory_media_remaining_zero_error_detector.h"

MemoryMediaRemainingZeroErrorDetector::~MemoryMediaRemainingZeroErrorDetector() = default;

bool MemoryMediaRemainingZeroErrorDetector::IsErrorActive() {
    return !ValueOf(printheadOpen_) && ValueOf(substrateRemaining_) == 0u;
}

std::shared_ptr<ErrorDetector> MemoryMediaRemainingZeroErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName) {
    auto detector = std::make_shared<MemoryMediaRemainingZeroErrorDetector>();
    PropertyCallback update = SetUpPrinterError(detector, table, errorGuid, errorName);
    detector->substrateRemaining_ = BindUInt32Input(0u, agent, table, kInputSubstrateRemaining);
    detector->printheadOpen_ = FindBoolInput(agent, table, kInputPrintheadOpen);
    // Subscribed once every input is bound: an update runs on the receiving thread at once,
    // and must not read an input that is still being bound.
    detector->substrateRemaining_->Subscribe(update);
    detector->printheadOpen_->Subscribe(update);
    return detector;
}
