#pragma once

#include <memory>
#include <string>

#include "detectors/error_detector_with_response.h"
#include "properties/property.h"

class PICLServerAgent;

// Reports a failed import (fonts or graphics) that another component of the host flags with a
// boolean in the manager's table. Any answer of the user clears the flag and the error.
class ImportErrorDetector : public ErrorDetectorWithResponse {
  public:
    ImportErrorDetector() = default;

    void Update() override;
    ~ImportErrorDetector() override;
    bool OnResponse(const std::string& response) override;

    // Empty, with no error created or published, when the table holds no boolean property
    // under (groupGuid, propertyGuid).
    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName,
                                                 std::string propertyGuid, std::string groupGuid);

  private:
    bool FlagValue() const;

    // The import flag; Create only keeps a property that is a BoolProperty.
    std::shared_ptr<Property> watched_;
};
