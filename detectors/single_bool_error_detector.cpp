/*
 * Maps one boolean property to a printer error: each change of the property runs Update, which
 * sets the error's state to Active or Inactive from IsErrorActive(). Subclasses change only the
 * condition. Wire holds the shared creation steps and returns the update callback, so a caller can
 * subscribe it to further inputs.
 */
#include "detectors/single_bool_error_detector.h"

#include <mutex>
#include <utility>

SingleBoolErrorDetector::~SingleBoolErrorDetector() = default;

void SingleBoolErrorDetector::Update() {
    // The lock is recursive, so a nested call on the same thread does not deadlock.
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    if (IsErrorActive()) {
        error->Activate();
    } else {
        error->Deactivate();
    }
}

bool SingleBoolErrorDetector::IsErrorActive() {
    // With no watched property the condition is false and the error is deactivated.
    return watched && watched->GetValue();
}

std::shared_ptr<ErrorDetector> SingleBoolErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName, std::string propertyGuid,
    std::string propertyName, std::string groupGuid, std::string groupName,
    std::string componentGuid) {
    auto detector = std::make_shared<SingleBoolErrorDetector>();
    Wire(detector, agent, table, errorGuid, errorName, propertyGuid, propertyName, groupGuid,
         groupName, componentGuid);
    return detector;
}

PropertyCallback SingleBoolErrorDetector::Wire(
    const std::shared_ptr<SingleBoolErrorDetector>& detector,
    const std::shared_ptr<PICLServerAgent>& agent, const std::shared_ptr<PropertyTable>& table,
    const std::string& errorGuid, const std::string& errorName, const std::string& propertyGuid,
    const std::string& propertyName, const std::string& groupGuid, const std::string& groupName,
    const std::string& componentGuid) {
    PropertyCallback update = SetUpPrinterError(detector, table, errorGuid, errorName);
    detector->watched = std::make_shared<BoolInput>(
        false, agent, table, componentGuid, propertyGuid, propertyName, groupGuid, groupName);
    detector->watched->Subscribe(update);
    return update;
}
