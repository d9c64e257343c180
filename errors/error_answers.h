#pragma once

#include <string>
#include <vector>

#include "errors/error_reference.h"

// The words an error takes in its state property, and which of them the touch screen offers as
// buttons. Every error takes "OK": on an error that takes answers it acts (acknowledges a
// reminder, clears an import or script flag); on the others it puts the error away until its
// condition next changes. The errors that act on an answer take Cancel, Yes, No and Confirm
// too, which do the same as OK; the screen shows none of them. Every error takes "Reactivate"
// (re-evaluate); the screen offers it as "Check again" on faults only: a reminder never clears
// itself, so checking it again would only hide it.
struct ErrorAnswer {
    std::string word;   // written into the error's state property
    std::string label;  // what its button says
    bool onScreen;      // the touch screen shows it as a button
};

std::vector<ErrorAnswer> AnswersTakenBy(ErrorKind kind, AnswerHandling handling);

// The words the error with this GUID takes, in the order above; empty for a GUID that names no
// error.
std::vector<std::string> AnswersOf(const std::string& guid);

// For listings: the answer words in one phrase, and what answering and "Reactivate" do.
extern const char* const kAnswerWords;
const char* AnswerEffect(AnswerHandling handling);
const char* ReactivateEffect(AnswerHandling handling);
