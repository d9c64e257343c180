#pragma once

#include <string>

#include "base/result.h"

// What a sender is told of its answer: taken (written into the error's state, as the touch
// screen does) or refused and why. One JSON object:
//   {"topic": ANSWER TOPIC, "guid": GUID or null, "answer": WORD or null, "id": SENDER'S ID,
//    "taken": true, "reason": null}
// guid is null when the topic names no error of this printer, answer when the payload held no
// word; id is empty where the sender gave none.
struct AnswerResult {
    std::string topic;
    std::string guid;
    std::string word;
    std::string id;
    std::string refusal;  // empty when taken
};

std::string AnswerResultJson(const AnswerResult& result);

// Done when the host may publish a reply on topic, otherwise why not: a topic that is no valid
// topic name, or one under the fleet's prefix, where a reply could pose as a printer's record
// or answer.
Status CheckResponseTopic(const std::string& topic, const std::string& prefix);
