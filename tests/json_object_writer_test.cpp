#include "json/json_object_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <string>

#include "json/json_parser.h"
#include "json/json_string_literal.h"
#include "json/json_value.h"
#include "tests/comma_locale.h"

namespace {

JSONValue Parse(const std::string& text) {
    std::lock_guard<VorelMutex> hold(JSONLock);
    Result<JSONValue> parsed = ParseJSONTextQuietly(text.c_str());
    return parsed ? std::move(parsed).Value() : JSONValue();
}

// One value written alone.
template <typename Write>
std::string Written(Write write) {
    JsonObjectWriter out;
    write(out);
    return out.Text();
}

}  // namespace

TEST(JsonObjectWriter, SeparatesMembersAndElementsWithACommaAndABlank) {
    JsonObjectWriter out;
    out.BeginObject();
    out.Key("key").Integer(1);
    out.Key("key2").Strings({"a", "b"});
    out.Key("empty").BeginObject().EndObject();
    out.Key("none").BeginArray().EndArray();
    out.Key("nested").BeginArray();
    out.BeginObject().Key("x").Null().EndObject();
    out.BeginArray().Bool(true).Bool(false).EndArray();
    out.String("last");
    out.EndArray();
    out.Key("lines").BeginArray().Encoded("{\"id\": 1}").Encoded("[2.500]").EndArray();
    out.Key("line").Encoded("{}");
    out.EndObject();
    EXPECT_EQ(out.Text(),
              "{\"key\": 1, \"key2\": [\"a\", \"b\"], \"empty\": {}, \"none\": [], "
              "\"nested\": [{\"x\": null}, [true, false], \"last\"], "
              "\"lines\": [{\"id\": 1}, [2.500]], \"line\": {}}");
    EXPECT_EQ(Written([](JsonObjectWriter& w) { w.BeginObject().EndObject(); }), "{}");
    EXPECT_EQ(Written([](JsonObjectWriter& w) { w.Strings({}); }), "[]");
}

TEST(JsonObjectWriter, EscapesNamesAndStrings) {
    JsonObjectWriter out;
    out.BeginObject();
    out.Key("na\"me\n").String("a\\b\x01\xff");
    out.Key("\xc3\xa9").Strings({"\x7f", "\xe2\x82"});
    out.EndObject();
    EXPECT_EQ(out.Text(),
              "{\"na\\\"me\\n\": \"a\\\\b\\u0001\\ufffd\", "
              "\"\xc3\xa9\": [\"\\u007f\", \"\\ufffd\\ufffd\"]}");
    EXPECT_TRUE(IsWellFormedUtf8(out.Text()));
}

TEST(JsonObjectWriter, Scalars) {
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        std::string written;
        std::string text;
    } cases[] = {
        {Written([](JsonObjectWriter& w) { w.Integer(-9223372036854775807 - 1); }),
         "-9223372036854775808"},
        {Written([](JsonObjectWriter& w) { w.Unsigned(18446744073709551615u); }),
         "18446744073709551615"},
        {Written([](JsonObjectWriter& w) { w.Bool(true); }), "true"},
        {Written([](JsonObjectWriter& w) { w.Null(); }), "null"},
        {Written([](JsonObjectWriter& w) { w.String(""); }), "\"\""},
        // Fixed decimals, rounded to nearest.
        {Written([](JsonObjectWriter& w) { w.Real(1.5, 3); }), "1.500"},
        {Written([](JsonObjectWriter& w) { w.Real(12.34, 1); }), "12.3"},
        {Written([](JsonObjectWriter& w) { w.Real(-0.0625, 2); }), "-0.06"},
        {Written([](JsonObjectWriter& w) { w.Real(2.5, 0); }), "2"},
        {Written([](JsonObjectWriter& w) { w.Real(1e20, 1); }), "100000000000000000000.0"},
        {Written([](JsonObjectWriter& w) { w.Real(0.1, 99); }), "0.10000000000000001"},
        // Shortest form that reads back the same, and still a real.
        {Written([](JsonObjectWriter& w) { w.Real(0.1); }), "0.1"},
        {Written([](JsonObjectWriter& w) { w.Real(2.0); }), "2.0"},
        {Written([](JsonObjectWriter& w) { w.Real(-3.0); }), "-3.0"},
        {Written([](JsonObjectWriter& w) { w.Real(1e20); }), "1e+20"},
        {Written([](JsonObjectWriter& w) { w.Real(1.25e-7); }), "1.25e-07"},
        // JSON has no infinity or NaN.
        {Written([infinity](JsonObjectWriter& w) { w.Real(infinity, 3); }), "null"},
        {Written([infinity](JsonObjectWriter& w) { w.Real(-infinity); }), "null"},
        {Written([](JsonObjectWriter& w) { w.Real(std::nan("")); }), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.text);
}

