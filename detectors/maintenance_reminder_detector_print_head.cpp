#include "detectors/maintenance_reminder_detector_print_head.h"

MaintenanceReminderDetectorPrintHead::~MaintenanceReminderDetectorPrintHead() = default;

std::shared_ptr<ErrorDetector> MaintenanceReminderDetectorPrintHead::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table) {
    return CreateWith<MaintenanceReminderDetectorPrintHead>(
        agent, table,
        {"BE400C66-E0E3-4406-B56E-165A401C2BD9", "Printhead Maintenance reminder",
         kLifetimeCounterGuid, "FB9F3848-4871-49F8-8216-CA2D8CEE5E61",
         "Printhead Maintenance reminder interval", 3500, "0408005B-049A-4D23-B206-FDF6B6CD598E",
         "Last reported printhead maintenance reminder"});
}
