#include "fleet/ipp_state_reason.h"

// In the order of plugin/error_reference.h. Keywords from RFC 8011 and PWG 5100.9 (as kept in
// IANA's IPP registry); docs/fleet.md explains each choice.
const std::array<IppStateReason, 24> kIppStateReasons = {{
    {"BE400C66-E0E3-4406-B56E-165A401C2BD9", "other"},  // Printhead Maintenance reminder
    {"DEC2E92E-F5E7-4E61-A0BF-560E490AE22F", "other"},  // Cutter Maintenance reminder
    {"EA500E4D-7E87-417D-B64F-B9941EC65986", "other"},  // Wiper Maintenance reminder
    {"AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7", "other"},  // Full disk user error
    // Sensor Thermistor over / under temperature: the print head is a subunit.
    {"87B28400-0A44-4DF6-8228-77F1019F2061", "subunit-over-temperature-error"},
    {"FA48CF5E-F3D0-45C4-B952-05F5EC12283F", "subunit-under-temperature-error"},
    // Sensor cutter cannot find home: the remedy is clearing the cutter's jam.
    {"9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "separation-cutter-jam-error"},
    {"7B23E78A-53A8-402D-A2FC-44FA7DDFEE37", "other"},            // Network Config Error
    {"A8091F42-2901-4D7F-A388-C57789844197", "other"},            // WirelessNetworkConfigUserError
    {"EE95874F-B16C-4AF3-829B-0AB9B5C838C4", "door-open-error"},  // door open while printing
    {"D8004577-2FCF-4BDA-95D3-7388A87B3E95", "media-empty-error"},  // Sensor media out
    // Leading edge initialization failed: the supply has to be loaded again.
    {"23677645-C253-4505-BBF6-ECA16C1688B7", "media-needed-error"},
    {"A4217B36-0308-40C9-996A-285EC0E4459B", "media-jam-error"},    // Sensor leading edge jam
    {"0B32DFC5-EA6F-49F2-AEFA-D0498AB37BEB", "media-empty-error"},  // media remaining at zero
    {"418ECBFB-4DA0-490D-9520-D89F84108B47", "other"},              // media and ribbon mismatch
    // Ribbon remaining at zero: the ribbon is the marker supply of a thermal transfer printer.
    {"EEA84D76-8199-41C0-930F-231753C87BB2", "marker-supply-empty-error"},
    {"36CA9416-47B5-4485-8EA7-A88B6CF41C84", "other"},  // wiper needs to be engaged
    {"4A3E707F-2ABE-43CE-949D-B0F440919C69", "other"},  // wiper needs to be disengaged
    // Failed font and graphics imports: the printer goes on without the resource.
    {"F64CAD18-53C3-4659-95AC-A0AAFC0C117D", "interpreter-resource-unavailable-warning"},
    {"EEAF2BDB-413D-4D3F-9070-EF6EEC286503", "interpreter-resource-unavailable-warning"},
    {"6A60EE4C-4DA4-476D-BDE9-1D337736B4F0", "other"},                      // Print Job Error
    {"EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6", "marker-supply-empty-error"},  // Sensor ribbon out
    {"015C34D2-EE1F-460E-8769-DFED83794B47", "other"},                      // Script User Error
    {"50555B97-E4F9-481E-BB22-2C92DE71EF3D", "other"},  // media and ribbon color the same
}};

std::string IppStateReasonOf(const std::string& guid) {
    for (const IppStateReason& entry : kIppStateReasons) {
        if (guid == entry.guid) return entry.reason;
    }
    return "other";
}
