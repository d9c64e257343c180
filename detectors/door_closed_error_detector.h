#pragma once

#include <memory>
#include <string>

#include "detectors/single_bool_error_detector.h"

// Raises its error while the watched printer boolean is true and the print head is closed
// ("Printhead Open Error" false); a change of either re-evaluates.
class DoorClosedErrorDetector : public SingleBoolErrorDetector {
  public:
    DoorClosedErrorDetector() = default;
    ~DoorClosedErrorDetector() override;

    bool IsErrorActive() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName,
                                                 std::string propertyGuid, std::string propertyName,
                                                 std::string groupGuid, std::string groupName,
                                                 std::string componentGuid);

  private:
    std::shared_ptr<BoolInput> headOpen_;
};
