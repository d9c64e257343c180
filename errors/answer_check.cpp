/*
 * Checks answer words. CheckAnswerText limits size and encoding. CheckAnswerWord also requires the
 * word to be one of the error's answers and builds a one-line refusal.
 */
#include "errors/answer_check.h"

#include "json/json_string_literal.h"

Status CheckAnswerText(const std::string& text) {
    // Counts bytes, not characters: a 65-byte word fails even when it has fewer characters.
    if (text.size() > kLargestAnswer) {
        return Fail("the payload of " + std::to_string(text.size()) + " bytes is longer than " +
                    std::to_string(kLargestAnswer));
    }
    if (!IsWellFormedUtf8(text)) return Fail("the payload is not valid UTF-8");
    return Done();
}

Status CheckAnswerWord(const ErrorDescription& error, const std::string& word) {
    // Size and encoding first: nothing of a word that fails them is echoed.
    if (Status text = CheckAnswerText(word); !text) return text;
    if (error.Takes(word)) return Done();
    std::string list;
    // The taken words, joined with ", " in the order of error.answers.
    for (const ErrorAnswer& answer : error.answers) {
        list += (list.empty() ? "" : ", ") + answer.word;
    }
    return Fail(JsonStringLiteral(word) + " is not an answer \"" + error.name + "\" takes (" +
                list + ")");
}