TEST(JsonObjectWriter, OptionalValuesAreNullWhenAbsent) {
    JsonObjectWriter out;
    out.BeginArray();
    out.OptionalString(std::string("a")).OptionalString(std::nullopt);
    out.OptionalInteger(7).OptionalInteger(std::nullopt);
    out.OptionalReal(0.25, 2).OptionalReal(std::nullopt, 2);
    out.EndArray();
    EXPECT_EQ(out.Text(), "[\"a\", null, 7, null, 0.25, null]");
}

TEST(JsonObjectWriter, RealsUseAPointWhateverTheLocale) {
    const CommaLocale comma;
    if (!comma.Name()) GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(
        Written([](JsonObjectWriter& w) { w.BeginArray().Real(1.5, 3).Real(0.25).EndArray(); }),
        "[1.500, 0.25]")
        << comma.Name();
}

// A parsed tree comes out as valid JSON whatever its strings hold, and reads back the same.
TEST(JsonObjectWriter, EncodesAParsedTreeAnew) {
    const struct {
        std::string parsed;
        std::string written;
    } cases[] = {
        {"[\"7\", \"7\"]", "[\"7\", \"7\"]"},
        {"[]", "[]"},
        // Members come in the tree's order (by name); departures of the parser come out as JSON.
        {"{\"b\": [1, 2.5, true, null], \"a\": {}}", "{\"a\": {}, \"b\": [1, 2.5, true, null]}"},
        {"['raw \"quote']", "[\"raw \\\"quote\"]"},
        {"[,\"x\"]", "[\"x\"]"},
        // Escapes are decoded by the parser and written again; what is not UTF-8 becomes U+FFFD.
        {"[\"a\\\"b\\\\c\\n\\u0001\\u00e9\"]", "[\"a\\\"b\\\\c\\n\\u0001\xc3\xa9\"]"},
        {"[\"\xff\"]", "[\"\\ufffd\"]"},
        {"{\"k\\\"ey\": -4}", "{\"k\\\"ey\": -4}"},
        {"[2.0, 1e300]", "[2.0, 1e+300]"},
        {"\"alone\"", "\"alone\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parsed);
        const std::string written =
            Written([&c](JsonObjectWriter& w) { w.Value(Parse(c.parsed)); });
        EXPECT_EQ(written, c.written);
        // What was valid UTF-8 reads back as it was.
        if (IsWellFormedUtf8(c.parsed)) {
            EXPECT_EQ(Written([&written](JsonObjectWriter& w) { w.Value(Parse(written)); }),
                      written);
        }
    }

    // As a member's value and as an element, among others.
    JsonObjectWriter out;
    out.BeginObject();
    out.Key("before").Integer(1);
    out.Key("tree").Value(Parse("[[], {\"x\": [\"y\"]}]"));
    out.Key("after").BeginArray().Value(Parse("{}")).Value(Parse("3")).EndArray();
    out.EndObject();
    EXPECT_EQ(out.Text(), "{\"before\": 1, \"tree\": [[], {\"x\": [\"y\"]}], \"after\": [{}, 3]}");
}

TEST(JsonObjectWriter, EncodesTreesDeeperThanTheStackWouldTake) {
    constexpr int kDepth = 9000;  // near the parser's limit
    const std::string text = std::string(kDepth, '[') + std::string(kDepth, ']');
    const JSONValue tree = Parse(text);
    ASSERT_EQ(tree.kind, JSONKind::Array);
    EXPECT_EQ(Written([&tree](JsonObjectWriter& w) { w.Value(tree); }), text);
}
