#pragma once

#include <memory>
#include <string>

#include "detectors/single_bool_error_detector.h"

class PICLServerAgent;

// Raised while the printer fails to find the leading edge and the print-operations jam
// qualifier is false; with the qualifier true the same failure is a jam (the jam detector).
// Only the leading-edge error re-evaluates: the qualifier is read at the next evaluation.
class SensorLeadingEdgeInitErrorDetector : public SingleBoolErrorDetector {
  public:
    explicit SensorLeadingEdgeInitErrorDetector(std::shared_ptr<PropertyTable> table);
    ~SensorLeadingEdgeInitErrorDetector() override;

    bool IsErrorActive() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName);

  private:
    // Kept for the detector's life; the condition does not read it.
    std::shared_ptr<PropertyTable> table_;
    std::shared_ptr<BoolInput> jamQualifier_;
};
