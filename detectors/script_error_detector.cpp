/*
 * Raises its error while one boolean flag of a given component is true, and clears that flag when
 * the user answers. Create binds the flag with the full constructor, starting false, and sets up
 * the error with a response path. It then subscribes the returned update to the flag, so each flag
 * change reruns Update under the evaluation lock.
 */
#include "detectors/script_error_detector.h"

#include <mutex>

ScriptErrorDetector::~ScriptErrorDetector() = default;

void ScriptErrorDetector::Update() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    // An unbound flag reads as not set.
    if (watched_ && watched_->GetValue()) {
        error->Activate();
    } else {
        error->Deactivate();
    }
}

bool ScriptErrorDetector::OnResponse(const std::string&) {
    // The flag's notification re-evaluates (and so deactivates); the component is told too.
    if (watched_) watched_->SetValue(false);
    return true;
}

std::shared_ptr<ErrorDetector> ScriptErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName, std::string propertyGuid,
    std::string propertyName, std::string groupGuid, std::string groupName,
    std::string componentGuid) {
    auto detector = std::make_shared<ScriptErrorDetector>();
    detector->watched_ = std::make_shared<BoolInput>(
        false, agent, table, componentGuid, propertyGuid, propertyName, groupGuid, groupName);
    PropertyCallback update = SetUpPrinterErrorWithResponse(detector, table, errorGuid, errorName);
    detector->watched_->Subscribe(update);
    return detector;
}
