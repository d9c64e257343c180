#pragma once

#include <array>
#include <string_view>

// The fixed facts of each of the 24 errors of this printer model, in the roster's order: what
// raises it, what an answer written into its state property does, its IPP keyword, the host's
// own texts and the printer-specific catalogue's texts. Every consumer (the plugin's catalogue,
// the host's watch, the screen, the broker's records, the listings) reads this one table.

// Whether printing stops: a maintenance reminder waits for an acknowledgement while the
// printer goes on, and is shown apart from faults.
enum class ErrorKind { Fault, MaintenanceReminder };

// What the answers of an error do. "Reactivate" is no answer: every error re-evaluates on it.
enum class AnswerHandling {
    None,             // no answer handler: a written word only stands until the next change
    Acknowledge,      // maintenance reminders: any answer acknowledges
    ClearImportFlag,  // import errors: any answer clears the host's import flag
    ClearScriptFlag,  // script error: any answer tells the printer to clear its flag
};

struct ErrorReference {
    const char* name;
    const char* guid;  // the GUID of the error's state property
    ErrorKind kind;
    AnswerHandling handling;
    const char* raisedBy;  // the printer properties (or host flags) and the condition
    // As an IPP "printer-state-reasons" keyword with its severity suffix, or "other" where no
    // registered keyword fits (docs/fleet.md explains each choice).
    const char* ippReason;
    // The host's own texts. "{1}", "{2}", ... stand for the parameters of the state value
    // ("Active|42|42"), so that they show where they belong in the sentence.
    const char* title;
    const char* body;
    const char* remedy;
    // The printer-specific catalogue's replacements; null where the host keeps its own.
    const char* catalogueBody;
    const char* catalogueRemedy;
    // A reminder's acknowledgement: the host's property (group "App messaging") that remembers
    // the usage it was last acknowledged at, across runs; null for a fault.
    const char* acknowledgementGuid;
};

extern const std::array<ErrorReference, 24> kErrorReference;

// The entry of the error whose state property has this GUID; null when none has.
const ErrorReference* FindErrorReference(std::string_view guid);

// The entry of the error a person means by text: its name, its GUID or its title (the touch
// screen's), letter case aside; null when none is. No two errors share any of these, in any
// case.
const ErrorReference* FindErrorReferenceNamed(std::string_view text);
