/*
 * Builds the JSON reply told to an answer's sender and checks the topic that reply may be
 * published on.
 */
#include "fleet/answer_result.h"

#include <optional>

#include "fleet/mqtt_topics.h"
#include "json/json_object_writer.h"
#include "json/json_string_literal.h"

namespace {

std::optional<std::string> NullWhenEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

std::string AnswerResultJson(const AnswerResult& result) {
    JsonObjectWriter out;
    out.BeginObject();
    out.Key("topic").String(result.topic);
    out.Key("guid").OptionalString(NullWhenEmpty(result.guid));
    out.Key("answer").OptionalString(NullWhenEmpty(result.word));
    out.Key("id").String(result.id);
    // taken is derived rather than stored: it is true exactly when refusal is empty, and reason is
    // then null.
    out.Key("taken").Bool(result.refusal.empty());
    out.Key("reason").OptionalString(NullWhenEmpty(result.refusal));
    return out.EndObject().Text();
}

Status CheckResponseTopic(const std::string& topic, const std::string& prefix) {
    // The level check runs first, so a malformed topic is reported as such before any prefix test.
    if (Status levels = CheckTopicLevels("the response topic", topic, true); !levels) {
        return levels;
    }
    // Refused when the topic is the prefix itself or starts with the prefix plus "/": with prefix
    // "fleet", "fleet/x" is refused but "fleetx/x" is allowed.
    if (topic == prefix || topic.compare(0, prefix.size() + 1, prefix + "/") == 0) {
        return Fail("the response topic " + JsonStringLiteral(topic) + " lies under " +
                    JsonStringLiteral(prefix + "/") + ", the printers' own topics");
    }
    return Done();
}
