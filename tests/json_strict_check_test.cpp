#include "json/json_strict_check.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "json/json_parser.h"

namespace {

std::string Nested(size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

}  // namespace

// What RFC 8259 writes passes, and the lenient parser takes each such text without error.
TEST(CheckStrictJSON, StrictTextsPassAndParse) {
    const std::string texts[] = {
        R"({"answer": "OK", "by": "night shift"})",
        " \t\r\n{}\n",
        "[]",
        R"([1, -0, 0.5, -12.25e+3, 1E-2, 1e999, true, false, null, "", {"a": []}])",
        R"("\" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00")",
        "\"h\xc3\xa4lle \xf0\x9f\x98\x80\"",
        // One name in two objects is no duplicate.
        R"({"a": {"a": 1}, "b": [{"a": 1}, {"a": 2}]})",
        R"({"a": 1, "A": 2, "a ": 3})",
        "42",
        // The 64-bit integers at their bounds.
        "[9223372036854775807, -9223372036854775808]",
        Nested(kStrictJSONDepth),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Status strict = CheckStrictJSON(text);
        EXPECT_TRUE(strict.Ok()) << strict.Problem();
        std::lock_guard<VorelMutex> hold(JSONLock);
        const Result<JSONValue> parsed = ParseJSONTextQuietly(text.c_str());
        EXPECT_TRUE(parsed.Ok()) << parsed.Problem();
    }
}

// Whatever other readers take another way, or refuse, is refused with where and why.
TEST(CheckStrictJSON, RefusesWhatReadersTakeDifferently) {
    const struct {
        std::string text;
        const char* problem;
    } cases[] = {
        // A member twice: the lenient parser keeps the first, other readers the last.
        {R"({"answer": "Cancel", "answer": "OK"})", "names \"answer\" twice"},
        {R"({"a": 1, "b": {"c": 1, "c": 2}})", "names \"c\" twice"},
        {R"({"answer": "OK", "\u0061nswer": "Cancel"})", "names \"answer\" twice"},
        {"{\"\\n\": 1, \"\\u000a\": 2}", "names \"\\n\" twice"},
        // Anything after the value, which the lenient parser skips or stops at.
        {R"({"answer": "OK"} x)", "has bytes after its value (at byte 17)"},
        {R"({"a": 1}{"a": 2})", "has bytes after its value (at byte 8)"},
        {"{}}", "has bytes after its value (at byte 2)"},
        {std::string("{}\0x", 4), "has a NUL byte (at byte 2)"},
        {std::string("{\"a\": \"b\0\"}", 11), "has a NUL byte (at byte 8)"},
        // Integers beyond 64 bits, quoted as sent; at the bounds they are read.
        {R"({"limit": 18446744073709551621})",
         "has an integer beyond 64 bits (18446744073709551621 at byte 10)"},
        {R"([-9223372036854775809])",
         "has an integer beyond 64 bits (-9223372036854775809 at byte 1)"},
        {"[999999999999999999999999999999999999999999999999999999999999]",
         "has an integer beyond 64 bits (9999999999999999999999999999999999999999... at byte 1)"},
        {"1 2", "has bytes after its value (at byte 2)"},
        // A NUL ends a string for the lenient parser; other readers keep what follows.
        {R"({"answer": "OK\u0000Cancel"})", "has a \\u0000 escape (at byte 14)"},
        {R"({"x\u0000y": 1})", "has a \\u0000 escape (at byte 3)"},
        // The lenient parser's departures for the printer's messages.
        {R"({, "a": 1})", "is not strict JSON (expected a member name or '}' at byte 1)"},
        {"[,1]", "is not strict JSON (expected a value at byte 1)"},
        {"[1,]", "is not strict JSON (expected a value at byte 3)"},
        {R"({"a": 1,})", "is not strict JSON (expected a member name at byte 8)"},
        {"{'a': 'b'}", "is not strict JSON (expected a member name or '}' at byte 1)"},
        {R"({"a" x: 1})", "is not strict JSON (expected ':' at byte 5)"},
        {R"({"a": 1 x})", "is not strict JSON (expected ',' or '}' at byte 8)"},
        {"[1 x]", "is not strict JSON (expected ',' or ']' at byte 3)"},
        {"[truex]", "is not strict JSON (expected ',' or ']' at byte 5)"},
        {"[tru]", "is not strict JSON (expected a value at byte 1)"},
        // Numbers and strings as RFC 8259 has them, and nothing else.
        {"+1", "is not strict JSON (expected a value at byte 0)"},
        {"01", "has bytes after its value (at byte 1)"},
        {"1.", "is not strict JSON (expected a digit at byte 2, its end)"},
        {".5", "is not strict JSON (expected a value at byte 0)"},
        {"1e", "is not strict JSON (expected a digit at byte 2, its end)"},
        {"-", "is not strict JSON (expected a value at byte 1, its end)"},
        {"\"a\tb\"", "is not strict JSON (a control byte in a string at byte 2)"},
        {R"("\x")", "is not strict JSON (expected an escape at byte 2)"},
        {R"("\u12g4")", "is not strict JSON (expected a hexadecimal digit at byte 5)"},
        {"\"O\xffK\"", "is not strict JSON (a byte that is not UTF-8 at byte 2)"},
        {"\"\xed\xa0\x80\"", "is not strict JSON (a byte that is not UTF-8 at byte 1)"},
        {R"({"answer": "OK")", "is not strict JSON (expected ',' or '}' at byte 15, its end)"},
        {R"({"answer": "O)", "is not strict JSON (expected '\"' at byte 13, its end)"},
        {"", "is not strict JSON (expected a value at byte 0, its end)"},
        {" \n", "is not strict JSON (expected a value at byte 2, its end)"},
        {Nested(kStrictJSONDepth + 1), "is not strict JSON (nested deeper than 512 at byte 512)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckStrictJSON(c.text).Problem(), c.problem);
    }
}
