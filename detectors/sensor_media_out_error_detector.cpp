#include "detectors/sensor_media_out_error_detector.h"

#include "detectors/printer_inputs.h"

SensorMediaOutErrorDetector::~SensorMediaOutErrorDetector() = default;

bool SensorMediaOutErrorDetector::IsErrorActive() {
    return !ValueOf(printheadOpen_) && ValueOf(watched);
}

std::shared_ptr<ErrorDetector> SensorMediaOutErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName) {
    auto detector = std::make_shared<SensorMediaOutErrorDetector>();
    PropertyCallback update = SetUpPrinterError(detector, table, errorGuid, errorName);
    detector->watched = BindBoolInput(false, agent, table, kInputSubstrateOut);
    detector->printheadOpen_ = BindBoolInput(false, agent, table, kInputPrintheadOpen);
    // Subscribed once every input is bound: an update runs on the receiving thread at once,
    // and must not read an input that is still being bound.
    detector->watched->Subscribe(update);
    detector->printheadOpen_->Subscribe(update);
    return detector;
}
