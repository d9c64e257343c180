#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"
#include "errors/answer_origin.h"

// What a dashboard publishes on an answer topic: the bare word, as the touch screen writes it,
// or a JSON object that also says who sent it:
//   {"answer": "OK", "by": "night shift", "comment": "roll changed", "id": "a-17"}
// "answer" is required; the others may be left out; no other member is taken. The object is
// strict JSON (json/json_strict_check.h): no member twice, nothing after it.
struct AnswerPayload {
    std::string word;
    AnswerOrigin origin;  // source "mqtt"
};

// The largest JSON answer taken, in bytes (a bare word stays within kLargestAnswer).
constexpr size_t kLargestJsonAnswer = 1024;
// The longest "by", "comment" and "id" taken, in bytes.
constexpr size_t kLargestBy = 64;
constexpr size_t kLargestComment = 256;
constexpr size_t kLargestId = 64;

// The answer when payload is a bare word or a well-formed JSON answer; otherwise why it is
// refused, in words fit for one log line. The word itself is not checked here (CheckAnswerWord
// does that). Nothing of a payload refused for its size or encoding is echoed.
Result<AnswerPayload> ParseAnswerPayload(const std::string& payload);
