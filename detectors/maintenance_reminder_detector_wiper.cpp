/*
 * Creates the wiper reminder through CreateWith from its own kMaintenanceInputs entry, so its
 * interval and last-reported property are separate from the print head's.
 */
#include "detectors/maintenance_reminder_detector_wiper.h"

MaintenanceReminderDetectorWiper::~MaintenanceReminderDetectorWiper() = default;

std::shared_ptr<ErrorDetector> MaintenanceReminderDetectorWiper::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table) {
    return CreateWith<MaintenanceReminderDetectorWiper>(agent, table,
                                                        kMaintenanceInputs[kWiperReminder]);
}
