#include "plugin/error_catalogue.h"

#include <string>

#include "detectors/state_vocabulary.h"

namespace {

// A record that keeps the host's own title and extra texts.
ErrorInit Record(const std::string& guid, const std::string& name, const std::string& body,
                 const std::string& remedy) {
    ErrorInit record;
    record.title = kUseOriginalMarker;
    record.body = body;
    record.remedy = remedy;
    record.fourthText = kUseOriginalMarker;
    record.fifthText = kUseOriginalMarker;
    record.sixthText = kUseOriginalMarker;
    record.code = 0xFF;
    record.guid = guid;
    record.name = name;
    return record;
}

}  // namespace

// The vocabulary is initialised ahead of default-priority objects, so the marker is ready here.
const std::array<ErrorInit, 7> kPrinterSpecificErrorCatalogue = {
    Record("D8004577-2FCF-4BDA-95D3-7388A87B3E95", "Sensor media out", kUseOriginalMarker,
           "1. Replace roll if empty OR\n\n2. Feed media past indicator and verify media guides "
           "are positioned at the edge of the media."),
    Record("EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6", "Sensor ribbon out", kUseOriginalMarker,
           "Replace ribbon and close printer cover."),
    Record("EE95874F-B16C-4AF3-829B-0AB9B5C838C4", "Switch door open while printing",
           "The print head door is open.", "Please close the print head door to continue."),
    Record("23677645-C253-4505-BBF6-ECA16C1688B7", "Sensor leading edge initialization failed",
           kUseOriginalMarker,
           "1. Insert supply.\n2. Feed supply betweeen guides to middle of black roller.\n3. "
           "Verify guides are positioned to the edge of the supply."),
    Record("A4217B36-0308-40C9-996A-285EC0E4459B", "Sensor leading edge jam", kUseOriginalMarker,
           "Possible actions:\n1. Manually move cutter to complete cut.\n2. Rotate tape guide to "
           "clear supply.\n3. Clear eject chute."),
    Record("9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "Sensor cutter cannot find home",
           kUseOriginalMarker, "Remove side panel.\n\nManually move cutter and clear jam."),
    Record("DEC2E92E-F5E7-4E61-A0BF-560E490AE22F", "Cutter Maintenance reminder",
           kUseOriginalMarker,
           "1. Unlatch cutter and push down away from roller.\n2. Remove residue from blades with "
           "flat-edged tool, then clean with isopropyl alcohol.\n3. Close cutter and printer.\n4. "
           "From exit chute,  swab back of blades with isopropyl alcohol.\n\nSee User Manual for "
           "details."),
};
