/*
 * Holds the fixed reference of the errors the plugin may publish, and finds an entry by GUID or by
 * free text. Each entry carries the error's name and GUID, its kind and answer handling, and a
 * sentence on what raises it. It also holds the error's IPP reason, the host's own title, body and
 * remedy, and the catalogue's body and remedy where there are ones. Three entries are maintenance
 * reminders handled by Acknowledge. The two import errors clear an import flag and Script User
 * Error clears the script flag; all the others are faults that take no answer. The table is
 * constant and lasts for the whole program.
 */
#include "errors/error_reference.h"

#include "base/nearest_names.h"

// Twenty-four entries, as the array's size says; one more would not compile. An IPP reason may be
// shared: media-empty-error by Sensor media out and Memory media remaining at zero, and
// marker-supply-empty-error by Memory ribbon remaining at zero and Sensor ribbon out. Many entries
// use "other", so an IPP reason does not single out one error. Most catalogue texts are nullptr,
// which leaves the host's body and remedy in use. Where a catalogue text is given it wins, so a
// listing from the reference alone shows "The print head door is open." for Switch door open.
const std::array<ErrorReference, 24> kErrorReference = {{
    {"Printhead Maintenance reminder", "BE400C66-E0E3-4406-B56E-165A401C2BD9",
     ErrorKind::MaintenanceReminder, AnswerHandling::Acknowledge,
     "\"Printhead Usage Counter\" / \"Printhead Usage Counter Divisor\" (300 when 0) reaches the "
     "last reported value + \"Printhead Maintenance reminder interval\" (default 3500); stays "
     "raised until answered",
     "other", "Clean the print head",
     "The print head has reached its cleaning interval. Printing can go on.",
     "Clean the print head as the user manual shows, then press OK.", nullptr, nullptr,
     "0408005B-049A-4D23-B206-FDF6B6CD598E"},
    {"Cutter Maintenance reminder", "DEC2E92E-F5E7-4E61-A0BF-560E490AE22F",
     ErrorKind::MaintenanceReminder, AnswerHandling::Acknowledge,
     "\"Cutter Usage Counter\" reaches the last reported value + \"Cutter Maintenance reminder "
     "interval\" (default 1200); stays raised until answered",
     "other", "Clean the cutter",
     "The cutter has reached its cleaning interval. Printing can go on.",
     "Clean the cutter blades as the user manual shows, then press OK.", nullptr,
     "1. Unlatch cutter and push down away from roller.\n2. Remove residue from blades with "
     "flat-edged tool, then clean with isopropyl alcohol.\n3. Close cutter and printer.\n4. "
     "From exit chute,  swab back of blades with isopropyl alcohol.\n\nSee User Manual for "
     "details.",
     "D9A1B5D4-944D-413A-B663-67078B5DC4E6"},
    {"Wiper Maintenance reminder", "EA500E4D-7E87-417D-B64F-B9941EC65986",
     ErrorKind::MaintenanceReminder, AnswerHandling::Acknowledge,
     "\"Printhead Usage Counter\" / \"Printhead Usage Counter Divisor\" (300 when 0) reaches the "
     "last reported value + \"Wiper Maintenance reminder interval\" (default 7500); stays raised "
     "until answered",
     "other", "Clean the wiper", "The wiper has reached its cleaning interval. Printing can go on.",
     "Clean the wiper as the user manual shows, then press OK.", nullptr, nullptr,
     "1CBBB327-CEB4-4BEF-BF90-04EB3B8B5D5A"},
    {"Full disk user error", "AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7", ErrorKind::Fault,
     AnswerHandling::None, "\"Storage Limited Warning\" (Performance, system component) is True",
     "other", "Storage full",
     "The printer's storage is almost full: new labels, fonts or graphics may not be saved.",
     "Delete labels, fonts or graphics that are no longer needed.", nullptr, nullptr, nullptr},
    {"Sensor Thermistor over temperature", "87B28400-0A44-4DF6-8228-77F1019F2061", ErrorKind::Fault,
     AnswerHandling::None, "\"Printhead Overtemp Error\" is True", "subunit-over-temperature-error",
     "Print head too hot", "The print head is above its working temperature.",
     "Let the printer cool down; printing can resume once the print head is back in range.",
     nullptr, nullptr, nullptr},
    {"Sensor Thermistor under temperature", "FA48CF5E-F3D0-45C4-B952-05F5EC12283F",
     ErrorKind::Fault, AnswerHandling::None, "\"Printhead Undertemp Error\" is True",
     "subunit-under-temperature-error", "Print head too cold",
     "The print head is below its working temperature.",
     "Move the printer to a warmer place and wait until the print head has warmed up.", nullptr,
     nullptr, nullptr},
    {"Sensor cutter cannot find home", "9FB14D87-6D7E-482C-A5C6-2C82EB087F28", ErrorKind::Fault,
     AnswerHandling::None, "\"Cutter Error\" is True", "separation-cutter-jam-error",
     "Cutter jammed", "The cutter cannot return to its home position.",
     "Open the printer, clear what blocks the cutter and close the printer again.", nullptr,
     "Remove side panel.\n\nManually move cutter and clear jam.", nullptr},
    {"Network Config Error", "7B23E78A-53A8-402D-A2FC-44FA7DDFEE37", ErrorKind::Fault,
     AnswerHandling::None,
     "the host's flag \"Network configuration error\" (App messaging) is True", "other",
     "Network settings error", "The wired network settings could not be applied.",
     "Check the network settings in the printer's settings menu.", nullptr, nullptr, nullptr},
    {"WirelessNetworkConfigUserError", "A8091F42-2901-4D7F-A388-C57789844197", ErrorKind::Fault,
     AnswerHandling::None,
     "the host's flag \"Wireless network configuration error\" (App messaging) is True", "other",
     "Wireless settings error", "The wireless network settings could not be applied.",
     "Check the wireless network name, its password and its security settings.", nullptr, nullptr,
     nullptr},
    {"Switch door open while printing", "EE95874F-B16C-4AF3-829B-0AB9B5C838C4", ErrorKind::Fault,
     AnswerHandling::None, "\"Printhead Open Error\" and \"Print Job Error\" are both True",
     "door-open-error", "Print head door open", "The print head door was opened while printing.",
     "Close the print head door to continue.", "The print head door is open.",
     "Please close the print head door to continue.", nullptr},
    {"Sensor media out", "D8004577-2FCF-4BDA-95D3-7388A87B3E95", ErrorKind::Fault,
     AnswerHandling::None,
     "\"Substrate Out Error\" is True while \"Printhead Open Error\" is False", "media-empty-error",
     "Media out", "The printer has run out of media.", "Load a new roll of media.", nullptr,
     "1. Replace roll if empty OR\n\n2. Feed media past indicator and verify media guides "
     "are positioned at the edge of the media.",
     nullptr},
    {"Sensor leading edge initialization failed", "23677645-C253-4505-BBF6-ECA16C1688B7",
     ErrorKind::Fault, AnswerHandling::None,
     "\"Error Finding Leading Edge\" is True and \"Leading Edge Error Is Jam\" is False (the "
     "latter is read at the next re-evaluation)",
     "media-needed-error", "Media not found",
     "The printer could not find the leading edge of the media.",
     "Load the media between the guides again and close the printer.", nullptr,
     "1. Insert supply.\n2. Feed supply betweeen guides to middle of black roller.\n3. "
     "Verify guides are positioned to the edge of the supply.",
     nullptr},
    {"Sensor leading edge jam", "A4217B36-0308-40C9-996A-285EC0E4459B", ErrorKind::Fault,
     AnswerHandling::None,
     "\"Error Finding Leading Edge\" and \"Leading Edge Error Is Jam\" are True, or \"Substrate "
     "Stall Error\" is True while \"Printhead Open Error\" is False",
     "media-jam-error", "Media jam", "The media is jammed in the printer.",
     "Open the printer, remove the jammed media and load it again.", nullptr,
     "Possible actions:\n1. Manually move cutter to complete cut.\n2. Rotate tape guide to "
     "clear supply.\n3. Clear eject chute.",
     nullptr},
    {"Memory media remaining at zero", "0B32DFC5-EA6F-49F2-AEFA-D0498AB37BEB", ErrorKind::Fault,
     AnswerHandling::None, "\"Substrate Remaining\" is 0 while \"Printhead Open Error\" is False",
     "media-empty-error", "Media used up", "The media roll is used up.", "Replace the media roll.",
     nullptr, nullptr, nullptr},
    {"Memory media and ribbon mismatch", "418ECBFB-4DA0-490D-9520-D89F84108B47", ErrorKind::Fault,
     AnswerHandling::None,
     "\"MediaMismatch\" is True while \"Media Mismatch Blocked\" and \"Printhead Open Error\" are "
     "False; both parameters are \"Substrate Label Ribbon\"",
     "other", "Media and ribbon do not match",
     "The loaded media asks for ribbon {1}; the ribbon in the printer is another one.",
     "Load ribbon {2}, or media that goes with the ribbon in the printer.", nullptr, nullptr,
     nullptr},
    {"Memory ribbon remaining at zero", "EEA84D76-8199-41C0-930F-231753C87BB2", ErrorKind::Fault,
     AnswerHandling::None,
     "\"Ribbon Remaining (mils)\" is 0 while \"Printhead Open Error\" is False",
     "marker-supply-empty-error", "Ribbon used up", "The ribbon roll is used up.",
     "Replace the ribbon.", nullptr, nullptr, nullptr},
    {"Switch wiper needs to be engaged", "36CA9416-47B5-4485-8EA7-A88B6CF41C84", ErrorKind::Fault,
     AnswerHandling::None,
     "\"WiperOpen\" and \"Substrate Needs Wiper\" are True while \"Printhead Open Error\" is "
     "False",
     "other", "Engage the wiper", "The loaded media needs the wiper, but the wiper is disengaged.",
     "Engage the wiper.", nullptr, nullptr, nullptr},
    {"Switch wiper needs to be disengaged", "4A3E707F-2ABE-43CE-949D-B0F440919C69",
     ErrorKind::Fault, AnswerHandling::None,
     "\"WiperOpen\", \"Substrate Needs Wiper\" and \"Printhead Open Error\" are all False", "other",
     "Disengage the wiper", "The loaded media does not use the wiper, but the wiper is engaged.",
     "Disengage the wiper.", nullptr, nullptr, nullptr},
    {"Error while importing fonts", "F64CAD18-53C3-4659-95AC-A0AAFC0C117D", ErrorKind::Fault,
     AnswerHandling::ClearImportFlag,
     "the host's flag \"Font import failed\" (App messaging) is True; absent when the host "
     "publishes no such flag",
     "interpreter-resource-unavailable-warning", "Font import failed",
     "One or more fonts could not be imported.", "Check the font files and import them again.",
     nullptr, nullptr, nullptr},
    {"Error while importing graphics", "EEAF2BDB-413D-4D3F-9070-EF6EEC286503", ErrorKind::Fault,
     AnswerHandling::ClearImportFlag,
     "the host's flag \"Graphics import failed\" (App messaging) is True; absent when the host "
     "publishes no such flag",
     "interpreter-resource-unavailable-warning", "Graphics import failed",
     "One or more graphics could not be imported.",
     "Check the graphic files and import them again.", nullptr, nullptr, nullptr},
    {"Print Job Error", "6A60EE4C-4DA4-476D-BDE9-1D337736B4F0", ErrorKind::Fault,
     AnswerHandling::None,
     "\"Print Job Error\" is True while \"Printhead Open Error\" and \"PrintJobEndOfSide1\" are "
     "False; each time it is found raised, \"Cancel Printing\" is set True on the printer",
     "other", "Print job failed", "The print job failed; the printer was told to cancel it.",
     "Check the printer, then send the job again.", nullptr, nullptr, nullptr},
    {"Sensor ribbon out", "EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6", ErrorKind::Fault,
     AnswerHandling::None, "\"Ribbon Stall Error\" is True while \"Printhead Open Error\" is False",
     "marker-supply-empty-error", "Ribbon out", "The ribbon has run out or is stuck.",
     "Replace the ribbon and close the printer cover.", nullptr,
     "Replace ribbon and close printer cover.", nullptr},
    {"Script User Error", "015C34D2-EE1F-460E-8769-DFED83794B47", ErrorKind::Fault,
     AnswerHandling::ClearScriptFlag, "\"ScriptError\" (Error, system component) is True", "other",
     "Script error", "A script on the printer stopped with an error.",
     "Press OK to clear the error, then check the script.", nullptr, nullptr, nullptr},
    {"Media and ribbon color are the same", "50555B97-E4F9-481E-BB22-2C92DE71EF3D",
     ErrorKind::Fault, AnswerHandling::None,
     "\"Ribbon Color\" equals \"Substrate Label Color\" while \"Printhead Open Error\" is False",
     "other", "Media and ribbon of one color",
     "The ribbon has the color of the media: the print would not show.",
     "Load a ribbon or media of another color.", nullptr, nullptr, nullptr},
}};

// Compares each entry's GUID exactly and case-sensitively, in table order, and returns the first
// hit. A GUID written in lower case therefore finds nothing. The pointer refers to the constant
// table, so callers may keep it. nullptr for an unknown GUID makes DescribeError describe a fault
// that takes OK and Reactivate and is titled with its name, and makes AnswersOf return no words.
const ErrorReference* FindErrorReference(std::string_view guid) {
    for (const ErrorReference& error : kErrorReference) {
        if (guid == error.guid) return &error;
    }
    // Reached for an unknown GUID, including one that differs from a known GUID only in case.
    return nullptr;
}

// Tries each entry in table order, checking its name, GUID and title in that order through
// SameNameAnyCase. The first entry that matches on any of the three wins. A text equal to one
// entry's title and to a later entry's name therefore returns the earlier entry.
const ErrorReference* FindErrorReferenceNamed(std::string_view text) {
    for (const ErrorReference& error : kErrorReference) {
        if (SameNameAnyCase(text, error.name) || SameNameAnyCase(text, error.guid) ||
            SameNameAnyCase(text, error.title)) {
            return &error;
        }
    }
    // nullptr when no entry matches on name, GUID or title.
    return nullptr;
}
