#pragma once

#include <memory>

#include "detectors/maintenance_reminder_detector_divided_usage.h"

class PICLServerAgent;

// The wiper reminder: the same counter and divisor as the print-head reminder.
class MaintenanceReminderDetectorWiper : public MaintenanceReminderDetectorDividedUsage {
  public:
    ~MaintenanceReminderDetectorWiper() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table);
};
