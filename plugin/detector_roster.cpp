/*
 * Fills the roster with one factory per detector of this printer model. Each factory is a lambda
 * that captures nothing, so it converts to a plain DetectorFactory pointer. Each forwards the
 * host's agent and property table to a detector class's Create, together with the identities the
 * class needs: always the GUID and name of the error's state property, and for some kinds also the
 * watched property or flag. The order matches kErrorReference entry for entry, and
 * VeltrixErrorDetectors creates, evaluates and names the errors in this order.
 */
#include "plugin/detector_roster.h"

#include <string>

#include "detectors/door_closed_error_detector.h"
#include "detectors/import_error_detector.h"
#include "detectors/maintenance_reminder_detector_cutter.h"
#include "detectors/maintenance_reminder_detector_print_head.h"
#include "detectors/maintenance_reminder_detector_wiper.h"
#include "detectors/media_ribbon_colors_same_error_detector.h"
#include "detectors/memory_media_remaining_zero_error_detector.h"
#include "detectors/memory_media_ribbon_mismatch_error_detector.h"
#include "detectors/memory_ribbon_remaining_zero_error_detector.h"
#include "detectors/print_job_error_detector.h"
#include "detectors/script_error_detector.h"
#include "detectors/sensor_leading_edge_init_error_detector.h"
#include "detectors/sensor_leading_edge_jam_error_detector.h"
#include "detectors/sensor_media_out_error_detector.h"
#include "detectors/single_bool_error_detector.h"
#include "detectors/single_bool_internal_error_detector.h"
#include "detectors/switch_door_open_while_printing_error_detector.h"
#include "detectors/switch_wiper_needs_disengage_error_detector.h"
#include "detectors/switch_wiper_needs_engage_error_detector.h"
#include "errors/state_vocabulary.h"

namespace {

using Agent = std::shared_ptr<PICLServerAgent>;
using Table = std::shared_ptr<PropertyTable>;

}  // namespace

