#include "detectors/maintenance_reminder_detector_print_head.h"

#include <mutex>

namespace {

const char kLifetimeCounterGuid[] = "8AF3864D-CD14-42EA-8782-F796BAE36AB1";
const char kDivisorGuid[] = "890AF444-4F6B-44E9-B3F6-EA0239DE6317";
constexpr uint32_t kDefaultDivisor = 300;

MaintenanceReminderIdentity Identity() {
    return {"BE400C66-E0E3-4406-B56E-165A401C2BD9",
            "Printhead Maintenance reminder",
            kLifetimeCounterGuid,
            "FB9F3848-4871-49F8-8216-CA2D8CEE5E61",
            "Printhead Maintenance reminder interval",
            3500,
            "0408005B-049A-4D23-B206-FDF6B6CD598E",
            "Last reported printhead maintenance reminder"};
}

}  // namespace

MaintenanceReminderDetectorPrintHead::~MaintenanceReminderDetectorPrintHead() = default;

void MaintenanceReminderDetectorPrintHead::Update() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    RaiseIfDue(Usage());
}

bool MaintenanceReminderDetectorPrintHead::OnResponse(const std::string&) {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    Acknowledge(Usage());
    return true;
}

uint32_t MaintenanceReminderDetectorPrintHead::GetDivisor() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    return divisor_;
}

std::shared_ptr<ErrorDetector> MaintenanceReminderDetectorPrintHead::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table) {
    auto detector = Build<MaintenanceReminderDetectorPrintHead>(agent, table, Identity());
    const uint32_t divisor =
        ExternalAppProperty<UInt32Property, uint32_t>(agent, table, kPrinterComponentGuid,
                                                      kDivisorGuid, kGroupGeneralGuid)
            .GetValue();
    std::lock_guard<std::recursive_mutex> guard(detector->evaluationLock);
    detector->divisor_ = divisor == 0 ? kDefaultDivisor : divisor;
    return detector;
}
