/*
 * Routes the answers written into an error's state to the detector that owns it. User responses go
 * on to OnResponse; state words are dropped.
 */
#include "detectors/error_detector_with_response.h"

#include "errors/state_value.h"
#include "errors/state_vocabulary.h"

bool ErrorDetectorWithResponse::HandleResponse(const std::string& response) {
    if (!IsUserResponse(response)) return false;
    return OnResponse(response);
}

PropertyCallback ErrorDetectorWithResponse::SetUpPrinterErrorWithResponse(
    const std::shared_ptr<ErrorDetectorWithResponse>& detector,
    const std::shared_ptr<PropertyTable>& table, const std::string& guid, const std::string& name) {
    PropertyCallback update = SetUpPrinterError(detector, table, guid, name);
    std::weak_ptr<ErrorDetectorWithResponse> weakDetector = detector;
    // Installed after SetUpPrinterError has created the error that it needs. Like the update
    // callback, it holds the detector weakly.
    detector->error->SetResponseHandler([weakDetector](const std::string& response) {
        if (auto alive = weakDetector.lock()) alive->HandleResponse(response);
    });
    return update;
}
