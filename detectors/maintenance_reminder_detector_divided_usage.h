#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "detectors/maintenance_reminder_detector_base.h"
#include "properties/uint64_property.h"

class PICLServerAgent;

// A reminder whose usage is the printer's 64-bit lifetime counter divided by the printer's
// divisor (kDefaultUsageDivisor when the printer gives none or 0). The print-head and wiper
// reminders are this, each with an interval, threshold and last-reported property of its own.
class MaintenanceReminderDetectorDividedUsage
    : public MaintenanceReminderDetectorBase<UInt64Property, uint64_t> {
  public:
    void Update() override;
    ~MaintenanceReminderDetectorDividedUsage() override;
    bool OnResponse(const std::string& response) override;

    uint32_t GetDivisor();

  protected:
    // Builds a D with this identity and reads the printer's divisor.
    template <class D>
    static std::shared_ptr<ErrorDetector> CreateWith(std::shared_ptr<PICLServerAgent> agent,
                                                     std::shared_ptr<PropertyTable> table,
                                                     const MaintenanceInputs& identity) {
        auto detector = Build<D>(agent, table, identity);
        detector->ReadDivisor(agent, table, identity.divisorGuid);
        return detector;
    }

  private:
    void ReadDivisor(const std::shared_ptr<PICLServerAgent>& agent,
                     const std::shared_ptr<PropertyTable>& table, const char* divisorGuid);
    uint64_t Usage() const { return CounterValue() / divisor_; }

    uint32_t divisor_ = kDefaultUsageDivisor;  // never 0; guarded by evaluationLock
};
