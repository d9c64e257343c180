/*
 * Builds the answers each kind of error takes, and the phrases that listings print about them.
 * AnswersTakenBy fixes the order, OK first and Reactivate last, which AnswersOf and
 * ErrorDescription reuse. AnswerEffect and ReactivateEffect describe what an answer does under
 * each handling.
 */
#include "errors/error_answers.h"

#include "errors/state_vocabulary.h"

std::vector<ErrorAnswer> AnswersTakenBy(ErrorKind kind, AnswerHandling handling) {
    // OK always comes first and is always on screen.
    std::vector<ErrorAnswer> answers = {{kResponseOK, "OK", true}};
    // Only errors that act on an answer get these four words, each labelled with its own word and
    // never shown. A reminder with Acknowledge thus takes six words and shows only OK.
    if (handling != AnswerHandling::None) {
        for (const std::string* word :
             {&kResponseCancel, &kResponseYes, &kResponseNo, &kResponseConfirm}) {
            answers.push_back({*word, *word, false});
        }
    }
    // Shown as Check again only for faults, so a fault with handling None takes just OK and
    // Reactivate.
    answers.push_back({kStateReactivate, "Check again", kind == ErrorKind::Fault});
    return answers;
}

std::vector<std::string> AnswersOf(const std::string& guid) {
    std::vector<std::string> words;
    const ErrorReference* error = FindErrorReference(guid);
    // An unknown GUID yields no words, not the answers of a default fault.
    if (error == nullptr) return words;
    for (const ErrorAnswer& answer : AnswersTakenBy(error->kind, error->handling)) {
        words.push_back(answer.word);
    }
    return words;
}

const char* const kAnswerWords = "OK, Cancel, Yes, No or Confirm";

const char* AnswerEffect(AnswerHandling handling) {
    switch (handling) {
        case AnswerHandling::Acknowledge:
            return "any answer acknowledges: the current usage becomes the last reported value, "
                   "the next reminder comes one interval later, the state becomes Inactive";
        case AnswerHandling::ClearImportFlag:
            return "any answer sets the import flag back to False and the state to Inactive";
        case AnswerHandling::ClearScriptFlag:
            return "any answer sets \"ScriptError\" False on the printer; the state becomes "
                   "Inactive as the flag clears";
        case AnswerHandling::None:
            break;
    }
    // Handling None, and any value outside the enum, end here.
    return "takes no answer: a written word stays in the state, doing nothing, until the "
           "condition next changes";
}

const char* ReactivateEffect(AnswerHandling handling) {
    return handling == AnswerHandling::Acknowledge
               ? "re-checks the usage; the state stays Reactivate until the next answer"
               : "re-evaluates at once: the state stays Reactivate while the condition holds, "
                 "else becomes Inactive";
}
