#pragma once

#include <cstddef>
#include <deque>
#include <string>

// What the host answers a history request with, one JSON object:
//   {"topic": REQUEST TOPIC, "ok": true, "limit": N, "occurrences": [...], "truncated": false}
//   {"topic": REQUEST TOPIC, "ok": false, "reason": "why not"}
// occurrences are the newest N at most, oldest first, each the very object that a line of
// `vorel-host --journal FILE --history --json` is.
constexpr size_t kLargestHistoryReply = 64 * 1024;

// The reply that carries occurrences (lines of the history, oldest first): the oldest are left
// out until it fits in kLargestHistoryReply bytes, and truncated says whether any were.
std::string HistoryReplyJson(const std::string& topic, size_t limit,
                             const std::deque<std::string>& occurrences);
std::string HistoryRefusalJson(const std::string& topic, const std::string& reason);
