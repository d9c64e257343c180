#pragma once

#include <memory>
#include <string>

#include "detectors/error_detector.h"
#include "properties/bool_property.h"

class PICLServerAgent;

// Raises its error exactly while a boolean property that another component of the host
// published in the manager's table is true. Without such a property (or with one of another
// kind) it watches nothing and its error stays "Inactive".
class SingleBoolInternalErrorDetector : public ErrorDetector {
  public:
    SingleBoolInternalErrorDetector() = default;

    void Update() override;
    ~SingleBoolInternalErrorDetector() override;
    virtual bool IsErrorActive();

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName,
                                                 std::string propertyGuid, std::string groupGuid);

  private:
    std::shared_ptr<BoolProperty> watched_;
};
