#include "fleet/error_answers.h"

#include <algorithm>
#include <vector>

#include "errors/error_answers.h"
#include "errors/error_reference.h"
#include "json/json_string_literal.h"

std::string RefusalOfAnswerText(const std::string& payload) {
    if (payload.size() > kLargestAnswer) {
        return "the payload of " + std::to_string(payload.size()) + " bytes is longer than " +
               std::to_string(kLargestAnswer);
    }
    if (!IsWellFormedUtf8(payload)) return "the payload is not valid UTF-8";
    return "";
}

std::string RefusalOfAnswer(const std::string& guid, const std::string& payload) {
    // Size and encoding first: nothing of a payload that fails them is echoed.
    if (std::string refusal = RefusalOfAnswerText(payload); !refusal.empty()) return refusal;
    const ErrorReference* error = FindErrorReference(guid);
    if (error == nullptr) return "no error has the GUID " + JsonStringLiteral(guid);
    const std::vector<std::string> answers = AnswersOf(guid);
    if (std::find(answers.begin(), answers.end(), payload) != answers.end()) return "";
    std::string list;
    for (const std::string& answer : answers) list += (list.empty() ? "" : ", ") + answer;
    return JsonStringLiteral(payload) + " is not an answer \"" + error->name + "\" takes (" + list +
           ")";
}
