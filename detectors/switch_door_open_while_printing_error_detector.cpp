#include "detectors/switch_door_open_while_printing_error_detector.h"

#include "detectors/printer_inputs.h"

SwitchDoorOpenWhilePrintingErrorDetector::~SwitchDoorOpenWhilePrintingErrorDetector() = default;

bool SwitchDoorOpenWhilePrintingErrorDetector::IsErrorActive() {
    return ValueOf(watched) && ValueOf(printJobError_);
}

std::shared_ptr<ErrorDetector> SwitchDoorOpenWhilePrintingErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName) {
    auto detector = std::make_shared<SwitchDoorOpenWhilePrintingErrorDetector>();
    PropertyCallback update = SetUpPrinterError(detector, table, errorGuid, errorName);
    // Binding may wait for the printer's answer: this order is the order it is asked in.
    detector->watched = BindBoolInput(false, agent, table, kInputPrintheadOpen);
    detector->printJobError_ = BindBoolInput(false, agent, table, kInputPrintJobError);
    // Subscribed once every input is bound: an update runs on the receiving thread at once,
    // and must not read an input that is still being bound.
    detector->watched->Subscribe(update);
    detector->printJobError_->Subscribe(update);
    return detector;
}
