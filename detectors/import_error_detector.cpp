#include "detectors/import_error_detector.h"

#include <mutex>

#include "properties/bool_property.h"

ImportErrorDetector::~ImportErrorDetector() = default;

bool ImportErrorDetector::FlagValue() const {
    return static_cast<const BoolProperty&>(*watched_).GetValue();
}

void ImportErrorDetector::Update() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    if (FlagValue()) {
        error->Activate();
    } else {
        error->Deactivate();
    }
}

bool ImportErrorDetector::OnResponse(const std::string&) {
    // Held across both steps so that a flag raised again meanwhile on another thread is
    // evaluated after this answer, not overwritten by its Deactivate.
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    static_cast<BoolProperty&>(*watched_).SetValue(false);
    error->Deactivate();
    return true;
}

std::shared_ptr<ErrorDetector> ImportErrorDetector::Create(
    std::shared_ptr<PICLServerAgent>, std::shared_ptr<PropertyTable> table, std::string errorGuid,
    std::string errorName, std::string propertyGuid, std::string groupGuid) {
    auto detector = std::make_shared<ImportErrorDetector>();
    // A property of another kind under the same GUIDs cannot be read as the flag: treat it as
    // missing rather than misread its storage.
    std::shared_ptr<Property> flag = table ? table->Find(propertyGuid, groupGuid) : nullptr;
    if (!std::dynamic_pointer_cast<BoolProperty>(flag)) return nullptr;
    detector->watched_ = flag;
    PropertyCallback update = SetUpPrinterErrorWithResponse(detector, table, errorGuid, errorName);
    detector->watched_->Subscribe(update);
    return detector;
}
