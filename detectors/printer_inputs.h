#pragma once

#include <memory>
#include <string>

#include "errors/state_vocabulary.h"
#include "picl/external_app_property.h"
#include "properties/bool_property.h"
#include "properties/property_table.h"
#include "properties/uint32_property.h"

class PICLServerAgent;

// The identity of one property of the printer's component that detectors read. An input bound
// only by identity needs no name; its name is empty.
struct PrinterInput {
    std::string guid;
    std::string name;
    std::string groupGuid;
    std::string groupName;
};

using BoolPrinterInput = ExternalAppProperty<BoolProperty, bool>;
using UInt32PrinterInput = ExternalAppProperty<UInt32Property, unsigned int>;

// Group "Error".
extern const PrinterInput kInputPrintheadOpen;     // "Printhead Open Error"
extern const PrinterInput kInputPrintJobError;     // "Print Job Error"
extern const PrinterInput kInputSubstrateOut;      // "Substrate Out Error"
extern const PrinterInput kInputLeadingEdgeError;  // "Error Finding Leading Edge"
extern const PrinterInput kInputSubstrateStall;    // "Substrate Stall Error"
extern const PrinterInput kInputMismatchBlocker;   // while true, holds the mismatch error back

// Group "Print Operations".
extern const PrinterInput kInputJamQualifier;    // tells a leading-edge jam from an init failure
extern const PrinterInput kInputCancelPrinting;  // "Cancel Printing"
extern const PrinterInput kInputEndOfSide1;      // "PrintJobEndOfSide1"

// Group "General".
extern const PrinterInput kInputWiperOpen;  // "WiperOpen"

// Group "Substrate Printer Properties".
extern const PrinterInput kInputSubstrateWiperFlag;    // the loaded substrate wants the wiper
extern const PrinterInput kInputSubstrateRemaining;    // "Substrate Remaining"
extern const PrinterInput kInputSubstrateLabelRibbon;  // "Substrate Label Ribbon"
extern const PrinterInput kInputMediaMismatch;         // "MediaMismatch"
extern const PrinterInput kInputSubstrateLabelColor;   // "Substrate Label Color"

// Group "Ribbon Printer Properties".
extern const PrinterInput kInputRibbonRemaining;  // "Ribbon Remaining (mils)"
extern const PrinterInput kInputRibbonColor;      // "Ribbon Color"

// Full binding: asks the printer when the agent does not know the property yet (this may wait
// for the answer) and otherwise falls back to a published property that starts at initial.
template <class T, class V>
std::shared_ptr<ExternalAppProperty<T, V>> BindPrinterInput(
    const V& initial, const std::shared_ptr<PICLServerAgent>& agent,
    const std::shared_ptr<PropertyTable>& table, const PrinterInput& input) {
    return std::make_shared<ExternalAppProperty<T, V>>(initial, agent, table, kPrinterComponentGuid,
                                                       input.guid, input.name, input.groupGuid,
                                                       input.groupName);
}

// Identity-only binding: takes what exists already and never asks the printer.
template <class T, class V>
std::shared_ptr<ExternalAppProperty<T, V>> FindPrinterInput(
    const std::shared_ptr<PICLServerAgent>& agent, const std::shared_ptr<PropertyTable>& table,
    const PrinterInput& input) {
    return std::make_shared<ExternalAppProperty<T, V>>(agent, table, kPrinterComponentGuid,
                                                       input.guid, input.groupGuid);
}

inline std::shared_ptr<BoolPrinterInput> BindBoolInput(
    bool initial, const std::shared_ptr<PICLServerAgent>& agent,
    const std::shared_ptr<PropertyTable>& table, const PrinterInput& input) {
    return BindPrinterInput<BoolProperty, bool>(initial, agent, table, input);
}

inline std::shared_ptr<BoolPrinterInput> FindBoolInput(
    const std::shared_ptr<PICLServerAgent>& agent, const std::shared_ptr<PropertyTable>& table,
    const PrinterInput& input) {
    return FindPrinterInput<BoolProperty, bool>(agent, table, input);
}

inline std::shared_ptr<UInt32PrinterInput> BindUInt32Input(
    unsigned int initial, const std::shared_ptr<PICLServerAgent>& agent,
    const std::shared_ptr<PropertyTable>& table, const PrinterInput& input) {
    return BindPrinterInput<UInt32Property, unsigned int>(initial, agent, table, input);
}

// The current value of an input; an input bound to nothing reads false or 0.
template <class T, class V>
V ValueOf(const std::shared_ptr<ExternalAppProperty<T, V>>& input) {
    return input ? input->GetValue() : V{};
}
