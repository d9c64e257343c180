#include "detectors/print_job_error_detector.h"

#include <mutex>

#include "detectors/printer_inputs.h"

PrintJobErrorDetector::~PrintJobErrorDetector() = default;

bool PrintJobErrorDetector::IsErrorActive() {
    return !ValueOf(printheadOpen_) && ValueOf(printJobError_) && !ValueOf(endOfSide1_);
}

void PrintJobErrorDetector::Update() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    if (!IsErrorActive()) {
        error->Deactivate();
        return;
    }
    error->Activate();
    // Sent again on every such evaluation: the printer may have missed or reset it.
    if (cancelPrinting_) cancelPrinting_->SetValue(true);
}

std::shared_ptr<ErrorDetector> PrintJobErrorDetector::Create(std::shared_ptr<PICLServerAgent> agent,
                                                             std::shared_ptr<PropertyTable> table,
                                                             std::string errorGuid,
                                                             std::string errorName) {
    auto detector = std::make_shared<PrintJobErrorDetector>();
    PropertyCallback update = SetUpPrinterError(detector, table, errorGuid, errorName);
    detector->printJobError_ = FindBoolInput(agent, table, kInputPrintJobError);
    detector->cancelPrinting_ = BindBoolInput(false, agent, table, kInputCancelPrinting);
    detector->printheadOpen_ = FindBoolInput(agent, table, kInputPrintheadOpen);
    detector->endOfSide1_ = BindBoolInput(false, agent, table, kInputEndOfSide1);
    // Subscribed once every input is bound: an update runs on the receiving thread at once,
    // and must not read an input that is still being bound.
    detector->printJobError_->Subscribe(update);
    detector->printheadOpen_->Subscribe(update);
    return detector;
}
