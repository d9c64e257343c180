#pragma once

#include <cstdint>
#include <memory>

#include "detectors/maintenance_reminder_detector_base.h"

class PICLServerAgent;

// The cutter reminder: usage is the printer's 32-bit cut counter itself; the threshold wraps
// modulo 2^32.
class MaintenanceReminderDetectorCutter
    : public MaintenanceReminderDetectorBase<UInt32Property, uint32_t> {
  public:
    ~MaintenanceReminderDetectorCutter() override;

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table);
};
