/*
 * Checks how WriteJSON renders each kind of value: integers in full, reals in fixed notation with
 * eight decimals, non-finite reals as null, strings copied between quotes with no escaping, and
 * containers with object members in name order, commas without blanks and one blank after each
 * colon. The last test shows that writing a real leaves the stream's fixed flag and precision of
 * eight in place, so anything written to that stream afterwards inherits them.
 */
#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "json/json_value.h"

namespace {

// A fresh stream on each call, so no case inherits the formatting a real left on an earlier
// stream.
std::string Written(const JSONValue& value) {
    std::ostringstream out;
    WriteJSON(out, value);
    return out.str();
}

}  // namespace

// Fixed notation with eight decimals rounds 1e-9 to 0.00000000 and prints 5.0 as 5.00000000;
// infinity and NaN both come out as null.
TEST(WriteJSON, Scalars) {
    const struct {
        JSONValue value;
        std::string text;
    } cases[] = {
        {JSONValue(int64_t{5}), "5"},
        {JSONValue(int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
        {JSONValue(5.0), "5.00000000"},
        {JSONValue(1.5), "1.50000000"},
        {JSONValue(-0.25), "-0.25000000"},
        {JSONValue(1e-9), "0.00000000"},
        {JSONValue(123456789.125), "123456789.12500000"},
        {JSONValue(std::numeric_limits<double>::infinity()), "null"},
        {JSONValue(std::nan("")), "null"},
        {JSONValue(true), "true"},
        {JSONValue(false), "false"},
        {JSONValue(), "null"},
        {JSONValue("as \"stored\"\\\n"), "\"as \"stored\"\\\n\""},  // never escaped
        {JSONValue(""), "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Written(c.value), c.text);
}

TEST(WriteJSON, ContainersInNameOrderWithOneBlankAfterEachColon) {
    JSONObject root;
    JSONArray flags;
    flags.Append(JSONValue(true));
    flags.Append(JSONValue());
    root["b"] = JSONValue(std::move(flags));
    root["a"] = JSONValue(int64_t{1});
    std::ostringstream out;
    WriteJSON(out, root);
    // The members were inserted b before a but come out a before b, since the object is walked in
    // name order.
    EXPECT_EQ(out.str(), "{\"a\": 1,\"b\": [true,null]}");

    JSONObject inner;
    inner["z"] = JSONValue(JSONObject{});
    inner["y"] = JSONValue(JSONArray{});
    JSONArray outer;
    outer.Append(JSONValue(inner));
    outer.Append(JSONValue(inner));
    EXPECT_EQ(Written(JSONValue(std::move(outer))),
              "[{\"y\": [],\"z\": {}},{\"y\": [],\"z\": {}}]");
    EXPECT_EQ(Written(JSONValue(JSONObject{})), "{}");
}

TEST(WriteJSON, RealLeavesTheStreamFixedWithPrecisionEight) {
    std::ostringstream out;
    JSONArray values;
    values.Append(JSONValue(int64_t{3}));
    values.Append(JSONValue(0.5));
    values.Append(JSONValue(int64_t{4}));
    WriteJSON(out, JSONValue(std::move(values)));
    EXPECT_EQ(out.str(), "[3,0.50000000,4]");
    EXPECT_TRUE(out.flags() & std::ios::fixed);
    EXPECT_EQ(out.precision(), 8);
    out << 2.0;
    EXPECT_EQ(out.str(), "[3,0.50000000,4]2.00000000");
}
