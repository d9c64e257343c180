#pragma once

#include <array>
#include <string_view>

// What the user and the host's screens need to know about each of the 24 errors of this
// printer model: what raises it and what an answer written into its state property does.
// Plain constant data in a header, so that programs which load the plugin (and never link it)
// read the same table; it follows the roster's order.

// What the answers of an error do. "Reactivate" is no answer: every error re-evaluates on it.
enum class ErrorAnswers {
    None,             // no answer handler: a written word only stands until the next change
    Acknowledge,      // maintenance reminders: any answer acknowledges
    ClearImportFlag,  // import errors: any answer clears the host's import flag
    ClearScriptFlag,  // script error: any answer tells the printer to clear its flag
};

struct ErrorReference {
    const char* name;
    const char* guid;      // the GUID of the error's state property
    const char* raisedBy;  // the printer properties (or host flags) and the condition
    ErrorAnswers answers;
};

inline constexpr std::array<ErrorReference, 24> kErrorReference = {{
    {"Printhead Maintenance reminder", "BE400C66-E0E3-4406-B56E-165A401C2BD9",
     "\"Printhead Usage Counter\" / \"Printhead Usage Counter Divisor\" (300 when 0) reaches the "
     "last reported value + \"Printhead Maintenance reminder interval\" (default 3500); stays "
     "raised until answered",
     ErrorAnswers::Acknowledge},
    {"Cutter Maintenance reminder", "DEC2E92E-F5E7-4E61-A0BF-560E490AE22F",
     "\"Cutter Usage Counter\" reaches the last reported value + \"Cutter Maintenance reminder "
     "interval\" (default 1200); stays raised until answered",
     ErrorAnswers::Acknowledge},
    {"Wiper Maintenance reminder", "EA500E4D-7E87-417D-B64F-B9941EC65986",
     "\"Printhead Usage Counter\" / \"Printhead Usage Counter Divisor\" (300 when 0) reaches the "
     "last reported value + \"Wiper Maintenance reminder interval\" (default 7500); stays raised "
     "until answered",
     ErrorAnswers::Acknowledge},
    {"Full disk user error", "AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7",
     "\"Storage Limited Warning\" (Performance, system component) is True", ErrorAnswers::None},
    {"Sensor Thermistor over temperature", "87B28400-0A44-4DF6-8228-77F1019F2061",
     "\"Printhead Overtemp Error\" is True", ErrorAnswers::None},
    {"Sensor Thermistor under temperature", "FA48CF5E-F3D0-45C4-B952-05F5EC12283F",
     "\"Printhead Undertemp Error\" is True", ErrorAnswers::None},
    {"Sensor cutter cannot find home", "9FB14D87-6D7E-482C-A5C6-2C82EB087F28",
     "\"Cutter Error\" is True", ErrorAnswers::None},
    {"Network Config Error", "7B23E78A-53A8-402D-A2FC-44FA7DDFEE37",
     "the host's flag \"Network configuration error\" (App messaging) is True", ErrorAnswers::None},
    {"WirelessNetworkConfigUserError", "A8091F42-2901-4D7F-A388-C57789844197",
     "the host's flag \"Wireless network configuration error\" (App messaging) is True",
     ErrorAnswers::None},
    {"Switch door open while printing", "EE95874F-B16C-4AF3-829B-0AB9B5C838C4",
     "\"Printhead Open Error\" and \"Print Job Error\" are both True", ErrorAnswers::None},
    {"Sensor media out", "D8004577-2FCF-4BDA-95D3-7388A87B3E95",
     "\"Substrate Out Error\" is True while \"Printhead Open Error\" is False", ErrorAnswers::None},
    {"Sensor leading edge initialization failed", "23677645-C253-4505-BBF6-ECA16C1688B7",
     "\"Error Finding Leading Edge\" is True and \"Leading Edge Error Is Jam\" is False (the "
     "latter is read at the next re-evaluation)",
     ErrorAnswers::None},
    {"Sensor leading edge jam", "A4217B36-0308-40C9-996A-285EC0E4459B",
     "\"Error Finding Leading Edge\" and \"Leading Edge Error Is Jam\" are True, or \"Substrate "
     "Stall Error\" is True while \"Printhead Open Error\" is False",
     ErrorAnswers::None},
    {"Memory media remaining at zero", "0B32DFC5-EA6F-49F2-AEFA-D0498AB37BEB",
     "\"Substrate Remaining\" is 0 while \"Printhead Open Error\" is False", ErrorAnswers::None},
    {"Memory media and ribbon mismatch", "418ECBFB-4DA0-490D-9520-D89F84108B47",
     "\"MediaMismatch\" is True while \"Media Mismatch Blocked\" and \"Printhead Open Error\" are "
     "False; both parameters are \"Substrate Label Ribbon\"",
     ErrorAnswers::None},
    {"Memory ribbon remaining at zero", "EEA84D76-8199-41C0-930F-231753C87BB2",
     "\"Ribbon Remaining (mils)\" is 0 while \"Printhead Open Error\" is False",
     ErrorAnswers::None},
    {"Switch wiper needs to be engaged", "36CA9416-47B5-4485-8EA7-A88B6CF41C84",
     "\"WiperOpen\" and \"Substrate Needs Wiper\" are True while \"Printhead Open Error\" is "
     "False",
     ErrorAnswers::None},
    {"Switch wiper needs to be disengaged", "4A3E707F-2ABE-43CE-949D-B0F440919C69",
     "\"WiperOpen\", \"Substrate Needs Wiper\" and \"Printhead Open Error\" are all False",
     ErrorAnswers::None},
    {"Error while importing fonts", "F64CAD18-53C3-4659-95AC-A0AAFC0C117D",
     "the host's flag \"Font import failed\" (App messaging) is True; absent when the host "
     "publishes no such flag",
     ErrorAnswers::ClearImportFlag},
    {"Error while importing graphics", "EEAF2BDB-413D-4D3F-9070-EF6EEC286503",
     "the host's flag \"Graphics import failed\" (App messaging) is True; absent when the host "
     "publishes no such flag",
     ErrorAnswers::ClearImportFlag},
    {"Print Job Error", "6A60EE4C-4DA4-476D-BDE9-1D337736B4F0",
     "\"Print Job Error\" is True while \"Printhead Open Error\" and \"PrintJobEndOfSide1\" are "
     "False; each time it is found raised, \"Cancel Printing\" is set True on the printer",
     ErrorAnswers::None},
    {"Sensor ribbon out", "EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6",
     "\"Ribbon Stall Error\" is True while \"Printhead Open Error\" is False", ErrorAnswers::None},
    {"Script User Error", "015C34D2-EE1F-460E-8769-DFED83794B47",
     "\"ScriptError\" (Error, system component) is True", ErrorAnswers::ClearScriptFlag},
    {"Media and ribbon color are the same", "50555B97-E4F9-481E-BB22-2C92DE71EF3D",
     "\"Ribbon Color\" equals \"Substrate Label Color\" while \"Printhead Open Error\" is False",
     ErrorAnswers::None},
}};

