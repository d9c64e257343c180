/*
 * Turns an answer topic's payload into an AnswerPayload: anything not starting with '{' is taken
 * whole as the word, while a JSON payload goes through size, UTF-8 and strict-syntax checks, is
 * parsed under JSONLock, has its member names vetted, and then has each member read by Member
 * within that member's byte limit.
 */
#include "fleet/answer_payload.h"

#include <mutex>

#include "errors/answer_check.h"
#include "json/json_parser.h"
#include "json/json_strict_check.h"
#include "json/json_string_literal.h"

namespace {

// A string member within its limit, or an empty one when it is left out.
Result<std::string> Member(const JSONObject& object, const char* name, size_t limit) {
    const JSONValue* member = nullptr;
    // An absent member is no error and yields an empty string, so only the caller's own check
    // makes "answer" required.
    if (!object.Find(name, &member)) return std::string();
    if (member->kind != JSONKind::String) {
        return Fail(std::string("\"") + name + "\" is not a string");
    }
    const std::string& text = member->string.str();
    if (text.size() > limit) {
        return Fail(std::string("\"") + name + "\" is longer than " + std::to_string(limit) +
                    " bytes");
    }
    // An embedded NUL byte is refused even though it is well-formed UTF-8.
    if (!IsWellFormedUtf8(text) || text.find('\0') != std::string::npos) {
        return Fail(std::string("\"") + name + "\" is not valid UTF-8 text");
    }
    return text;
}

}  // namespace

Result<AnswerPayload> ParseAnswerPayload(const std::string& payload) {
    AnswerPayload parsed;
    parsed.origin.source = "mqtt";
    // A bare word is taken unchecked: "OK" gives word "OK" with source "mqtt" and an empty by,
    // comment and id.
    if (payload.empty() || payload.front() != '{') {
        parsed.word = payload;
        return parsed;
    }
    // The size is checked before the encoding and the parse, and neither message quotes the
    // payload.
    if (payload.size() > kLargestJsonAnswer) {
        return Fail("the JSON payload of " + std::to_string(payload.size()) +
                    " bytes is longer than " + std::to_string(kLargestJsonAnswer));
    }
    if (!IsWellFormedUtf8(payload)) {
        return Fail("the payload is not valid UTF-8");
    }
    // A gateway that reads the payload after the host must find the answer the host took:
    // no member twice, nothing after the object, nothing the lenient parser reads its own way.
    if (Status strict = CheckStrictJSON(payload); !strict) {
        return Fail("the JSON answer " + strict.Problem());
    }
    // The lambda holds JSONLock only for the parse itself, and its Result initialises a const.
    const Result<JSONValue> json = [&payload] {
        std::lock_guard<VorelMutex> hold(JSONLock);
        return ParseJSONTextQuietly(payload.c_str());
    }();
    if (!json) return Fail("the payload is not a JSON object (" + json.Problem() + ")");
    if (json->kind != JSONKind::Object) return Fail("the payload is not a JSON object");
    const JSONObject& root = json->object;
    // Member names are vetted before any value is read, so {"answer": "OK", "user": "x"} is
    // refused as a whole.
    for (const auto& member : root) {
        if (member.first != "answer" && member.first != "by" && member.first != "comment" &&
            member.first != "id") {
            return Fail("the JSON answer has an unknown member " + JsonStringLiteral(member.first) +
                        " (answer, by, comment, id)");
        }
    }
    const JSONValue* word = nullptr;
    if (!root.Find("answer", &word)) return Fail("the JSON answer has no \"answer\"");
    const struct {
        const char* name;
        size_t limit;
        std::string* field;
    } members[] = {{"answer", kLargestAnswer, &parsed.word},
                   {"by", kLargestBy, &parsed.origin.by},
                   {"comment", kLargestComment, &parsed.origin.comment},
                   {"id", kLargestId, &parsed.origin.id}};
    // The first failing member ends the parse: a 65-byte "by" gives: the JSON answer's "by" is
    // longer than 64 bytes.
    for (const auto& member : members) {
        const Result<std::string> text = Member(root, member.name, member.limit);
        if (!text) return Fail("the JSON answer's " + text.Problem());
        *member.field = text.Value();
    }
    return parsed;
}
