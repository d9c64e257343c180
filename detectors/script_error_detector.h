#pragma once

#include <memory>
#include <string>

#include "detectors/error_detector_with_response.h"
#include "picl/external_app_property.h"
#include "properties/bool_property.h"

class PICLServerAgent;

// Reports a script error that a printer-side component flags. Any answer of the user clears
// the flag there; the flag's own notification then clears the error.
class ScriptErrorDetector : public ErrorDetectorWithResponse {
  public:
    using BoolInput = ExternalAppProperty<BoolProperty, bool>;

    ScriptErrorDetector() = default;

    void Update() override;
    ~ScriptErrorDetector() override;
    bool OnResponse(const std::string& response) override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName,
                                                 std::string propertyGuid, std::string propertyName,
                                                 std::string groupGuid, std::string groupName,
                                                 std::string componentGuid);

  private:
    std::shared_ptr<BoolInput> watched_;
};
