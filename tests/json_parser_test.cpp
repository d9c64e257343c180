#include "json/json_parser.h"

#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/json_text_buffer.h"
#include "json/json_value.h"
#include "json/json_writer.h"
#include "tests/allocation_limit.h"
#include "tests/comma_locale.h"

namespace {

std::string Written(const JSONValue& value) {
    std::ostringstream out;
    WriteJSON(out, value);
    return out.str();
}

struct Parsed {
    JSONValue value;
    std::string errors;  // what the parse printed on stderr
};

Parsed Parse(const std::string& text) {
    std::lock_guard<VorelMutex> hold(JSONLock);
    testing::internal::CaptureStderr();
    JSONValue value = ParseJSONText(text.c_str());
    return Parsed{std::move(value), testing::internal::GetCapturedStderr()};
}

// As Parse, on a copy lent to the parser.
Parsed ParseInPlace(const std::string& text) {
    std::vector<char> bytes(text.begin(), text.end());
    bytes.resize(text.size() + kJSONInPlaceTail);
    std::lock_guard<VorelMutex> hold(JSONLock);
    testing::internal::CaptureStderr();
    JSONValue value = ParseJSONTextInPlace(bytes.data(), text.size());
    return Parsed{std::move(value), testing::internal::GetCapturedStderr()};
}

// A typical answer of the property server, with the departures message texts may use.
const char kAnswer[] =
    "{\"Type\": \"PropertyGetResponse\", \"Id\": 17,\n"
    " \"Properties\": [\n"
    "  {\"Group\": \"6883533A-B81A-40AD-8F1A-722A99A3AB41\", \"Name\": 'Head Open',"
    " \"Value\": \"false\", \"Valid\": true},\r\n"
    "  {\"Group\": \"99A61D40-20CE-41EA-A579-EB92C6ED94C6\", \"Name\": \"Counter\","
    " \"Value\": 123456, \"Scale\": 0.5, \"Note\": null}\n"
    " ]}";

}  // namespace

