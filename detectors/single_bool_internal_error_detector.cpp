/*
 * Raises an error while a boolean property already held in the property table is true; nothing is
 * bound on the printer, and the agent is ignored.
 */
#include "detectors/single_bool_internal_error_detector.h"

#include <mutex>

SingleBoolInternalErrorDetector::~SingleBoolInternalErrorDetector() = default;

void SingleBoolInternalErrorDetector::Update() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    if (IsErrorActive()) {
        error->Activate();
    } else {
        error->Deactivate();
    }
}

bool SingleBoolInternalErrorDetector::IsErrorActive() {
    return watched_ && watched_->GetValue();
}

std::shared_ptr<ErrorDetector> SingleBoolInternalErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> /*agent*/, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName, std::string propertyGuid, std::string groupGuid) {
    auto detector = std::make_shared<SingleBoolInternalErrorDetector>();
    PropertyCallback update = SetUpPrinterError(detector, table, errorGuid, errorName);
    if (table) {
        // The cast gives null when the table holds no property under that guid and group, or holds
        // one of another type; the detector then has no subscription, and Update is never run from
        // it.
        detector->watched_ =
            std::dynamic_pointer_cast<BoolProperty>(table->Find(propertyGuid, groupGuid));
    }
    if (detector->watched_) detector->watched_->Subscribe(update);
    return detector;
}
