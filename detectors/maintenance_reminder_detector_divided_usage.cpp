#include "detectors/maintenance_reminder_detector_divided_usage.h"

#include <mutex>

namespace {

const char kDivisorGuid[] = "890AF444-4F6B-44E9-B3F6-EA0239DE6317";
constexpr uint32_t kDefaultDivisor = 300;

}  // namespace

const char MaintenanceReminderDetectorDividedUsage::kLifetimeCounterGuid[] =
    "8AF3864D-CD14-42EA-8782-F796BAE36AB1";

MaintenanceReminderDetectorDividedUsage::~MaintenanceReminderDetectorDividedUsage() = default;

void MaintenanceReminderDetectorDividedUsage::Update() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    RaiseIfDue(Usage());
}

bool MaintenanceReminderDetectorDividedUsage::OnResponse(const std::string&) {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    Acknowledge(Usage());
    return true;
}

uint32_t MaintenanceReminderDetectorDividedUsage::GetDivisor() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    return divisor_;
}

void MaintenanceReminderDetectorDividedUsage::ReadDivisor(
    const std::shared_ptr<PICLServerAgent>& agent, const std::shared_ptr<PropertyTable>& table) {
    const uint32_t divisor =
        ExternalAppProperty<UInt32Property, uint32_t>(agent, table, kPrinterComponentGuid,
                                                      kDivisorGuid, kGroupGeneralGuid)
            .GetValue();
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    divisor_ = divisor == 0 ? kDefaultDivisor : divisor;
}
