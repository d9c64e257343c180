// A board's history request as the host reads it, and the reply it gets: the count asked for or
// the refusal in words, and a reply that stays within its size however long the lines.
#include "fleet/history_request.h"

#include <gtest/gtest.h>

#include <string>

#include "fleet/history_reply.h"
#include "json/json_parser.h"
#include "json/json_strict_check.h"

namespace {

TEST(HistoryRequestTest, TakesTheCountAskedForAndRefusesAnythingElseSayingWhy) {
    const struct {
        std::string payload;
        size_t limit;         // when taken
        const char* problem;  // empty: taken
    } cases[] = {
        {"", 20, ""},
        {"{}", 20, ""},
        {"{\"limit\": 1}", 1, ""},
        {" {\"limit\": 100} \n", 100, ""},
        {"{\"limit\": 0}", 0, "the request's \"limit\" 0 is not an integer from 1 to 100"},
        {"{\"limit\": 101}", 0, "the request's \"limit\" 101 is not an integer from 1 to 100"},
        {"{\"limit\": -5}", 0, "\"limit\" -5 is not an integer from 1 to 100"},
        {"{\"limit\": 99999999999999999999}", 0,
         "the request has an integer beyond 64 bits (99999999999999999999 at byte 10)"},
        {"{\"limit\": 5.0}", 0, "the request's \"limit\" is not an integer from 1 to 100"},
        {"{\"limit\": 1e1}", 0, "the request's \"limit\" is not an integer"},
        {"{\"limit\": \"5\"}", 0, "the request's \"limit\" is not an integer"},
        {"{\"limit\": null}", 0, "the request's \"limit\" is not an integer"},
        {"{\"limit\": 5, \"since\": \"2026-01-01\"}", 0,
         "the request has an unknown member \"since\" (limit)"},
        {"{\"limit\": 5, \"limit\": 50}", 0, "the request names \"limit\" twice"},
        {"{\"limit\": 5} {}", 0, "the request has bytes after its value"},
        {"{\"limit\": 5", 0, "the request is not strict JSON"},
        {"{'limit': 5}", 0, "the request is not strict JSON"},
        {"limit=5", 0, "the request is not strict JSON"},
        {"5", 0, "the request is not a JSON object"},
        {"[{\"limit\": 5}]", 0, "the request is not a JSON object"},
        {" ", 0, "the request is not strict JSON"},
        {"{\"limit\": 5, \"x\": \"\\u0000\"}", 0, "has a \\u0000 escape"},
        {std::string("{\"limit\": 5}\0", 13), 0, "the request has a NUL byte (at byte 12)"},
        {"{\"limit\": 18446744073709551621}", 0,
         "the request has an integer beyond 64 bits (18446744073709551621 at byte 10)"},
        {"{\"limit\": 9223372036854775807}", 0,
         "the request's \"limit\" 9223372036854775807 is not an integer from 1 to"},
        {"{\"\xff\": 5}", 0, "the request is not valid UTF-8"},
        {"{\"limit\": " + std::string(300, '1') + "}", 0,
         "the request of 311 bytes is longer than 256"},
        // Exactly at the bound is read; one more byte is not.
        {"{\"limit\": 7" + std::string(256 - 12, ' ') + "}", 7, ""},
        {"{\"limit\": 7" + std::string(257 - 12, ' ') + "}", 0,
         "the request of 257 bytes is longer than 256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const Result<size_t> parsed = ParseHistoryRequest(c.payload);
        if (c.problem[0] == '\0') {
            ASSERT_TRUE(parsed) << parsed.Problem();
            EXPECT_EQ(parsed.Value(), c.limit);
            continue;
        }
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.Problem().find(c.problem), std::string::npos) << parsed.Problem();
        // One line, and nothing of an oversized payload echoed.
        EXPECT_EQ(parsed.Problem().find('\n'), std::string::npos);
        if (c.payload.size() > kLargestHistoryRequest) {
            EXPECT_EQ(parsed.Problem().find("111111"), std::string::npos);
        }
    }
}

// The occurrences of a reply as the lines of the history, one element a line.
std::string Elements(const std::deque<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : ", ") + line;
    return "[" + joined + "]";
}

TEST(HistoryReplyTest, CarriesTheLinesAsTheyStandAndDropsTheOldestToFit) {
    const std::string topic = "printers/line-1/history/request";
    const std::deque<std::string> few = {"{\"id\": 1, \"to_clear_s\": 10.000}",
                                         "{\"id\": 2, \"to_clear_s\": null}"};
    EXPECT_EQ(HistoryReplyJson(topic, 20, few),
              "{\"topic\": \"printers/line-1/history/request\", \"ok\": true, \"limit\": 20, "
              "\"occurrences\": " +
                  Elements(few) + ", \"truncated\": false}");
    EXPECT_EQ(HistoryReplyJson(topic, 5, {}),
              "{\"topic\": \"printers/line-1/history/request\", \"ok\": true, \"limit\": 5, "
              "\"occurrences\": [], \"truncated\": false}");
    EXPECT_EQ(HistoryRefusalJson(topic, "the \"limit\" is 0"),
              "{\"topic\": \"printers/line-1/history/request\", \"ok\": false, "
              "\"reason\": \"the \\\"limit\\\" is 0\"}");

    // 100 lines of 1 KiB each: the newest that fit, oldest first, in 64 KiB; the reply is
    // strict JSON that any reader takes the same way.
    std::deque<std::string> many;
    for (int id = 1; id <= 100; ++id) {
        const std::string head = "{\"id\": " + std::to_string(id) + ", \"comment\": \"";
        many.push_back(head + std::string(1024 - head.size() - 2, 'x') + "\"}");
    }
    const std::string reply = HistoryReplyJson(topic, 100, many);
    EXPECT_LE(reply.size(), kLargestHistoryReply);
    EXPECT_GT(reply.size(), kLargestHistoryReply - 1100);
    EXPECT_TRUE(CheckStrictJSON(reply)) << CheckStrictJSON(reply).Problem();
    const size_t kept = (kLargestHistoryReply - 120) / 1026;
    const std::deque<std::string> newest(many.end() - static_cast<std::ptrdiff_t>(kept),
                                         many.end());
    EXPECT_NE(reply.find("\"occurrences\": " + Elements(newest) + ", \"truncated\": true}"),
              std::string::npos)
        << reply.substr(0, 200);
    // At the bound to the byte: the whole fits; one byte more drops the oldest.
    const std::string skeleton = HistoryReplyJson(topic, 2, {});
    const size_t room = kLargestHistoryReply - skeleton.size() - 2;
    const std::string first = "\"" + std::string(room / 2 - 2, 'a') + "\"";
    const std::string second = "\"" + std::string(room - first.size() - 2, 'b') + "\"";
    const std::string full = HistoryReplyJson(topic, 2, {first, second});
    EXPECT_EQ(full.size(), kLargestHistoryReply);
    EXPECT_NE(full.find("\"truncated\": false"), std::string::npos);
    const std::string over = HistoryReplyJson(topic, 2, {first + " ", second});
    EXPECT_EQ(over.find("aaa"), std::string::npos);
    EXPECT_NE(over.find("\"truncated\": true"), std::string::npos);
    // Not even the newest fits: none, and it says so.
    const std::string none =
        HistoryReplyJson(topic, 1, {"\"" + std::string(kLargestHistoryReply, 'z') + "\""});
    EXPECT_NE(none.find("\"occurrences\": [], \"truncated\": true"), std::string::npos);
}

}  // namespace
