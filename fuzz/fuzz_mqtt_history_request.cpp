// Any history request payload, as the MQTT bridge takes them from its broker, and the reply built
// for it. A request is taken exactly with a count from 1 to 100, from a payload within its size
// that is empty or strict JSON; a refusal is one log line of valid UTF-8 that does not repeat a
// payload it refused for its size. The reply, with the input's lines as occurrences, is strict
// JSON within its bound that keeps the newest of them, in order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "fleet/history_reply.h"
#include "fleet/history_request.h"
#include "json/json_strict_check.h"
#include "json/json_string_literal.h"

namespace {

bool IsOneLogLine(const std::string& text) {
    return IsWellFormedUtf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
           });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string payload(reinterpret_cast<const char*>(data), size);
    const std::string topic = "printers/line-1/history/request";
    const Result<size_t> request = ParseHistoryRequest(payload);
    if (request) {
        const size_t limit = request.Value();
        if (limit < 1 || limit > kMostHistoryLimit) __builtin_trap();
        if (payload.size() > kLargestHistoryRequest) __builtin_trap();
        if (payload.empty() ? limit != kDefaultHistoryLimit : !CheckStrictJSON(payload).Ok()) {
            __builtin_trap();
        }
    } else {
        const std::string& refusal = request.Problem();
        if (refusal.empty() || !IsOneLogLine(refusal)) __builtin_trap();
        if (payload.size() > kLargestHistoryRequest && refusal.find(payload) != std::string::npos) {
            __builtin_trap();
        }
        if (!CheckStrictJSON(HistoryRefusalJson(topic, refusal)).Ok()) __builtin_trap();
    }

    // The input's lines as occurrences, each made a JSON string: for an input of odd length
    // many times over, past the bound, otherwise a few times (a reply near the bound costs a
    // run most of its time). Without NUL, which no line of the history holds (the strict check
    // refuses its escape).
    std::string text = payload;
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    const size_t rounds = size % 2 == 1 ? kLargestHistoryReply / (text.size() + 4) + 2 : 3;
    std::deque<std::string> lines;
    for (size_t round = 0; round < rounds; ++round) {
        for (size_t start = 0; start <= text.size();) {
            const size_t end = std::min(text.find('\n', start), text.size());
            lines.push_back(JsonStringLiteral(text.substr(start, end - start)) + " ");
            start = end + 1;
        }
    }
    const std::string reply = HistoryReplyJson(topic, 100, lines);
    if (reply.size() > kLargestHistoryReply || !CheckStrictJSON(reply).Ok()) __builtin_trap();
    // The occurrences kept are the newest ones, in order, ending with the newest line.
    const size_t open = reply.find("\"occurrences\": [");
    const size_t close = reply.rfind("], \"truncated\": ");
    if (open == std::string::npos || close == std::string::npos) __builtin_trap();
    const std::string kept = reply.substr(open + 16, close - open - 16);
    // As many of the newest as the kept text holds, counted back from the newest, then written
    // out in order.
    size_t count = 0;
    size_t length = 0;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const size_t more = length + line->size() + (count == 0 ? 0 : 2);
        if (more > kept.size()) break;
        length = more;
        ++count;
    }
    std::string newest;
    for (size_t i = lines.size() - count; i < lines.size(); ++i) {
        newest += (newest.empty() ? "" : ", ") + lines[i];
    }
    if (newest != kept) __builtin_trap();
    const bool truncated = reply.compare(close, std::string::npos, "], \"truncated\": true}") == 0;
    if (truncated != (count < lines.size())) __builtin_trap();
    return 0;
}
