#include "json/json_escape.h"

#include <gtest/gtest.h>

#include <string>

TEST(EscapeJSONString, EscapesQuoteBackslashAndControlBytesOnly) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text", "plain text"},
        {std::string("\t\x01", 2), "\\t\\u0001"},
        {"\x1f", "\\u001f"},
        {"\b\f\n\r", "\\b\\f\\n\\r"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\dir", "C:\\\\dir"},
        {"a/b", "a/b"},
        {"\xc3\xa9\x80\xff", "\xc3\xa9\x80\xff"},
        {std::string("\0", 1), "\\u0000"},
        {"\x7f", "\x7f"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeJSONString(c.in), c.out) << c.in;
}

TEST(EncodeUTF8, LengthBoundaries) {
    const struct {
        uint32_t codePoint;
        std::string bytes;
    } cases[] = {
        {0x00, std::string("\0", 1)},
        {0x41, "A"},
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {0xE9, "\xc3\xa9"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0xFFFF, "\xef\xbf\xbf"},
        {0xD800, "\xed\xa0\x80"},  // a surrogate half on its own
        {0xDC00, "\xed\xb0\x80"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
        {0x110000, "\xef\xbf\xbd"},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeUTF8(c.codePoint), c.bytes) << c.codePoint;
}

TEST(UnescapeJSONString, ReplacesEscapes) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"no escapes", "no escapes"},
        {"\\n\\r\\t\\f\\b", "\n\r\t\f\b"},
        {"\\\\ \\\" \\/", "\\ \" /"},
        {"\\u00e9\\u0041",
         "\xc3\xa9"
         "A"},
        {"\\u00E9", "\xc3\xa9"},
        {"\\ud83d\\ude00", "\xed\xa0\xbd\xed\xb8\x80"},  // halves are not paired
        {"a\\u0000b", std::string("a\0b", 3)},
        {"x\\qy", "xy"},     // unknown escape dropped with its backslash
        {"end\\", "end"},    // a final backslash stops the scan
        {"\\u41", "A"},      // the text ends before four characters
        {"\\u00411", "A1"},  // exactly four characters are taken
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        UnescapeJSONString(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}
