/*
 * Evaluates and acknowledges a reminder in divided usage units instead of the raw counter. The
 * printer's divisor is read only after Build has wired everything, so any update arriving before
 * then uses the default divisor.
 */
#include "detectors/maintenance_reminder_detector_divided_usage.h"

#include <mutex>

MaintenanceReminderDetectorDividedUsage::~MaintenanceReminderDetectorDividedUsage() = default;

void MaintenanceReminderDetectorDividedUsage::Update() {
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    // Usage divides with truncation: a counter of 250 with a divisor of 100 gives 2, which is
    // compared against a threshold that is also in divided units.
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
    const std::shared_ptr<PICLServerAgent>& agent, const std::shared_ptr<PropertyTable>& table,
    const char* divisorGuid) {
    const uint32_t divisor =
        ExternalAppProperty<UInt32Property, uint32_t>(agent, table, kPrinterComponentGuid,
                                                      divisorGuid, kGroupGeneralGuid)
            .GetValue();
    std::lock_guard<std::recursive_mutex> guard(evaluationLock);
    // A reported 0 is replaced so that Usage never divides by zero.
    divisor_ = divisor == 0 ? kDefaultUsageDivisor : divisor;
}
