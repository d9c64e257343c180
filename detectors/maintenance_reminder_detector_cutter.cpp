#include "detectors/maintenance_reminder_detector_cutter.h"

namespace {

MaintenanceReminderIdentity Identity() {
    return {"DEC2E92E-F5E7-4E61-A0BF-560E490AE22F", "Cutter Maintenance reminder",
            "1796F48A-7ACF-4B37-838B-A88D31EDFE6E", "12A3A54D-B7F1-4A53-85ED-E89181556CEB",
            "Cutter Maintenance reminder interval", 1200,
            "D9A1B5D4-944D-413A-B663-67078B5DC4E6", "Last reported cutter maintenance reminder"};
}

}  // namespace

MaintenanceReminderDetectorCutter::~MaintenanceReminderDetectorCutter() = default;

std::shared_ptr<ErrorDetector> MaintenanceReminderDetectorCutter::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table) {
    return Build<MaintenanceReminderDetectorCutter>(agent, table, Identity());
}
