/*
 * Defines the fixed identity of the colour-match error and decides it from three printer inputs
 * bound with defaults. Create sets up the error first, binds every input, then subscribes each
 * input to the same update callback. Update reads all three under the evaluation lock and calls
 * either Activate or Deactivate, so each change re-decides the error from the current values.
 */
#include "detectors/media_ribbon_colors_same_error_detector.h"

#include <mutex>

const char MediaRibbonColorsSameErrorDetector::kErrorGuid[] =
    "50555B97-E4F9-481E-BB22-2C92DE71EF3D";
const char MediaRibbonColorsSameErrorDetector::kErrorName[] = "Media and ribbon color are the same";

namespace {
const unsigned int kWhite = 16777215;  // 0xFFFFFF
}

MediaRibbonColorsSameErrorDetector::~MediaRibbonColorsSameErrorDetector() = default;

void MediaRibbonColorsSameErrorDetector::Update() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    const unsigned int labelColor = ValueOf(substrateLabelColor_);
    const unsigned int ribbonColor = ValueOf(ribbonColor_);
    const bool headOpen = ValueOf(printheadOpen_);
    // An open head clears the error whatever the colours are; with the head closed, both colours
    // reading 0 raises it.
    if (!headOpen && labelColor == ribbonColor) {
        error->Activate();
    } else {
        error->Deactivate();
    }
}

std::shared_ptr<ErrorDetector> MediaRibbonColorsSameErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table) {
    auto detector = std::make_shared<MediaRibbonColorsSameErrorDetector>();
    PropertyCallback update = SetUpPrinterError(detector, table, kErrorGuid, kErrorName);
    detector->ribbonColor_ = BindUInt32Input(0u, agent, table, kInputRibbonColor);
    detector->substrateLabelColor_ =
        BindUInt32Input(kWhite, agent, table, kInputSubstrateLabelColor);
    detector->printheadOpen_ = BindBoolInput(false, agent, table, kInputPrintheadOpen);
    // Subscribed once every input is bound: an update runs on the receiving thread at once,
    // and must not read an input that is still being bound.
    detector->ribbonColor_->Subscribe(update);
    detector->substrateLabelColor_->Subscribe(update);
    detector->printheadOpen_->Subscribe(update);
    return detector;
}
