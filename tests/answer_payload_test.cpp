// An answer's payload as the bridge reads it, in-process: the bounds of the JSON answer and of
// each of its members, exactly at the bound and one byte over, counted in bytes.
#include "fleet/answer_payload.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/answer_check.h"

namespace {

// text repeated until it is count bytes long (count a multiple of its size).
std::string Bytes(const std::string& text, size_t count) {
    std::string made;
    while (made.size() < count) made += text;
    return made;
}

// The member as the payload read it.
std::string Taken(const AnswerPayload& payload, const std::string& member) {
    if (member == "answer") return payload.word;
    if (member == "by") return payload.origin.by;
    if (member == "id") return payload.origin.id;
    return payload.origin.comment;
}

TEST(AnswerPayloadTest, EachBoundTakesItsLastByteAndRefusesOneMore) {
    const std::string e = "\xc3\xa9";  // two bytes, one character
    const struct {
        const char* member;
        std::string text;
        const char* problem;  // empty: taken
    } cases[] = {
        {"by", Bytes("b", kLargestBy), ""},
        {"by", Bytes("b", kLargestBy + 1), "the JSON answer's \"by\" is longer than 64 bytes"},
        {"by", Bytes(e, kLargestBy), ""},
        {"by", Bytes(e, kLargestBy) + "b", "\"by\" is longer than 64 bytes"},
        {"id", Bytes("i", kLargestId), ""},
        {"id", Bytes("i", kLargestId + 1), "the JSON answer's \"id\" is longer than 64 bytes"},
        {"comment", Bytes("c", kLargestComment), ""},
        {"comment", Bytes("c", kLargestComment + 1),
         "the JSON answer's \"comment\" is longer than 256 bytes"},
        {"comment", Bytes(e, kLargestComment), ""},
        {"comment", Bytes(e, kLargestComment) + "c", "\"comment\" is longer than 256 bytes"},
        // The word is checked against what the error takes later; only its length here.
        {"answer", Bytes("O", kLargestAnswer), ""},
        {"answer", Bytes("O", kLargestAnswer + 1),
         "the JSON answer's \"answer\" is longer than 64 bytes"},
    };
    for (const auto& c : cases) {
        const std::string member = c.member;
        const std::string payload =
            member == "answer" ? "{\"answer\": \"" + c.text + "\"}"
                               : "{\"answer\": \"OK\", \"" + member + "\": \"" + c.text + "\"}";
        SCOPED_TRACE(member + " of " + std::to_string(c.text.size()) + " bytes");
        const Result<AnswerPayload> parsed = ParseAnswerPayload(payload);
        if (*c.problem != '\0') {
            if (parsed) {
                ADD_FAILURE() << "taken";
                continue;
            }
            EXPECT_NE(parsed.Problem().find(c.problem), std::string::npos) << parsed.Problem();
            // Nothing of the text refused is echoed.
            EXPECT_EQ(parsed.Problem().find(c.text.substr(0, 8)), std::string::npos);
            continue;
        }
        if (!parsed) {
            ADD_FAILURE() << parsed.Problem();
            continue;
        }
        EXPECT_EQ(parsed->origin.source, "mqtt");
        EXPECT_EQ(Taken(parsed.Value(), member), c.text);
    }

    // The whole payload, padded with blanks that strict JSON allows.
    const std::string head = "{\"answer\": \"OK\"";
    const std::string largest = head + std::string(kLargestJsonAnswer - head.size() - 1, ' ') + "}";
    ASSERT_EQ(largest.size(), kLargestJsonAnswer);
    const Result<AnswerPayload> taken = ParseAnswerPayload(largest);
    ASSERT_TRUE(taken) << taken.Problem();
    EXPECT_EQ(taken->word, "OK");
    const Result<AnswerPayload> over = ParseAnswerPayload(head + " " + largest.substr(head.size()));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.Problem(), "the JSON payload of 1025 bytes is longer than 1024");
}

}  // namespace
