#include "fleet/mqtt_topics.h"

#include "json/json_string_literal.h"

namespace {

constexpr size_t kLongestLevels = 200;

}  // namespace

bool MqttTopics::ParseAnswer(const std::string& topic, std::string* guid) const {
    const std::string head = base_ + "/errors/";
    const std::string tail = "/answer";
    if (topic.size() <= head.size() + tail.size() || topic.compare(0, head.size(), head) != 0 ||
        topic.compare(topic.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    *guid = topic.substr(head.size(), topic.size() - head.size() - tail.size());
    return guid->find('/') == std::string::npos;
}

Status CheckTopicLevels(const std::string& what, const std::string& text, bool severalLevels) {
    const std::string quoted = JsonStringLiteral(text);
    if (text.empty()) return Fail(what + " must not be empty");
    if (text.size() > kLongestLevels) {
        return Fail(what + " is longer than " + std::to_string(kLongestLevels) + " bytes");
    }
    if (text.find('\0') != std::string::npos) return Fail(what + " must not hold NUL");
    if (!IsWellFormedUtf8(text)) return Fail(what + " must be valid UTF-8");
    if (text.find_first_of("+#") != std::string::npos) {
        return Fail(what + " must not hold the MQTT wildcards + and #, not " + quoted);
    }
    if (text[0] == '$') {
        return Fail(what + " must not start with $ (the broker's own topics), not " + quoted);
    }
    if (!severalLevels && text.find('/') != std::string::npos) {
        return Fail(what + " is one topic level and must not hold /, not " + quoted);
    }
    if (text.front() == '/' || text.back() == '/' || text.find("//") != std::string::npos) {
        return Fail(what +
                    " must not have an empty topic level (a leading, trailing or double /), not " +
                    quoted);
    }
    return Done();
}
