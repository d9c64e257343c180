#pragma once

#include <array>
#include <string>

// Each error of this printer model as an IPP "printer-state-reasons" keyword, so that fleet
// dashboards that already speak IPP's vocabulary read our errors without a table of their own.
// The keyword carries its severity suffix: "-error" when printing cannot go on, "-warning"
// when it can. Errors that no registered keyword describes are "other".
struct IppStateReason {
    const char* guid;    // the error's state property GUID
    const char* reason;  // e.g. "door-open-error", or "other"
};

extern const std::array<IppStateReason, 24> kIppStateReasons;

// The reason of the error with this GUID; "other" for an error not in the table.
std::string IppStateReasonOf(const std::string& guid);
