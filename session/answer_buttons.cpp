/*
 * Builds an error's answer buttons and reads its shown state from the error reference table; a
 * reminder is an error whose answers are Acknowledge.
 */
#include "session/answer_buttons.h"

#include "plugin/error_reference.h"

std::vector<AnswerButton> AnswerButtonsFor(const std::string& guid) {
    std::vector<AnswerButton> buttons = {{"OK", "OK"}};
    if (!IsMaintenanceReminder(guid)) buttons.push_back({"Reactivate", "Check again"});
    return buttons;
}

bool IsMaintenanceReminder(const std::string& guid) {
    const ErrorReference* error = FindErrorReference(guid);
    return error != nullptr && error->answers == ErrorAnswers::Acknowledge;
}

bool IsShownState(const std::string& value) {
    // Keeps the word before the first '|': "Active|42" gives "Active", and a value without '|'
    // (find gives npos) is kept whole.
    const std::string word = value.substr(0, value.find('|'));
    return word == "Active" || word == "Reactivate";
}
