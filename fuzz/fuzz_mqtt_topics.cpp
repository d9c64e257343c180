// Any prefix, printer id and topic, as the MQTT bridge takes them from its options and from the
// broker. A prefix or id is accepted exactly when it makes whole topic levels without MQTT
// wildcards; a refusal is one log line naming the option. With both accepted, a topic parses as
// an answer exactly when it matches the bridge's answer filter with a non-empty GUID level, and
// the GUID builds the same topic again; the host's other topics never parse as answers.
//
// Input: the prefix, a newline, the printer id, a newline, then the topic (newlines included).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fleet/mqtt_topics.h"
#include "json/json_string_literal.h"

namespace {

std::vector<std::string> Levels(const std::string& topic) {
    std::vector<std::string> levels;
    size_t start = 0;
    for (;;) {
        const size_t slash = topic.find('/', start);
        levels.push_back(topic.substr(start, slash - start));
        if (slash == std::string::npos) return levels;
        start = slash + 1;
    }
}

// As a broker matches a subscription; the filters here hold "+" only.
bool Matches(const std::string& filter, const std::string& topic) {
    const std::vector<std::string> wanted = Levels(filter);
    const std::vector<std::string> levels = Levels(topic);
    if (wanted.size() != levels.size()) return false;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] != "+" && wanted[i] != levels[i]) return false;
    }
    return true;
}

bool Acceptable(const std::string& text, bool severalLevels) {
    if (text.empty() || text.size() > 200 || text.find('\0') != std::string::npos ||
        !IsWellFormedUtf8(text) || text.find_first_of("+#") != std::string::npos ||
        text[0] == '$' || (!severalLevels && text.find('/') != std::string::npos)) {
        return false;
    }
    const std::vector<std::string> levels = Levels(text);
    return std::none_of(levels.begin(), levels.end(),
                        [](const std::string& level) { return level.empty(); });
}

bool IsOneLogLine(const std::string& text) {
    return IsWellFormedUtf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
           });
}

bool Checked(const std::string& what, const std::string& text, bool severalLevels) {
    const Status checked = CheckTopicLevels(what, text, severalLevels);
    const std::string& problem = checked.Problem();
    if (checked.Ok() != Acceptable(text, severalLevels)) __builtin_trap();
    if (!checked && (problem.rfind(what + " ", 0) != 0 || !IsOneLogLine(problem))) {
        __builtin_trap();
    }
    return checked.Ok();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t first = input.find('\n');
    const size_t second = first == std::string::npos ? first : input.find('\n', first + 1);
    const std::string prefix = input.substr(0, first);
    const std::string printerId =
        first == std::string::npos ? std::string() : input.substr(first + 1, second - first - 1);
    const std::string topic =
        second == std::string::npos ? std::string() : input.substr(second + 1);

    const bool prefixTaken = Checked("--mqtt-prefix", prefix, true);
    const bool idTaken = Checked("--printer-id", printerId, false);
    if (!prefixTaken || !idTaken) return 0;

    const MqttTopics topics(prefix, printerId);
    std::string guid = "untouched";
    const bool parsed = topics.ParseAnswer(topic, &guid);
    const std::vector<std::string> levels = Levels(topic);
    const bool matches = Matches(topics.AnswerFilter(), topic);
    // The GUID level is the last but one.
    if (parsed != (matches && !levels[levels.size() - 2].empty())) __builtin_trap();
    if (parsed && (guid.empty() || guid.find('/') != std::string::npos ||
                   topics.Answer(guid) != topic || topics.Error(guid) + "/answer" != topic)) {
        __builtin_trap();
    }

    // The topic as a GUID level, when it can be one: its answer topic parses back to it.
    if (!topic.empty() && topic.find('/') == std::string::npos) {
        std::string back;
        if (!topics.ParseAnswer(topics.Answer(topic), &back) || back != topic) __builtin_trap();
        if (topics.ParseAnswer(topics.Error(topic), &back)) __builtin_trap();
    }
    if (topics.ParseAnswer(topics.Status(), &guid) || topics.ParseAnswer(topics.Printer(), &guid)) {
        __builtin_trap();
    }
    return 0;
}
