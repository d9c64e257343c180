/*
 * Creates the print-head reminder from its kMaintenanceInputs entry through CreateWith, which
 * wires it with Build and then reads the printer's divisor.
 */
#include "detectors/maintenance_reminder_detector_print_head.h"

MaintenanceReminderDetectorPrintHead::~MaintenanceReminderDetectorPrintHead() = default;

std::shared_ptr<ErrorDetector> MaintenanceReminderDetectorPrintHead::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table) {
    return CreateWith<MaintenanceReminderDetectorPrintHead>(agent, table,
                                                            kMaintenanceInputs[kPrintHeadReminder]);
}
