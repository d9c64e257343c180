#pragma once

#include <memory>
#include <string>

#include "detectors/single_bool_error_detector.h"

class PICLServerAgent;

// Raised while the print head is closed, the wiper is engaged (not open) and the loaded
// substrate does not ask for it. Every input re-evaluates; the inherited watched input is not
// used. Binds only what exists already: the engage detector provides the wiper fallback.
class SwitchWiperNeedsDisengageErrorDetector : public SingleBoolErrorDetector {
  public:
    SwitchWiperNeedsDisengageErrorDetector() = default;
    ~SwitchWiperNeedsDisengageErrorDetector() override;

    bool IsErrorActive() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName);

  private:
    std::shared_ptr<BoolInput> printheadOpen_;
    std::shared_ptr<BoolInput> wiperOpen_;
    std::shared_ptr<BoolInput> substrateWiperFlag_;
};
