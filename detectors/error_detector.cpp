/*
 * Builds a detector's error and the two callbacks that drive Update. Each callback holds the
 * detector only weakly, so neither keeps it alive, and both do nothing once it is gone. Factories
 * call SetUpPrinterError before binding inputs, then subscribe the returned callback on each
 * watched property.
 */
#include "detectors/error_detector.h"

#include "errors/state_value.h"
#include "errors/state_vocabulary.h"

ErrorDetector::~ErrorDetector() = default;

PropertyCallback ErrorDetector::SetUpPrinterError(const std::shared_ptr<ErrorDetector>& detector,
                                                  const std::shared_ptr<PropertyTable>& table,
                                                  const std::string& guid,
                                                  const std::string& name) {
    detector->error = PrinterError::Create(table, guid, name);
    std::weak_ptr<ErrorDetector> weakDetector = detector;
    // Runs on every change of the state: the value is looked at before the detector is locked.
    detector->error->AddStateCallback([weakDetector](const std::shared_ptr<Property>& changed) {
        // Only the first field counts, so "Reactivate" followed by parameters also re-evaluates.
        const bool reactivate = static_cast<const StringProperty&>(*changed).ReadValue(
            [](const std::string& value) { return FirstStateField(value) == kStateReactivate; });
        if (!reactivate) return;
        if (auto alive = weakDetector.lock()) alive->Update();
    });
    return [weakDetector](const std::shared_ptr<Property>&) {
        if (auto alive = weakDetector.lock()) alive->Update();
    };
}