TEST(ParseJSONText, TokensAndValues) {
    // Each text parses; the result is shown in written form.
    const struct {
        const char* text;
        JSONKind kind;
        const char* written;
    } cases[] = {
        {"42", JSONKind::Integer, "42"},
        {"-7", JSONKind::Integer, "-7"},
        {"+7", JSONKind::Integer, "7"},
        {"007", JSONKind::Integer, "7"},
        {"9999999999", JSONKind::Integer, "9999999999"},  // beyond 32 bits, kept whole
        {"1.5", JSONKind::Real, "1.50000000"},
        {"5.", JSONKind::Real, "5.00000000"},
        {"-.25", JSONKind::Real, "-0.25000000"},
        {"1e3", JSONKind::Real, "1000.00000000"},
        {"2E-1", JSONKind::Real, "0.20000000"},
        {"-", JSONKind::Real, "0.00000000"},  // lone sign, point or exponent: a real 0
        {"+", JSONKind::Real, "0.00000000"},
        {".", JSONKind::Real, "0.00000000"},
        {"e5", JSONKind::Real, "0.00000000"},
        {"-e5", JSONKind::Real, "0.00000000"},
        {"1.5e", JSONKind::Real, "1.50000000"},  // the e is skipped
        {"true", JSONKind::Bool, "true"},
        {"false", JSONKind::Bool, "false"},
        {"truex", JSONKind::Bool, "true"},  // a boolean, then a skipped x
        {"null", JSONKind::Null, "null"},
        {"\"\"", JSONKind::String, "\"\""},
        {"\"a\\u00e9\\u0041\\/b\"", JSONKind::String,
         "\"a\xc3\xa9"
         "A/b\""},
        {"\"tab\\t\\\"q\\\"\"", JSONKind::String, "\"tab\t\"q\"\""},
        {"\"two\nlines\"", JSONKind::String, "\"two\nlines\""},
        {"\"cut\\u0000here\"", JSONKind::String, "\"cut\""},  // a NUL ends the string
        {"'it\\'s'", JSONKind::String, "\"it\\\""},           // backslash means nothing here
        {"'\\u0041\"'", JSONKind::String, "\"\\u0041\"\""},
        {"\"\\0\"", JSONKind::Integer, "0"},  // bad escape: bytes scanned one by one
        {"\"\\x\" 5", JSONKind::Integer, "5"},
        {"\r\t [ 1 ,\n2\r]\r\n", JSONKind::Array, "[1,2]"},
        {"#[1]?", JSONKind::Array, "[1]"},  // unexpected bytes are skipped
        {"[]", JSONKind::Array, "[]"},
        {"[,1]", JSONKind::Array, "[1]"},
        {"{}", JSONKind::Object, "{}"},
        {"{,\"a\":1}", JSONKind::Object, "{\"a\": 1}"},
        {"{\"b\":1,\"a\":2}", JSONKind::Object, "{\"a\": 2,\"b\": 1}"},
        {"{\"a\":1,\"a\":2}", JSONKind::Object, "{\"a\": 1}"},  // the first one stays
        {"{'k':[{}],\"k2\":{\"x\":[null]}}", JSONKind::Object,
         "{\"k\": [{}],\"k2\": {\"x\": [null]}}"},
        // Tokens cut short: what the longer token would have taken is scanned again.
        {"[1e,2E,3.5e,-1e]", JSONKind::Array, "[1,2,3.50000000,-1]"},
        {"[-e,+E,.e]", JSONKind::Array, "[0.00000000,0.00000000,0.00000000]"},
        {"[e,E 7]", JSONKind::Array, "[7]"},        // a lone e is skipped...
        {"[e+]", JSONKind::Array, "[0.00000000]"},  // ...and a sign after it is a real 0
        {"[5e5e]", JSONKind::Array, "[500000.00000000]"},
        {"[t tr tru f fa fal fals n nu nul 1]", JSONKind::Array, "[1]"},
        {"[\"\\u12\",4]", JSONKind::Array, "[12,4]"},   // too few hex digits
        {"[\"\\u12g,4\"]", JSONKind::Array, "[12,4]"},  // not a hex digit
        {"[\"a\\\"]", JSONKind::Array, "[]"},           // the quote is escaped: no string
        {"[\"a\\\\\"]", JSONKind::Array, "[\"a\\\"]"},  // the backslash is escaped
        // Escapes and plain strings as member names; blanks and tabs after colons and commas.
        {"{\"a\\\"b\":\t1 ,\t \"c\\/d\" : 'e\\n'}", JSONKind::Object,
         "{\"a\"b\": 1,\"c/d\": \"e\\n\"}"},
        {"{\"x\\u0000y\": \"\\u0000\"}", JSONKind::Object, "{\"x\": \"\"}"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.text);
        EXPECT_EQ(parsed.value.kind, c.kind) << c.text;
        EXPECT_EQ(Written(parsed.value), c.written) << c.text;
        EXPECT_EQ(parsed.errors, "") << c.text;
        const Parsed inPlace = ParseInPlace(c.text);
        EXPECT_EQ(Written(inPlace.value), c.written) << c.text;
        EXPECT_EQ(inPlace.errors, "") << c.text;
    }
}

