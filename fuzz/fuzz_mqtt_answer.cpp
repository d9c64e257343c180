// Any answer payload for any error, as the MQTT bridge takes them from its broker, bare or as
// JSON. An answer passes the check exactly when it is one of the words its error takes; a refusal
// is one log line of valid UTF-8 that does not repeat a payload it refused for its size; a JSON
// answer that passes carries texts within their limits.
//
// Input: one byte that picks the GUID among the 24 errors' and a few that name none, then the
// payload. Past those, the GUID is the rest of the input up to its first newline (any topic
// level may carry one), and the payload what follows the newline.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "errors/answer_check.h"
#include "errors/error_answers.h"
#include "errors/error_description.h"
#include "errors/error_reference.h"
#include "fleet/answer_payload.h"
#include "json/json_string_literal.h"

namespace {

const char* const kNoErrors[] = {
    "",
    "be400c66-e0e3-4406-b56e-165a401c2bd9",   // an error's, in lower case
    "BE400C66-E0E3-4406-B56E-165A401C2BD9 ",  // with a blank behind it
    "33A0B25B-1660-4F29-9AF3-40B70CE291B2",   // a printer property's
    "BE400C66-E0E3-4406-B56E-165A401C2BD9/answer",
    "+",
};
constexpr size_t kNoErrorCount = sizeof(kNoErrors) / sizeof(kNoErrors[0]);

bool IsOneLogLine(const std::string& text) {
    return IsWellFormedUtf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
           });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t pick = data[0];
    std::string guid;
    std::string payload;
    if (pick < kErrorReference.size()) {
        guid = kErrorReference[pick].guid;
        payload = rest;
    } else if (pick < kErrorReference.size() + kNoErrorCount) {
        guid = kNoErrors[pick - kErrorReference.size()];
        payload = rest;
    } else {
        const size_t newline = rest.find('\n');
        guid = rest.substr(0, newline);
        payload = newline == std::string::npos ? std::string() : rest.substr(newline + 1);
    }

    const std::vector<std::string> answers = AnswersOf(guid);
    const bool names = FindErrorReference(guid) != nullptr;
    // Every error takes OK and Reactivate; a GUID that names none takes nothing.
    if (names != !answers.empty()) __builtin_trap();
    if (names && (std::find(answers.begin(), answers.end(), "OK") == answers.end() ||
                  std::find(answers.begin(), answers.end(), "Reactivate") == answers.end())) {
        __builtin_trap();
    }

    // The JSON form: what passes is a word with an origin within its limits, checked further
    // as a bare word.
    const Result<AnswerPayload> answer = ParseAnswerPayload(payload);
    const AnswerPayload parsed = answer ? answer.Value() : AnswerPayload();
    if (!answer) {
        const std::string& malformed = answer.Problem();
        if (!IsOneLogLine(malformed)) __builtin_trap();
        if (payload.size() > kLargestAnswer && malformed.find(payload) != std::string::npos) {
            __builtin_trap();
        }
    } else if (parsed.origin.source != "mqtt" || parsed.origin.by.size() > kLargestBy ||
               parsed.origin.comment.size() > kLargestComment ||
               parsed.origin.id.size() > kLargestId || !IsWellFormedUtf8(parsed.origin.by) ||
               !IsWellFormedUtf8(parsed.origin.comment) ||
               (payload.empty() || payload[0] != '{' ? parsed.word != payload
                                                     : parsed.word.size() > kLargestAnswer)) {
        __builtin_trap();
    }

    // A GUID that names no error of the reference never reaches the check: the bridge finds no
    // error for it.
    const ErrorReference* reference = FindErrorReference(guid);
    if (reference == nullptr) return 0;
    const Status checked = CheckAnswerWord(DescribeError(0, *reference), payload);
    const std::string refusal = checked.Problem();
    const bool taken = std::find(answers.begin(), answers.end(), payload) != answers.end();
    if (checked.Ok() != taken) __builtin_trap();
    if (taken) return 0;
    if (!IsOneLogLine(refusal)) __builtin_trap();
    if (payload.size() > kLargestAnswer && refusal.find(payload) != std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
