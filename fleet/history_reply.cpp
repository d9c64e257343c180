#include "fleet/history_reply.h"

#include "json/json_object_writer.h"

namespace {

std::string Reply(const std::string& topic, size_t limit, const std::deque<std::string>& lines,
                  size_t first, bool truncated) {
    JsonObjectWriter out;
    out.BeginObject();
    out.Key("topic").String(topic);
    out.Key("ok").Bool(true);
    out.Key("limit").Unsigned(limit);
    out.Key("occurrences").BeginArray();
    for (size_t i = first; i < lines.size(); ++i) out.Encoded(lines[i]);
    out.EndArray();
    out.Key("truncated").Bool(truncated);
    return out.EndObject().Text();
}

}  // namespace

std::string HistoryReplyJson(const std::string& topic, size_t limit,
                             const std::deque<std::string>& occurrences) {
    // The reply without occurrences, then the newest that fit, each with its ", " but the first.
    size_t size = Reply(topic, limit, {}, 0, false).size();
    size_t first = occurrences.size();
    while (first > 0) {
        const size_t more = occurrences[first - 1].size() + (first == occurrences.size() ? 0 : 2);
        if (size + more > kLargestHistoryReply) break;
        size += more;
        --first;
    }
    return Reply(topic, limit, occurrences, first, first > 0);
}

std::string HistoryRefusalJson(const std::string& topic, const std::string& reason) {
    JsonObjectWriter out;
    out.BeginObject();
    out.Key("topic").String(topic);
    out.Key("ok").Bool(false);
    out.Key("reason").String(reason);
    return out.EndObject().Text();
}
