#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "errors/error_description.h"

// How each error of the reference reads in the Printer MIB's alert table (RFC 3805, with the
// IANA Printer MIB's codes) and in the Host Resources MIB's printer entry (RFC 2790). The
// numbers are the MIBs' own, so that the SNMP agent only copies them.

// PrtAlertSeverityLevelTC.
enum class AlertSeverity : int32_t {
    Other = 1,
    Critical = 3,
    Warning = 4,
    WarningBinaryChange = 5
};
// PrtAlertTrainingLevelTC: who can clear the condition.
enum class AlertTraining : int32_t {
    Other = 1,
    Unknown = 2,
    Untrained = 3,
    Trained = 4,
    FieldService = 5,
    Management = 6,
    NoInterventionRequired = 7,
};
// PrtAlertGroupTC: the part of the printer the alert is about.
enum class AlertGroup : int32_t {
    Other = 1,
    HostResourcesStorage = 3,
    GeneralPrinter = 5,
    Cover = 6,
    Input = 8,
    Marker = 10,
    MarkerSupplies = 11,
    MediaPath = 13,
    Interpreter = 15,
};
// hrPrinterDetectedErrorState's bits, numbered as RFC 2790 numbers them (0 is the first
// octet's most significant bit).
enum class DetectedError : int {
    None = -1,
    NoPaper = 1,
    NoToner = 3,
    DoorOpen = 4,
    Jammed = 5,
    Offline = 6,
    ServiceRequested = 7,
    OverduePreventMaint = 14,
};

// The choices made for one error, in the reference's order.
struct PrinterMibChoice {
    const char* name;  // the reference's name, to keep the two tables in step
    AlertTraining training;
    AlertGroup group;
    DetectedError detected;
};
extern const std::array<PrinterMibChoice, 24> kPrinterMibChoices;

// One error's alert row as the agent serves it.
struct PrinterMibAlert {
    AlertSeverity severity = AlertSeverity::Critical;
    AlertTraining training = AlertTraining::Unknown;
    AlertGroup group = AlertGroup::Other;
    // This host serves none of the group tables, so no row of one is named (-1), and the
    // printer numbers no locations (-2, unknown).
    int32_t groupIndex = -1;
    int32_t location = -2;
    int32_t code = 1;  // PrtAlertCodeTC; other (1) where no IANA code fits the IPP keyword
    DetectedError detected = DetectedError::None;
};

// An error of the reference by its GUID; an error it does not know is a critical alert of
// group other, code other, that sets no bit.
PrinterMibAlert PrinterMibAlertOf(const ErrorDescription& error);

// PrtAlertCodeTC for an IPP printer-state-reasons keyword (its severity suffix taken off), as
// the IANA Printer MIB maps them; 1 (other) where none fits.
int32_t AlertCodeOfIppReason(const std::string& ippReason);

// The MIBs' names of the values, as snmpwalk shows them with the MIBs loaded.
const char* AlertSeverityName(AlertSeverity severity);
const char* AlertTrainingName(AlertTraining training);
const char* AlertGroupName(AlertGroup group);
const char* AlertCodeName(int32_t code);
const char* DetectedErrorName(DetectedError bit);
