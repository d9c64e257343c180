/*
 * Defines each shared text the header declares, with the literal its comments give, each one
 * marked by the macro below for early construction.
 */
#include "errors/state_vocabulary.h"

// Priority 101 runs these before every default-priority static object of the same binary, so
// a constant table in another source file never sees them unconstructed.
#define VOREL_EARLY_INIT __attribute__((init_priority(101)))

// PhaseOf compares these four words exactly and case-sensitively, so changing one changes which
// stored values read as raised, inactive or failed; every other first field counts as an answer.
const std::string kStateActive VOREL_EARLY_INIT = "Active";
const std::string kStateInactive VOREL_EARLY_INIT = "Inactive";
const std::string kStateReactivate VOREL_EARLY_INIT = "Reactivate";
const std::string kStateResponseError VOREL_EARLY_INIT = "ResponseError";

// ParseStateValue and FirstStateField search for this whole string and step past it by its size,
// so a longer separator would still split correctly.
const std::string kStateSeparator VOREL_EARLY_INIT = "|";

const std::string kUseOriginalMarker VOREL_EARLY_INIT =
    "UseOriginal-B9664E2A-87A1-4E15-BC54-79852BD6255B";

// None of these equals a state word, so PhaseOf files each of them under Answered.
const std::string kResponseOK VOREL_EARLY_INIT = "OK";
const std::string kResponseCancel VOREL_EARLY_INIT = "Cancel";
const std::string kResponseYes VOREL_EARLY_INIT = "Yes";
const std::string kResponseNo VOREL_EARLY_INIT = "No";
const std::string kResponseConfirm VOREL_EARLY_INIT = "Confirm";

const std::string kIconError VOREL_EARLY_INIT = "ErrorIcon";
const std::string kIconWarning VOREL_EARLY_INIT = "WarningIcon";
const std::string kIconQuestion VOREL_EARLY_INIT = "QuestionIcon";
const std::string kIconInfo VOREL_EARLY_INIT = "InfoIcon";

// Group GUIDs and display names come in pairs that share a stem, such as kGroupGeneralGuid with
// kGroupGeneralName "General".
const std::string kGroupPrinterErrorGuid VOREL_EARLY_INIT = "8731C104-D28B-4819-8D2E-548758FE7B75";
const std::string kGroupPrinterErrorName VOREL_EARLY_INIT = "Printer Error";
const std::string kGroupAppMessagingGuid VOREL_EARLY_INIT = "DDBEF7F4-B738-4AAB-8B04-91C603752F24";
const std::string kGroupAppMessagingName VOREL_EARLY_INIT = "App messaging";
const std::string kGroupErrorGuid VOREL_EARLY_INIT = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const std::string kGroupErrorName VOREL_EARLY_INIT = "Error";
const std::string kGroupPrintOperationsGuid VOREL_EARLY_INIT =
    "6883533A-B81A-40AD-8F1A-722A99A3AB41";
const std::string kGroupPrintOperationsName VOREL_EARLY_INIT = "Print Operations";
const std::string kGroupGeneralGuid VOREL_EARLY_INIT = "99A61D40-20CE-41EA-A579-EB92C6ED94C6";
const std::string kGroupGeneralName VOREL_EARLY_INIT = "General";
const std::string kGroupSubstrateGuid VOREL_EARLY_INIT = "41B87577-BD88-48CE-BF21-BF5A6BFC9FE3";
const std::string kGroupSubstrateName VOREL_EARLY_INIT = "Substrate Printer Properties";
const std::string kGroupRibbonGuid VOREL_EARLY_INIT = "CC359C57-F0F2-44E3-9940-3F1BFF1685BC";
const std::string kGroupRibbonName VOREL_EARLY_INIT = "Ribbon Printer Properties";

const std::string kGroupPerformanceGuid VOREL_EARLY_INIT = "68748D58-58EE-4E17-AC25-8C35B01AFE07";
const std::string kGroupPerformanceName VOREL_EARLY_INIT = "Performance";

// The component GUIDs stand alone, with no name constant beside them.
const std::string kPrinterComponentGuid VOREL_EARLY_INIT = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const std::string kSystemComponentGuid VOREL_EARLY_INIT = "15C182D3-7F25-40AE-AF4E-36DAAD1DA4A4";
