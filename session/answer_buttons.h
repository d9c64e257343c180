#pragma once

#include <string>
#include <vector>

// The buttons a touch screen shows under a raised error, from the table of what each error's
// answers do (plugin/error_reference.h). Every error has "OK": on an error that takes answers
// it acts (acknowledges a reminder, clears an import or script flag); on the others it puts the
// error away until its condition next changes. Errors other than reminders also offer to check
// again ("Reactivate"): the state stays raised while the condition holds, else clears. A
// reminder never clears itself, so checking it again would only hide it.
struct AnswerButton {
    std::string word;   // written into the error's state property
    std::string label;  // what the button says
};

std::vector<AnswerButton> AnswerButtonsFor(const std::string& guid);

// Maintenance reminders wait for an acknowledgement while the printer goes on; they are shown
// apart from faults.
bool IsMaintenanceReminder(const std::string& guid);

// Whether a state value means the error is up on the screen: "Active" or "Reactivate", with or
// without parameters. An answer word, "Inactive" and "ResponseError" take it down.
bool IsShownState(const std::string& value);
