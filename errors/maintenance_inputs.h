#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// What each maintenance reminder reads: the printer's usage counter (scaled down by a divisor
// where it counts finer than the reminder), the interval between two reminders, and the host's
// own property that remembers the usage of the last acknowledgement. The detectors raise the
// reminders from these; the host reports them as figures. Printer properties are of the
// printer's application component, group "General"; the last-reported one is the host's (group
// "App messaging").
struct MaintenanceInputs {
    const char* errorGuid;  // the reminder's state property
    const char* errorName;
    const char* counterGuid;
    const char* divisorGuid;  // null: the counter is the usage itself
    const char* intervalGuid;
    const char* intervalName;
    uint32_t intervalDefault;  // when the printer does not give one
    const char* lastReportedGuid;
    const char* lastReportedName;
};

// What a divided counter is divided by when the printer gives no divisor, or 0.
constexpr uint32_t kDefaultUsageDivisor = 300;

// Print head, cutter, wiper, at these places.
extern const std::array<MaintenanceInputs, 3> kMaintenanceInputs;
constexpr size_t kPrintHeadReminder = 0;
constexpr size_t kCutterReminder = 1;
constexpr size_t kWiperReminder = 2;

// The inputs of the reminder whose state property has this GUID; null for any other error.
const MaintenanceInputs* FindMaintenanceInputs(std::string_view errorGuid);
