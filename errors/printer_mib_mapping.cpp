#include "errors/printer_mib_mapping.h"

#include <cstring>
#include <utility>

namespace {

using T = AlertTraining;
using G = AlertGroup;
using D = DetectedError;

struct IppAlertCode {
    const char* keyword;  // without the severity suffix
    int32_t code;
    const char* name;
};

// The IANA Printer MIB's codes for the keywords the reference uses. A ribbon is this printer's
// only marker supply, so an empty one is markerPrintRibbonEmpty; a cutter that cannot find home
// has jammed.
constexpr IppAlertCode kIppAlertCodes[] = {
    {"subunit-over-temperature", 36, "subunitOverTemperature"},
    {"subunit-under-temperature", 35, "subunitUnderTemperature"},
    {"separation-cutter-jam", 8, "jam"},
    {"media-jam", 8, "jam"},
    {"door-open", 501, "doorOpen"},
    {"media-empty", 808, "inputMediaSupplyEmpty"},
    {"media-needed", 808, "inputMediaSupplyEmpty"},
    {"marker-supply-empty", 1103, "markerPrintRibbonEmpty"},
    {"interpreter-resource-unavailable", 1507, "interpreterResourceUnavailable"},
};

std::string WithoutSeverity(const std::string& keyword) {
    for (const char* suffix : {"-error", "-warning", "-report"}) {
        const size_t length = std::strlen(suffix);
        if (keyword.size() > length &&
            keyword.compare(keyword.size() - length, length, suffix) == 0) {
            return keyword.substr(0, keyword.size() - length);
        }
    }
    return keyword;
}

// The MIB's name of value in a table of them; "other" for one it does not hold.
template <typename Value, size_t N>
const char* NameOf(const std::pair<Value, const char*> (&names)[N], Value value) {
    for (const auto& entry : names) {
        if (entry.first == value) return entry.second;
    }
    return "other";
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

}  // namespace

// Training: what the remedy asks of whoever stands at the printer. Cleaning and clearing jams
// need the user manual (trained); settings, storage and imported files are the administrator's
// (management). Bits: reminders are overdue maintenance; conditions an operator must mend and
// that no bit names ask for service.
const std::array<PrinterMibChoice, 24> kPrinterMibChoices = {{
    {"Printhead Maintenance reminder", T::Trained, G::Marker, D::OverduePreventMaint},
    {"Cutter Maintenance reminder", T::Trained, G::MediaPath, D::OverduePreventMaint},
    {"Wiper Maintenance reminder", T::Trained, G::Marker, D::OverduePreventMaint},
    {"Full disk user error", T::Management, G::HostResourcesStorage, D::None},
    {"Sensor Thermistor over temperature", T::NoInterventionRequired, G::Marker, D::None},
    {"Sensor Thermistor under temperature", T::Untrained, G::Marker, D::None},
    {"Sensor cutter cannot find home", T::Trained, G::MediaPath, D::Jammed},
    {"Network Config Error", T::Management, G::GeneralPrinter, D::None},
    {"WirelessNetworkConfigUserError", T::Management, G::GeneralPrinter, D::None},
    {"Switch door open while printing", T::Untrained, G::Cover, D::DoorOpen},
    {"Sensor media out", T::Untrained, G::Input, D::NoPaper},
    {"Sensor leading edge initialization failed", T::Untrained, G::Input, D::NoPaper},
    {"Sensor leading edge jam", T::Trained, G::MediaPath, D::Jammed},
    {"Memory media remaining at zero", T::Untrained, G::Input, D::NoPaper},
    {"Memory media and ribbon mismatch", T::Untrained, G::MarkerSupplies, D::ServiceRequested},
    {"Memory ribbon remaining at zero", T::Untrained, G::MarkerSupplies, D::NoToner},
    {"Switch wiper needs to be engaged", T::Untrained, G::Marker, D::ServiceRequested},
    {"Switch wiper needs to be disengaged", T::Untrained, G::Marker, D::ServiceRequested},
    {"Error while importing fonts", T::Management, G::Interpreter, D::None},
    {"Error while importing graphics", T::Management, G::Interpreter, D::None},
    {"Print Job Error", T::Untrained, G::GeneralPrinter, D::None},
    {"Sensor ribbon out", T::Untrained, G::MarkerSupplies, D::NoToner},
    {"Script User Error", T::Management, G::Interpreter, D::None},
    {"Media and ribbon color are the same", T::Untrained, G::MarkerSupplies, D::ServiceRequested},
}};

int32_t AlertCodeOfIppReason(const std::string& ippReason) {
    const std::string keyword = WithoutSeverity(ippReason);
    for (const IppAlertCode& known : kIppAlertCodes) {
        if (keyword == known.keyword) return known.code;
    }
    return 1;
}

PrinterMibAlert PrinterMibAlertOf(const ErrorDescription& error) {
    PrinterMibAlert alert;
    // A reminder lets printing go on, as does a condition IPP calls a warning; the RFC keeps
    // critical for what stops the printer.
    if (error.IsReminder() || EndsWith(error.ippReason, "-warning")) {
        alert.severity = AlertSeverity::Warning;
    } else if (EndsWith(error.ippReason, "-report")) {
        alert.severity = AlertSeverity::Other;
    }
    alert.code = AlertCodeOfIppReason(error.ippReason);
    const ErrorReference* reference = FindErrorReference(error.guid);
    if (reference == nullptr) return alert;
    const PrinterMibChoice& choice =
        kPrinterMibChoices[static_cast<size_t>(reference - kErrorReference.data())];
    alert.training = choice.training;
    alert.group = choice.group;
    alert.detected = choice.detected;
    return alert;
}

const char* AlertSeverityName(AlertSeverity severity) {
    static const std::pair<AlertSeverity, const char*> kNames[] = {
        {AlertSeverity::Other, "other"},
        {AlertSeverity::Critical, "critical"},
        {AlertSeverity::Warning, "warning"},
        {AlertSeverity::WarningBinaryChange, "warningBinaryChangeEvent"}};
    return NameOf(kNames, severity);
}

const char* AlertTrainingName(AlertTraining training) {
    static const std::pair<AlertTraining, const char*> kNames[] = {
        {T::Other, "other"},
        {T::Unknown, "unknown"},
        {T::Untrained, "untrained"},
        {T::Trained, "trained"},
        {T::FieldService, "fieldService"},
        {T::Management, "management"},
        {T::NoInterventionRequired, "noInterventionRequired"}};
    return NameOf(kNames, training);
}

const char* AlertGroupName(AlertGroup group) {
    static const std::pair<AlertGroup, const char*> kNames[] = {
        {G::Other, "other"},
        {G::HostResourcesStorage, "hostResourcesMIBStorageTable"},
        {G::GeneralPrinter, "generalPrinter"},
        {G::Cover, "cover"},
        {G::Input, "input"},
        {G::Marker, "marker"},
        {G::MarkerSupplies, "markerSupplies"},
        {G::MediaPath, "mediaPath"},
        {G::Interpreter, "interpreter"}};
    return NameOf(kNames, group);
}

const char* AlertCodeName(int32_t code) {
    for (const IppAlertCode& known : kIppAlertCodes) {
        if (code == known.code) return known.name;
    }
    return "other";
}

const char* DetectedErrorName(DetectedError bit) {
    static const std::pair<DetectedError, const char*> kNames[] = {
        {D::NoPaper, "noPaper"},
        {D::NoToner, "noToner"},
        {D::DoorOpen, "doorOpen"},
        {D::Jammed, "jammed"},
        {D::Offline, "offline"},
        {D::ServiceRequested, "serviceRequested"},
        {D::OverduePreventMaint, "overduePreventMaint"}};
    return bit == D::None ? "none" : NameOf(kNames, bit);
}