// The count is fixed at 24 here and in the header's declaration, so adding or removing a detector
// changes both, and kErrorReference along with them.
const std::array<DetectorFactory, 24> kDetectorRoster = {
    // 1 to 3: the maintenance reminders; identities and inputs are fixed in their classes.
    [](Agent agent, Table table) {
        // Per the reference table, the usage is "Printhead Usage Counter" divided by its divisor
        // (300 when 0). A counter of 1050000 gives 3500, which raises the reminder when the last
        // reported value is 0 and the interval is the default 3500.
        return MaintenanceReminderDetectorPrintHead::Create(agent, table);
    },
    [](Agent agent, Table table) {
        // Uses its own "Cutter Usage Counter" undivided, with a default interval of 1200. This
        // error is also in the printer-specific catalogue.
        return MaintenanceReminderDetectorCutter::Create(agent, table);
    },
    [](Agent agent, Table table) { return MaintenanceReminderDetectorWiper::Create(agent, table); },
    // 4
    [](Agent agent, Table table) {
        // The arguments run: the error state property's GUID and name, the watched printer
        // property's GUID and name, its group GUID and name, and its component GUID.
        return SingleBoolErrorDetector::Create(
            agent, table, "AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7", "Full disk user error",
            "AB780BE6-274B-4E55-895C-8C30BCF43426", "Storage Limited Warning",
            kGroupPerformanceGuid, kGroupPerformanceName, kSystemComponentGuid);
    },
    // 5
    [](Agent agent, Table table) {
        // Raised while "Printhead Overtemp Error" is True, using the same argument layout under
        // the Error group and the printer component.
        return SingleBoolErrorDetector::Create(
            agent, table, "87B28400-0A44-4DF6-8228-77F1019F2061",
            "Sensor Thermistor over temperature", "583003D8-FD30-4A86-9CBB-D06C985CFB14",
            "Printhead Overtemp Error", kGroupErrorGuid, kGroupErrorName, kPrinterComponentGuid);
    },
    // 6
    [](Agent agent, Table table) {
        // The under-temperature twin of the detector above, watching "Printhead Undertemp Error".
        return SingleBoolErrorDetector::Create(
            agent, table, "FA48CF5E-F3D0-45C4-B952-05F5EC12283F",
            "Sensor Thermistor under temperature", "CB6F9248-2A4A-4006-B317-BC17265ADC1A",
            "Printhead Undertemp Error", kGroupErrorGuid, kGroupErrorName, kPrinterComponentGuid);
    },
    // 7
    [](Agent agent, Table table) {
        // This error also has replacement texts in the printer-specific catalogue.
        return SingleBoolErrorDetector::Create(
            agent, table, "9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "Sensor cutter cannot find home",
            "79D1573E-0B53-4C5B-9DC2-C9105D9C7FF5", "Cutter Error", kGroupErrorGuid,
            kGroupErrorName, kPrinterComponentGuid);
    },
    // 8 and 9: flags other components of the host publish in the manager's table.
    [](Agent agent, Table table) {
        // After the error's GUID and name come a further GUID and the App messaging group, with no
        // property name or component, because the flag is published by the host rather than read
        // from the printer.
        return SingleBoolInternalErrorDetector::Create(
            agent, table, "7B23E78A-53A8-402D-A2FC-44FA7DDFEE37", "Network Config Error",
            "B0F6D128-F9CD-4785-ABCC-E694805C5529", kGroupAppMessagingGuid);
    },
    [](Agent agent, Table table) {
        return SingleBoolInternalErrorDetector::Create(
            agent, table, "A8091F42-2901-4D7F-A388-C57789844197", "WirelessNetworkConfigUserError",
            "8942A664-67B9-4D59-8990-EA8968F7848F", kGroupAppMessagingGuid);
    },
    // 10 to 13: sensors and switches.
    [](Agent agent, Table table) {
        // Only the error's identity is passed: the class itself names the watched properties,
        // which the reference gives as "Printhead Open Error" and "Print Job Error".
        return SwitchDoorOpenWhilePrintingErrorDetector::Create(
            agent, table, "EE95874F-B16C-4AF3-829B-0AB9B5C838C4",
            "Switch door open while printing");
    },
    [](Agent agent, Table table) {
        // Raised by "Substrate Out Error" only while "Printhead Open Error" is False, so an open
        // printhead hides it.
        return SensorMediaOutErrorDetector::Create(
            agent, table, "D8004577-2FCF-4BDA-95D3-7388A87B3E95", "Sensor media out");
    },
    [](Agent agent, Table table) {
        // This detector and the next both watch "Error Finding Leading Edge". This one raises only
        // while "Leading Edge Error Is Jam" is False, and it reads that flag at the next
        // re-evaluation.
        return SensorLeadingEdgeInitErrorDetector::Create(
            agent, table, "23677645-C253-4505-BBF6-ECA16C1688B7",
            "Sensor leading edge initialization failed");
    },
    [](Agent agent, Table table) {
        // Also raised by "Substrate Stall Error" while the printhead is closed.
        return SensorLeadingEdgeJamErrorDetector::Create(
            agent, table, "A4217B36-0308-40C9-996A-285EC0E4459B", "Sensor leading edge jam");
    },
    // 14 to 16: supplies.
    [](Agent agent, Table table) {
        // Raised when "Substrate Remaining" is exactly 0 while the printhead is closed.
        return MemoryMediaRemainingZeroErrorDetector::Create(
            agent, table, "0B32DFC5-EA6F-49F2-AEFA-D0498AB37BEB", "Memory media remaining at zero");
    },
    [](Agent agent, Table table) {
        // Raised by "MediaMismatch" unless "Media Mismatch Blocked" or "Printhead Open Error" is
        // True.
        return MemoryMediaRibbonMismatchErrorDetector::Create(
            agent, table, "418ECBFB-4DA0-490D-9520-D89F84108B47",
            "Memory media and ribbon mismatch");
    },
    [](Agent agent, Table table) {
        // The ribbon counterpart of the media check, watching "Ribbon Remaining (mils)".
        return MemoryRibbonRemainingZeroErrorDetector::Create(
            agent, table, "EEA84D76-8199-41C0-930F-231753C87BB2",
            "Memory ribbon remaining at zero");
    },
    // 17 and 18: the wiper.
    [](Agent agent, Table table) {
        // This detector and the next are complementary. Engage needs "WiperOpen" and "Substrate
        // Needs Wiper" True with the printhead closed.
        return SwitchWiperNeedsEngageErrorDetector::Create(agent, table,
                                                           "36CA9416-47B5-4485-8EA7-A88B6CF41C84",
                                                           "Switch wiper needs to be engaged");
    },
    [](Agent agent, Table table) {
        // Raised when "WiperOpen", "Substrate Needs Wiper" and "Printhead Open Error" are all
        // False.
        return SwitchWiperNeedsDisengageErrorDetector::Create(
            agent, table, "4A3E707F-2ABE-43CE-949D-B0F440919C69",
            "Switch wiper needs to be disengaged");
    },
    // 19 and 20: import flags other components of the host publish; empty when they do not.
    [](Agent agent, Table table) {
        // Returns an empty pointer when the host publishes no such flag; CreateDetectors skips
        // empty entries. Any answer sets the flag back to False.
        return ImportErrorDetector::Create(
            agent, table, "F64CAD18-53C3-4659-95AC-A0AAFC0C117D", "Error while importing fonts",
            "CC0143BF-6F9E-4621-BCAB-2749A7C51DCF", kGroupAppMessagingGuid);
    },
    [](Agent agent, Table table) {
        // The graphics twin of the font import detector, with the same empty result when the flag
        // is absent.
        return ImportErrorDetector::Create(
            agent, table, "EEAF2BDB-413D-4D3F-9070-EF6EEC286503", "Error while importing graphics",
            "B0296346-C55E-4815-A036-4BCFB50EFA9B", kGroupAppMessagingGuid);
    },
    // 21
    [](Agent agent, Table table) {
        // Each time it finds the error raised, it sets "Cancel Printing" True on the printer.
        return PrintJobErrorDetector::Create(agent, table, "6A60EE4C-4DA4-476D-BDE9-1D337736B4F0",
                                             "Print Job Error");
    },
    // 22
    [](Agent agent, Table table) {
        // Reports "Sensor ribbon out" by watching "Ribbon Stall Error" while the printhead is
        // closed, with the same seven-argument layout as the single-flag detectors.
        return DoorClosedErrorDetector::Create(
            agent, table, "EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6", "Sensor ribbon out",
            "4FAA3405-3991-4F8D-9111-7072F19692C2", "Ribbon Stall Error", kGroupErrorGuid,
            kGroupErrorName, kPrinterComponentGuid);
    },
    // 23
    [](Agent agent, Table table) {
        // Any answer tells the printer to clear "ScriptError", and the state becomes Inactive once
        // the flag clears.
        return ScriptErrorDetector::Create(agent, table, "015C34D2-EE1F-460E-8769-DFED83794B47",
                                           "Script User Error",
                                           "ACA6291B-7566-44D1-92CA-B809984B9933", "ScriptError",
                                           kGroupErrorGuid, kGroupErrorName, kSystemComponentGuid);
    },
    // 24: identity fixed in its class.
    [](Agent agent, Table table) {
        // Raised when "Ribbon Color" equals "Substrate Label Color" while the printhead is closed.
        return MediaRibbonColorsSameErrorDetector::Create(agent, table);
    },
};
