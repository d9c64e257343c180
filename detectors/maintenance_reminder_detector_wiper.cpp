#include "detectors/maintenance_reminder_detector_wiper.h"

#include <mutex>

namespace {

const char kLifetimeCounterGuid[] = "8AF3864D-CD14-42EA-8782-F796BAE36AB1";
const char kDivisorGuid[] = "890AF444-4F6B-44E9-B3F6-EA0239DE6317";
constexpr uint32_t kDefaultDivisor = 300;

MaintenanceReminderIdentity Identity() {
    return {"EA500E4D-7E87-417D-B64F-B9941EC65986",
            "Wiper Maintenance reminder",
            kLifetimeCounterGuid,
            "55DF21E3-8481-429E-8745-BA080285110E",
            "Wiper Maintenance reminder interval",
            7500,
            "1CBBB327-CEB4-4BEF-BF90-04EB3B8B5D5A",
            "Last reported wiper maintenance reminder"};
}

}  // namespace

MaintenanceReminderDetectorWiper::~MaintenanceReminderDetectorWiper() = default;

void MaintenanceReminderDetectorWiper::Update() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    RaiseIfDue(Usage());
}

bool MaintenanceReminderDetectorWiper::OnResponse(const std::string&) {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    Acknowledge(Usage());
    return true;
}

uint32_t MaintenanceReminderDetectorWiper::GetDivisor() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    return divisor_;
}

std::shared_ptr<ErrorDetector> MaintenanceReminderDetectorWiper::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table) {
    auto detector = Build<MaintenanceReminderDetectorWiper>(agent, table, Identity());
    const uint32_t divisor =
        ExternalAppProperty<UInt32Property, uint32_t>(agent, table, kPrinterComponentGuid,
                                                      kDivisorGuid, kGroupGeneralGuid)
            .GetValue();
    std::lock_guard<std::recursive_mutex> guard(detector->evaluationLock);
    detector->divisor_ = divisor == 0 ? kDefaultDivisor : divisor;
    return detector;
}
