#pragma once

#include <memory>
#include <string>

#include "detectors/single_bool_error_detector.h"

class PICLServerAgent;

// Reports the printer's print job error while the print head is closed and the job is not at
// the end of side 1, and tells the printer to cancel printing on every evaluation that finds
// it. Only the print job error and the print head re-evaluate; the inherited watched input is
// not used.
class PrintJobErrorDetector : public SingleBoolErrorDetector {
  public:
    PrintJobErrorDetector() = default;

    void Update() override;
    ~PrintJobErrorDetector() override;
    bool IsErrorActive() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName);

  private:
    std::shared_ptr<BoolInput> printheadOpen_;
    std::shared_ptr<BoolInput> printJobError_;
    std::shared_ptr<BoolInput> cancelPrinting_;
    std::shared_ptr<BoolInput> endOfSide1_;
};
