#pragma once

#include <cstdint>
#include <memory>

#include "detectors/maintenance_reminder_detector_base.h"
#include "properties/uint64_property.h"

class PICLServerAgent;

// The print-head reminder: usage is the printer's 64-bit lifetime counter divided by the
// printer's divisor (300 when the printer gives none or 0).
class MaintenanceReminderDetectorPrintHead
    : public MaintenanceReminderDetectorBase<UInt64Property, uint64_t> {
  public:
    void Update() override;
    ~MaintenanceReminderDetectorPrintHead() override;
    bool OnResponse(const std::string& response) override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table);

    uint32_t GetDivisor();

  private:
    uint64_t Usage() const { return CounterValue() / divisor_; }

    uint32_t divisor_ = 300;  // never 0; guarded by evaluationLock
};
