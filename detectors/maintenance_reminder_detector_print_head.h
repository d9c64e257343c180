/*
 * Declares the print-head reminder, a divided-usage reminder whose only addition is a Create that
 * picks its own entry in kMaintenanceInputs.
 */
#pragma once

#include <memory>

#include "detectors/maintenance_reminder_detector_divided_usage.h"

class PICLServerAgent;

// The print-head reminder.
class MaintenanceReminderDetectorPrintHead : public MaintenanceReminderDetectorDividedUsage {
  public:
    ~MaintenanceReminderDetectorPrintHead() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table);
};
