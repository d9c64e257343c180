#include "fleet/answer_result.h"

#include "fleet/mqtt_topics.h"
#include "json/json_string_literal.h"

namespace {

std::string TextOrNull(const std::string& text) {
    return text.empty() ? "null" : JsonStringLiteral(text);
}

}  // namespace

std::string AnswerResultJson(const AnswerResult& result) {
    return "{\"topic\": " + JsonStringLiteral(result.topic) +
           ", \"guid\": " + TextOrNull(result.guid) + ", \"answer\": " + TextOrNull(result.word) +
           ", \"id\": " + JsonStringLiteral(result.id) +
           ", \"taken\": " + (result.refusal.empty() ? "true" : "false") +
           ", \"reason\": " + TextOrNull(result.refusal) + "}";
}

std::string ResponseTopicProblem(const std::string& topic, const std::string& prefix) {
    const std::string problem = TopicLevelsProblem("the response topic", topic, true);
    if (!problem.empty()) return problem;
    if (topic == prefix || topic.compare(0, prefix.size() + 1, prefix + "/") == 0) {
        return "the response topic " + JsonStringLiteral(topic) + " lies under " +
               JsonStringLiteral(prefix + "/") + ", the printers' own topics";
    }
    return "";
}
