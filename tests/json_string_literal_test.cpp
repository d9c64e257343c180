#include "json/json_string_literal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Texts and their literals; the literal of a text that is not valid UTF-8 has one U+FFFD per
// byte that belongs to no well-formed sequence.
struct LiteralCase {
    std::string text;
    std::string literal;
    bool wellFormed;
};

const LiteralCase kLiteralCases[] = {
    {"", "\"\"", true},
    {"plain", "\"plain\"", true},
    {"q\"b\\", "\"q\\\"b\\\\\"", true},
    {"a/b", "\"a/b\"", true},  // the slash needs no escape
    {"a\nb\tc\r", "\"a\\nb\\tc\\r\"", true},
    {std::string("a\0b", 3), "\"a\\u0000b\"", true},
    {"\b\f\x01\x1f", "\"\\u0008\\u000c\\u0001\\u001f\"", true},
    {"\x7f", "\"\\u007f\"", true},  // DEL
    {" ~", "\" ~\"", true},         // the ends of printable ASCII
    // Well-formed sequences of two, three and four bytes, at the ends of their ranges.
    {"\xc2\x80 \xc3\xa9 \xdf\xbf", "\"\xc2\x80 \xc3\xa9 \xdf\xbf\"", true},
    {"\xe0\xa0\x80 \xe2\x82\xac \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf",
     "\"\xe0\xa0\x80 \xe2\x82\xac \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf\"", true},
    {"\xf0\x90\x80\x80 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
     "\"\xf0\x90\x80\x80 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\"", true},
    // Bytes that start no sequence.
    {"OK\xff", "\"OK\\ufffd\"", false},
    {"\xc0\xc1\xf5\xfe", "\"\\ufffd\\ufffd\\ufffd\\ufffd\"", false},
    // Stray continuation bytes.
    {"\x80x", "\"\\ufffdx\"", false},
    {"\xc3\xa9\xbf", "\"\xc3\xa9\\ufffd\"", false},
    // Overlong forms of "/", of U+07FF and of U+FFFF.
    {"\xc0\xaf", "\"\\ufffd\\ufffd\"", false},
    {"\xe0\x9f\xbf", "\"\\ufffd\\ufffd\\ufffd\"", false},
    {"\xf0\x8f\xbf\xbf", "\"\\ufffd\\ufffd\\ufffd\\ufffd\"", false},
    // Surrogates, high and low.
    {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\"", false},
    {"\xed\xbf\xbf", "\"\\ufffd\\ufffd\\ufffd\"", false},
    // Beyond U+10FFFF.
    {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\"", false},
    // Sequences cut short, at the end and before other bytes.
    {"\xe2\x82", "\"\\ufffd\\ufffd\"", false},
    {"\xf0\x9f\x98", "\"\\ufffd\\ufffd\\ufffd\"", false},
    {"\xc3 ", "\"\\ufffd \"", false},
    {"\xe2\x82\"", "\"\\ufffd\\ufffd\\\"\"", false},
};

}  // namespace

TEST(JsonStringLiteral, EscapesAndReplacesWhatJsonOrUtf8Forbid) {
    for (const LiteralCase& c : kLiteralCases) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(JsonStringLiteral(c.text), c.literal);
        EXPECT_EQ(IsWellFormedUtf8(c.text), c.wellFormed);
        EXPECT_TRUE(IsWellFormedUtf8(JsonStringLiteral(c.text)));
        std::string appended = "x";
        AppendJsonStringLiteral(appended, c.text);
        EXPECT_EQ(appended, "x" + c.literal);
    }
}

TEST(JsonStringLiteral, EveryByteAloneGivesAValidLiteral) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string literal = JsonStringLiteral(std::string(1, static_cast<char>(byte)));
        SCOPED_TRACE(byte);
        EXPECT_TRUE(IsWellFormedUtf8(literal));
        // Control bytes and DEL are escaped, never written raw.
        for (const char c : literal) {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << literal;
        }
        if (byte >= 0x80) {
            EXPECT_EQ(literal, "\"\\ufffd\"");  // no byte alone is a sequence
        }
    }
}

TEST(Utf8SequenceLength, MeasuresTheSequenceAtAPosition) {
    const struct {
        std::string text;
        size_t at;
        size_t length;
    } cases[] = {
        {"a", 0, 0},  // ASCII is no multi-byte sequence
        {"a\xc3\xa9", 1, 2},
        {"\xe2\x82\xac", 0, 3},
        {"\xe2\x82\xac", 1, 0},  // a continuation byte starts nothing
        {"\xf0\x9f\x98\x80", 0, 4},
        {"\xf0\x9f\x98", 0, 0},  // cut short by the end of the text
        {"\xe0\x80\x80", 0, 0},  // overlong
        {"\xed\xa0\x80", 0, 0},  // surrogate
        {"\xf4\x90\x80\x80", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8SequenceLength(c.text, c.at), c.length) << JsonStringLiteral(c.text);
    }
}

TEST(JsonStringArray, ListsLiteralsWithACommaAndABlankBetween) {
    EXPECT_EQ(JsonStringArray({}), "[]");
    EXPECT_EQ(JsonStringArray({"7"}), "[\"7\"]");
    EXPECT_EQ(JsonStringArray({"a", "b\"", "\xff"}), "[\"a\", \"b\\\"\", \"\\ufffd\"]");
}
