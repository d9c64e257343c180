#pragma once

#include <memory>
#include <string>

#include "detectors/single_bool_error_detector.h"

class PICLServerAgent;

// Raised while the print head is closed, the wiper is open and the loaded substrate asks for
// the wiper to be engaged. Without a reported wiper position the wiper counts as open. Every
// input re-evaluates; the inherited watched input is not used.
class SwitchWiperNeedsEngageErrorDetector : public SingleBoolErrorDetector {
  public:
    SwitchWiperNeedsEngageErrorDetector() = default;
    ~SwitchWiperNeedsEngageErrorDetector() override;

    bool IsErrorActive() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName);

  private:
    std::shared_ptr<BoolInput> printheadOpen_;
    std::shared_ptr<BoolInput> wiperOpen_;
    std::shared_ptr<BoolInput> substrateWiperFlag_;
};
