#include "errors/maintenance_inputs.h"

namespace {

// The print head and the wiper share the lifetime counter and its divisor.
constexpr const char* kLifetimeCounterGuid = "8AF3864D-CD14-42EA-8782-F796BAE36AB1";
constexpr const char* kLifetimeDivisorGuid = "890AF444-4F6B-44E9-B3F6-EA0239DE6317";

}  // namespace

const std::array<MaintenanceInputs, 3> kMaintenanceInputs = {{
    {"BE400C66-E0E3-4406-B56E-165A401C2BD9", "Printhead Maintenance reminder", kLifetimeCounterGuid,
     kLifetimeDivisorGuid, "FB9F3848-4871-49F8-8216-CA2D8CEE5E61",
     "Printhead Maintenance reminder interval", 3500, "0408005B-049A-4D23-B206-FDF6B6CD598E",
     "Last reported printhead maintenance reminder"},
    {"DEC2E92E-F5E7-4E61-A0BF-560E490AE22F", "Cutter Maintenance reminder",
     "1796F48A-7ACF-4B37-838B-A88D31EDFE6E", nullptr, "12A3A54D-B7F1-4A53-85ED-E89181556CEB",
     "Cutter Maintenance reminder interval", 1200, "D9A1B5D4-944D-413A-B663-67078B5DC4E6",
     "Last reported cutter maintenance reminder"},
    {"EA500E4D-7E87-417D-B64F-B9941EC65986", "Wiper Maintenance reminder", kLifetimeCounterGuid,
     kLifetimeDivisorGuid, "55DF21E3-8481-429E-8745-BA080285110E",
     "Wiper Maintenance reminder interval", 7500, "1CBBB327-CEB4-4BEF-BF90-04EB3B8B5D5A",
     "Last reported wiper maintenance reminder"},
}};

const MaintenanceInputs* FindMaintenanceInputs(std::string_view errorGuid) {
    for (const MaintenanceInputs& inputs : kMaintenanceInputs) {
        if (errorGuid == inputs.errorGuid) return &inputs;
    }
    return nullptr;
}
