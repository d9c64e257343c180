#include "detectors/memory_media_ribbon_mismatch_error_detector.h"

#include <mutex>
#include <vector>

MemoryMediaRibbonMismatchErrorDetector::~MemoryMediaRibbonMismatchErrorDetector() = default;

void MemoryMediaRibbonMismatchErrorDetector::Update() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    if (!IsErrorActive()) {
        error->Deactivate();
        return;
    }
    // Unsigned decimal, as "%u" writes it: never a sign, never leading zeros.
    const std::string labelRibbon = std::to_string(ValueOf(substrateLabelRibbon_));
    error->Activate(std::vector<std::string>{labelRibbon, labelRibbon});
}

bool MemoryMediaRibbonMismatchErrorDetector::IsErrorActive() {
    return !ValueOf(printheadOpen_) && !ValueOf(mismatchBlocker_) && ValueOf(mediaMismatch_);
}

std::shared_ptr<ErrorDetector> MemoryMediaRibbonMismatchErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName) {
    auto detector = std::make_shared<MemoryMediaRibbonMismatchErrorDetector>();
    PropertyCallback update = SetUpPrinterError(detector, table, errorGuid, errorName);
    detector->mismatchBlocker_ = FindBoolInput(agent, table, kInputMismatchBlocker);
    detector->substrateLabelRibbon_ = BindUInt32Input(0u, agent, table, kInputSubstrateLabelRibbon);
    detector->mediaMismatch_ = BindBoolInput(false, agent, table, kInputMediaMismatch);
    detector->printheadOpen_ = FindBoolInput(agent, table, kInputPrintheadOpen);
    // Subscribed once every input is bound: an update runs on the receiving thread at once,
    // and must not read an input that is still being bound.
    detector->mismatchBlocker_->Subscribe(update);
    detector->substrateLabelRibbon_->Subscribe(update);
    detector->mediaMismatch_->Subscribe(update);
    detector->printheadOpen_->Subscribe(update);
    return detector;
}