// A lent text is parsed as the same text given as a C string: up to its first NUL byte, with
// nothing written beyond its tail.
TEST(ParseJSONText, InPlaceTakesTheTextUpToItsFirstNulAndWritesNoFurther) {
    const struct {
        std::string text;
        const char* written;
    } cases[] = {
        {"{\"a\": [1, \"two\"]}", "{\"a\": [1,\"two\"]}"},
        {std::string("[1]\0[2, 3]", 10), "[1]"},
        {std::string("\"cut\0here\"", 10), "null"},  // the string never ends
        {std::string("", 0), "null"},
    };
    for (const auto& c : cases) {
        std::vector<char> bytes(c.text.begin(), c.text.end());
        bytes.resize(c.text.size() + kJSONInPlaceTail, 'x');
        bytes.insert(bytes.end(), {'#', '#'});  // guards
        JSONValue value;
        {
            std::lock_guard<VorelMutex> hold(JSONLock);
            testing::internal::CaptureStderr();
            value = ParseJSONTextInPlace(bytes.data(), c.text.size());
            testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(Written(value), c.written) << c.text;
        EXPECT_EQ(bytes[c.text.size() + kJSONInPlaceTail], '#');
        EXPECT_EQ(bytes[c.text.size() + kJSONInPlaceTail + 1], '#');
    }
}

TEST(ParseJSONText, StringsEndWhereverTheyFallInAWord) {
    // The end of a string is searched several bytes at a time: a quote, an escape, a NUL or the
    // end of the text at every offset from the opening quote must still be found where it is,
    // and bytes above 0x7f are plain bytes.
    for (size_t length = 0; length < 20; ++length) {
        SCOPED_TRACE(length);
        const std::string plain(length, 'a');
        const std::string high(length, '\xe9');
        EXPECT_EQ(Written(Parse("[\"" + plain + "\"]").value), "[\"" + plain + "\"]");
        EXPECT_EQ(Written(Parse("[\"" + high + "\"]").value), "[\"" + high + "\"]");
        EXPECT_EQ(Written(Parse("[\"" + plain + "\\n" + plain + "\"]").value),
                  "[\"" + plain + "\n" + plain + "\"]");
        EXPECT_EQ(Written(Parse("[\"" + plain + "\\u0000" + plain + "\"]").value),
                  "[\"" + plain + "\"]");
        // No closing quote before the end of the text: the quote is skipped as a stray byte.
        const Parsed open = Parse("\"" + plain);
        EXPECT_EQ(open.errors, "error: syntax error\n");
        // ...while a text that ends right after the string is the string.
        EXPECT_EQ(Written(Parse("\"" + plain + "\"").value), "\"" + plain + "\"");
    }
}

TEST(ParseJSONText, SyntaxErrorsGiveNullAndOneMessage) {
    const char* const texts[] = {
        "",          "  \n",   "[1,]",   "{\"a\":1,}", "[1 2]", "1 2",      "{\"a\"}",
        "{\"a\" 1}", "{1:2}",  "[",      "]",          "[[1]",  "{\"a\":1", ",",
        "[,]",       "[1,,2]", "\"open", "{true:1}",   "nul",   "['open",   "[\"a\\\"]]",
    };
    for (const char* text : texts) {
        const Parsed parsed = Parse(text);
        EXPECT_EQ(parsed.value.kind, JSONKind::Null) << text;
        EXPECT_EQ(parsed.errors, "error: syntax error\n") << text;
    }
}

TEST(ParseJSONText, NestingDepthIsBoundedByTheParserStack) {
    // The stack grows past its first 200 entries ...
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    Parsed parsed = Parse(deep);
    EXPECT_EQ(parsed.errors, "");
    EXPECT_EQ(Written(parsed.value), deep);

    // ... but not past 10,000.
    for (const std::string& text :
         {std::string(20000, '['), std::string(20000, '[') + std::string(20000, ']'),
          std::string(10000, '[') + "1" + std::string(10000, ']')}) {
        parsed = Parse(text);
        EXPECT_EQ(parsed.value.kind, JSONKind::Null);
        EXPECT_EQ(parsed.errors, "error: memory exhausted\n");
    }

    // A failed parse leaves nothing behind for the next one.
    parsed = Parse("[\"after\"]");
    EXPECT_EQ(parsed.errors, "");
    EXPECT_EQ(Written(parsed.value), "[\"after\"]");
}

TEST(ParseJSONText, NullTextIsRejectedQuietly) {
    std::lock_guard<VorelMutex> hold(JSONLock);
    EXPECT_EQ(ParseJSONText(nullptr).kind, JSONKind::Null);
}

// A quiet parse tells a text "null" from a failure, says nothing on stderr, and leaves the next
// parse reporting as before.
TEST(ParseJSONText, QuietParseGivesTheReasonAsItsProblem) {
    std::lock_guard<VorelMutex> hold(JSONLock);
    testing::internal::CaptureStderr();
    const Result<JSONValue> null = ParseJSONTextQuietly("null");
    const Result<JSONValue> bad = ParseJSONTextQuietly("[1,]");
    const Result<JSONValue> none = ParseJSONTextQuietly(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(null.Ok()) << null.Problem();
    EXPECT_EQ(null->kind, JSONKind::Null);
    EXPECT_FALSE(bad.Ok());
    EXPECT_EQ(bad.Problem(), "syntax error");
    EXPECT_FALSE(none.Ok());

    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseJSONText("[1,]").kind, JSONKind::Null);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: syntax error\n");
}

TEST(ParseJSONText, WrittenTextParsesBackToTheSameTree) {
    const Parsed first = Parse(kAnswer);
    ASSERT_EQ(first.errors, "");
    ASSERT_EQ(first.value.kind, JSONKind::Object);
    const JSONValue* properties = nullptr;
    ASSERT_TRUE(first.value.object.Find("Properties", &properties));
    ASSERT_EQ(properties->array.size(), 2u);
    const JSONValue* name = nullptr;
    ASSERT_TRUE(properties->array[0].object.Find("Name", &name));
    EXPECT_EQ(name->string, "Head Open");

    // Strings are written as stored, so this holds for trees whose strings need no escapes.
    const std::string text = Written(first.value);
    const Parsed second = Parse(text);
    EXPECT_EQ(second.errors, "");
    EXPECT_EQ(Written(second.value), text);
    const JSONValue* scale = nullptr;
    ASSERT_TRUE(second.value.object.Find("Properties", &properties));
    ASSERT_TRUE(properties->array[1].object.Find("Scale", &scale));
    EXPECT_EQ(scale->kind, JSONKind::Real);
    EXPECT_EQ(scale->real, 0.5);
    const JSONValue* counter = nullptr;
    ASSERT_TRUE(properties->array[1].object.Find("Value", &counter));
    EXPECT_EQ(counter->kind, JSONKind::Integer);
    EXPECT_EQ(counter->integer, 123456);
}

TEST(ParseJSONText, RunningOutOfMemoryThrowsAndFreesWhatWasBuilt) {
    // Allocation fails at each point of a parse in turn: every one ends the parse with
    // std::bad_alloc and nothing printed, frees what was built so far, and leaves the parser
    // as good as new.
    bool limited = false;
    SetAllocationLimit(0);
    try {
        void* volatile block = ::operator new(1);
        ::operator delete(block);
    } catch (const std::bad_alloc&) {
        limited = true;
    }
    SetAllocationLimit(-1);
    if (!limited) GTEST_SKIP() << "operator new is not this program's (a memory checker's?)";

    // Names and strings longer than a std::string holds in place, so that each needs memory.
    static const char kLongTexts[] =
        "{\"PropertyGetResponses\": [{\"ComponentIdentifier\": "
        "\"B80EB2EA-4F49-423A-875C-8ACB1ACB9734\", \"EscapedMemberName\\u0041\": "
        "\"a \\\"quoted\\\" value, long enough\", 'ApostropheMemberName': [1, 2.5, true, "
        "null, \"another string long enough\"]}], \"PropertyGetResponses\": \"dropped\"}";
    const std::string expected = Written(Parse(kLongTexts).value);
    ASSERT_EQ(expected.substr(0, 30), "{\"PropertyGetResponses\": [{\"Ap");
    // One parse for each allocation that can fail, the last one succeeding; returns how many
    // failed. Blocks still allocated afterwards are the parser's kept ones, the same after
    // every pass: any more would be leaked.
    auto failEachAllocation = [&expected] {
        long failures = 0;
        for (long limit = 0;; ++limit) {
            std::lock_guard<VorelMutex> hold(JSONLock);
            SetAllocationLimit(limit);
            try {
                JSONValue value = ParseJSONText(kLongTexts);
                SetAllocationLimit(-1);
                EXPECT_EQ(Written(value), expected);
                return failures;
            } catch (const std::bad_alloc&) {
                SetAllocationLimit(-1);
                ++failures;
            }
        }
    };
    testing::internal::CaptureStderr();
    EXPECT_GT(failEachAllocation(), 0);
    const long kept = LiveAllocations();
    EXPECT_GT(failEachAllocation(), 0);
    EXPECT_EQ(LiveAllocations(), kept);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Written(Parse(kLongTexts).value), expected);
}

