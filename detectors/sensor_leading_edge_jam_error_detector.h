#pragma once

#include <memory>
#include <string>

#include "detectors/single_bool_error_detector.h"

class PICLServerAgent;

// Raised by a leading-edge failure while the print-operations jam qualifier is true, and by a
// substrate stall while the print head is closed. The leading-edge error, the stall and the
// print head re-evaluate; the qualifier is read at the next evaluation.
class SensorLeadingEdgeJamErrorDetector : public SingleBoolErrorDetector {
  public:
    explicit SensorLeadingEdgeJamErrorDetector(std::shared_ptr<PropertyTable> table);
    ~SensorLeadingEdgeJamErrorDetector() override;

    bool IsErrorActive() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName);

  private:
    // Kept for the detector's life; the condition does not read it.
    std::shared_ptr<PropertyTable> table_;
    std::shared_ptr<BoolInput> jamQualifier_;
    std::shared_ptr<BoolInput> substrateStall_;
    std::shared_ptr<BoolInput> printheadOpen_;
};
