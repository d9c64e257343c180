#pragma once

#include <cstdint>
#include <memory>

#include "detectors/maintenance_reminder_detector_base.h"
#include "properties/uint64_property.h"

class PICLServerAgent;

// The wiper reminder: the same counter and divisor as the print-head reminder, with an interval,
// threshold and last-reported property of its own.
class MaintenanceReminderDetectorWiper
    : public MaintenanceReminderDetectorBase<UInt64Property, uint64_t> {
  public:
    void Update() override;
    ~MaintenanceReminderDetectorWiper() override;
    bool OnResponse(const std::string& response) override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table);

    uint32_t GetDivisor();

  private:
    uint64_t Usage() const { return CounterValue() / divisor_; }

    uint32_t divisor_ = 300;  // never 0; guarded by evaluationLock
};