// A parse that ran out of memory, in the scanner's buffer for its copy of the text or after
// it, leaves nothing behind for the next parse: texts smaller than the one that failed (and
// than the buffer the scanner kept before) parse to what they hold.
TEST(ParseJSONText, ParsesAfterTheScannerFailedToGrowItsBuffer) {
    if (!AllocationLimitWorks()) GTEST_SKIP() << "operator new is not this program's";
    auto strings = [](int count) {
        std::string text = "[";
        for (int i = 0; i < count; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
        return text + "]";
    };
    // Kept by the scanner (up to 64 KiB are), then more than it keeps, then smaller ones.
    const std::string kept = strings(4000);
    const std::string large = strings(20000);
    const std::string after[] = {strings(2000), kAnswer, "[1]"};
    std::vector<std::string> expected;
    for (const std::string& text : after) expected.push_back(Written(Parse(text).value));
    ASSERT_EQ(expected[0], after[0]);

    const struct {
        const char* failing;
        long allocations;  // that succeed before the first that fails
    } cases[] = {
        {"the scanner's buffer", 0},
        {"the tree, right after a buffer larger than the scanner keeps", 1},
        {"the tree, halfway through the text", 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        ASSERT_EQ(Written(Parse(kept).value), kept);
        bool failed = false;
        {
            std::lock_guard<VorelMutex> hold(JSONLock);
            testing::internal::CaptureStderr();
            SetAllocationLimit(c.allocations);
            try {
                ParseJSONText(large.c_str());
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            SetAllocationLimit(-1);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        }
        EXPECT_TRUE(failed);
        for (size_t i = 0; i < expected.size(); ++i) {
            const Parsed parsed = Parse(after[i]);
            EXPECT_EQ(parsed.errors, "");
            EXPECT_EQ(Written(parsed.value), expected[i]);
        }
    }
    EXPECT_EQ(Written(Parse(large).value), large);
}

TEST(ParseJSONText, LargeTextsBetweenSmallOnes) {
    // The scanner keeps its copy of a small text for the next parse and gives back the copy of
    // a large one; every parse sees its own text, and only its own.
    std::string large = "[";
    for (int i = 0; i < 100000; ++i) large += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    large += "]";
    const std::string texts[] = {"[\"short\"]", large, "{\"a\": 1}", "[2", large, "[3]"};
    for (const std::string& text : texts) {
        const Parsed parsed = Parse(text);
        if (text == "[2") {
            EXPECT_EQ(parsed.errors, "error: syntax error\n");
            continue;
        }
        EXPECT_EQ(parsed.errors, "");
        EXPECT_EQ(Written(parsed.value), text);
    }
}

TEST(ParseJSONText, RealsUseAPointWhateverTheLocale) {
    JSONValue parsed;
    {
        const CommaLocale comma;
        if (!comma.Name()) GTEST_SKIP() << "no locale with a decimal comma installed";
        parsed = Parse("[1.5]").value;
    }
    EXPECT_EQ(Written(parsed), "[1.50000000]");
}

TEST(ParseJSONText, ParsesFromSeveralThreadsUnderTheLock) {
    std::string expected;
    {
        std::lock_guard<VorelMutex> hold(JSONLock);
        expected = Written(ParseJSONText(kAnswer));
    }
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                std::lock_guard<VorelMutex> hold(JSONLock);
                const std::string text = Written(ParseJSONText(kAnswer));
                if (text != expected) {
                    results[t] = text;
                    return;
                }
            }
            results[t] = expected;
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

TEST(JSONTextBuffer, GrowsKeepsAndIsGivenBackOnlyWhenNotInUse) {
    JSONTextBuffer buffer;
    char* first = buffer.Room(100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(buffer.Capacity(), 100u + kJSONInPlaceTail);  // the text and the parser's tail
    EXPECT_EQ(buffer.Room(50), first);                      // a smaller text fits in what is there
    buffer.Room(1000);
    EXPECT_EQ(buffer.Capacity(), 1000u + kJSONInPlaceTail);

    {
        JSONTextBuffer::InUse reading(buffer);
        buffer.Trim(0);
        EXPECT_EQ(buffer.Capacity(), 1000u + kJSONInPlaceTail);
    }
    buffer.Trim(2000);  // not beyond what is kept
    EXPECT_EQ(buffer.Capacity(), 1000u + kJSONInPlaceTail);
    buffer.Trim(8);
    EXPECT_EQ(buffer.Capacity(), 0u);

    buffer.Room(10);
    const JSONTextBuffer copy(buffer);  // a copy has its own, when it needs one
    EXPECT_EQ(copy.Capacity(), 0u);
}
