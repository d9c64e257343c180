/*
 * Creates the cutter reminder from its entry in kMaintenanceInputs. Build does all the wiring with
 * no divisor step, so usage is the raw counter.
 */
#include "detectors/maintenance_reminder_detector_cutter.h"

MaintenanceReminderDetectorCutter::~MaintenanceReminderDetectorCutter() = default;

std::shared_ptr<ErrorDetector> MaintenanceReminderDetectorCutter::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table) {
    return Build<MaintenanceReminderDetectorCutter>(agent, table,
                                                    kMaintenanceInputs[kCutterReminder]);
}