// The entry of the error whose state property has this GUID; null when none has.
inline const ErrorReference* FindErrorReference(std::string_view guid) {
    for (const ErrorReference& error : kErrorReference) {
        if (guid == error.guid) return &error;
    }
    return nullptr;
}

// The answer words an error takes, and what "Reactivate" does to it.
inline constexpr const char* kAnswerWords = "OK, Cancel, Yes, No, Confirm or any other word";

inline constexpr const char* AnswerEffect(ErrorAnswers answers) {
    switch (answers) {
        case ErrorAnswers::Acknowledge:
            return "any answer acknowledges: the current usage becomes the last reported value, "
                   "the next reminder comes one interval later, the state becomes Inactive";
        case ErrorAnswers::ClearImportFlag:
            return "any answer sets the import flag back to False and the state to Inactive";
        case ErrorAnswers::ClearScriptFlag:
            return "any answer sets \"ScriptError\" False on the printer; the state becomes "
                   "Inactive as the flag clears";
        case ErrorAnswers::None:
            break;
    }
    return "takes no answer: a written word stays in the state, doing nothing, until the "
           "condition next changes";
}

inline constexpr const char* ReactivateEffect(ErrorAnswers answers) {
    return answers == ErrorAnswers::Acknowledge
               ? "re-checks the usage; the state stays Reactivate until the next answer"
               : "re-evaluates at once: the state stays Reactivate while the condition holds, "
                 "else becomes Inactive";
}
