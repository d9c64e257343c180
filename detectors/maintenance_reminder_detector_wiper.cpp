#include "detectors/maintenance_reminder_detector_wiper.h"

MaintenanceReminderDetectorWiper::~MaintenanceReminderDetectorWiper() = default;

std::shared_ptr<ErrorDetector> MaintenanceReminderDetectorWiper::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table) {
    return CreateWith<MaintenanceReminderDetectorWiper>(
        agent, table,
        {"EA500E4D-7E87-417D-B64F-B9941EC65986", "Wiper Maintenance reminder", kLifetimeCounterGuid,
         "55DF21E3-8481-429E-8745-BA080285110E", "Wiper Maintenance reminder interval", 7500,
         "1CBBB327-CEB4-4BEF-BF90-04EB3B8B5D5A", "Last reported wiper maintenance reminder"});
}
