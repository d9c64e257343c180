#pragma once

#include <string>
#include <string_view>

// Texts shared by the detectors, the host and the error catalogue, among them every component
// and group GUID the code names. Defined once, in state_vocabulary.cpp, and initialised ahead
// of ordinary static objects so that constant tables built at load time (the catalogue, the
// detectors' inputs) may copy them.

// State words of an error's state property.
extern const std::string kStateActive;         // "Active"
extern const std::string kStateInactive;       // "Inactive"
extern const std::string kStateReactivate;     // "Reactivate"
extern const std::string kStateResponseError;  // "ResponseError"

// Separates the fields of a state value: the state or response word, then parameters.
extern const std::string kStateSeparator;  // "|"

// In a text field of an error record: the host keeps its own text.
extern const std::string kUseOriginalMarker;

// Response words the host writes back; the detectors treat every non-state word alike.
extern const std::string kResponseOK;
extern const std::string kResponseCancel;
extern const std::string kResponseYes;
extern const std::string kResponseNo;
extern const std::string kResponseConfirm;

// Icon names the host knows.
extern const std::string kIconError;
extern const std::string kIconWarning;
extern const std::string kIconQuestion;
extern const std::string kIconInfo;

// Well-known groups.
extern const std::string kGroupPrinterErrorGuid;  // the published error states
extern const std::string kGroupPrinterErrorName;  // "Printer Error"
extern const std::string kGroupAppMessagingGuid;  // the application's own properties
extern const std::string kGroupAppMessagingName;  // "App messaging"
extern const std::string kGroupErrorGuid;
extern const std::string kGroupErrorName;  // "Error"
extern const std::string kGroupPrintOperationsGuid;
extern const std::string kGroupPrintOperationsName;  // "Print Operations"
extern const std::string kGroupGeneralGuid;
extern const std::string kGroupGeneralName;  // "General"
extern const std::string kGroupSubstrateGuid;
extern const std::string kGroupSubstrateName;  // "Substrate Printer Properties"
extern const std::string kGroupRibbonGuid;
extern const std::string kGroupRibbonName;  // "Ribbon Printer Properties"
extern const std::string kGroupPerformanceGuid;
extern const std::string kGroupPerformanceName;  // "Performance"

// The printer's components, those the host subscribes to: the printer's own application
// component, and the system component (the printer's controller), which owns the storage
// warnings and script errors.
extern const std::string kPrinterComponentGuid;
extern const std::string kSystemComponentGuid;
