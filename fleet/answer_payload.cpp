#include "fleet/answer_payload.h"

#include <mutex>

#include "errors/answer_check.h"
#include "json/json_parser.h"
#include "json/json_string_literal.h"

namespace {

// A string member within its limit; false with *problem when it is not.
bool Member(const JSONObject& object, const char* name, size_t limit, std::string* value,
            std::string* problem) {
    const JSONValue* member = nullptr;
    if (!object.Find(name, &member)) return true;
    if (member->kind != JSONKind::String) {
        *problem = std::string("\"") + name + "\" is not a string";
        return false;
    }
    const std::string& text = member->string.str();
    if (text.size() > limit) {
        *problem =
            std::string("\"") + name + "\" is longer than " + std::to_string(limit) + " bytes";
        return false;
    }
    if (!IsWellFormedUtf8(text) || text.find('\0') != std::string::npos) {
        *problem = std::string("\"") + name + "\" is not valid UTF-8 text";
        return false;
    }
    *value = text;
    return true;
}

}  // namespace

std::string ParseAnswerPayload(const std::string& payload, AnswerPayload* answer) {
    AnswerPayload parsed;
    parsed.origin.source = "mqtt";
    if (payload.empty() || payload.front() != '{') {
        parsed.word = payload;
        *answer = parsed;
        return "";
    }
    if (payload.size() > kLargestJsonAnswer) {
        return "the JSON payload of " + std::to_string(payload.size()) + " bytes is longer than " +
               std::to_string(kLargestJsonAnswer);
    }
    if (!IsWellFormedUtf8(payload) || payload.find('\0') != std::string::npos) {
        return "the payload is not valid UTF-8";
    }
    const Result<JSONValue> json = [&payload] {
        std::lock_guard<VorelMutex> hold(JSONLock);
        return ParseJSONTextQuietly(payload.c_str());
    }();
    if (!json) return "the payload is not a JSON object (" + json.Problem() + ")";
    if (json->kind != JSONKind::Object) return "the payload is not a JSON object";
    const JSONValue& root = json.Value();
    for (const auto& member : root.object) {
        if (member.first != "answer" && member.first != "by" && member.first != "comment" &&
            member.first != "id") {
            return "the JSON answer has an unknown member " + JsonStringLiteral(member.first) +
                   " (answer, by, comment, id)";
        }
    }
    const JSONValue* word = nullptr;
    if (!root.object.Find("answer", &word)) return "the JSON answer has no \"answer\"";
    std::string problem;
    if (!Member(root.object, "answer", kLargestAnswer, &parsed.word, &problem) ||
        !Member(root.object, "by", kLargestBy, &parsed.origin.by, &problem) ||
        !Member(root.object, "comment", kLargestComment, &parsed.origin.comment, &problem) ||
        !Member(root.object, "id", kLargestId, &parsed.origin.id, &problem)) {
        return "the JSON answer's " + problem;
    }
    *answer = parsed;
    return "";
}
