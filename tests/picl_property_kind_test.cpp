/*
 * Tests the names, value rules and property factory of the four property kinds. Names must read
 * back exactly, and near misses are refused. NormalizeValue gives either a canonical text or a
 * problem text for each kind. KindOf and MakePropertyOfKind must agree with the typed property
 * classes.
 */
#include "picl/picl_property_kind.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "properties/bool_property.h"
#include "properties/string_property.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"

namespace {

// The four kinds that every round-trip loop goes through.
const PropertyKind kKinds[] = {PropertyKind::Bool, PropertyKind::String, PropertyKind::UInt32,
                               PropertyKind::UInt64};

}  // namespace

TEST(PropertyKind, NamesReadBackExactly) {
    for (PropertyKind kind : kKinds) {
        // Starts at String, so for the other three kinds only a write by the parse can make the
        // check pass.
        PropertyKind parsed = PropertyKind::String;
        EXPECT_TRUE(ParseKindName(KindName(kind), &parsed)) << KindName(kind);
        EXPECT_EQ(parsed, kind);
    }
    EXPECT_STREQ(KindName(PropertyKind::UInt32), "UInt32");
    // Starts at a kind that none of the refused texts names, so the check after the loop shows
    // that failed parses leave the output alone.
    PropertyKind untouched = PropertyKind::UInt64;
    // Names are matched case-exactly and whole: lower-case, longer, empty, unknown and space-led
    // names are all refused.
    for (const char* text : {"bool", "Boolean", "", "UInt16", " Bool"}) {
        EXPECT_FALSE(ParseKindName(text, &untouched)) << text;
    }
    EXPECT_EQ(untouched, PropertyKind::UInt64);
}

TEST(PropertyKind, NormalizesValuesByKind) {
    // Bool takes any letter case and gives "True" or "False". The unsigned kinds drop leading
    // zeros and refuse signs, spaces, trailing letters and anything over their maximum. String
    // passes any text through, the empty one too.
    const struct {
        PropertyKind kind;
        const char* text;
        const char* canonical;  // null when refused
        const char* problem;    // a part of the reason
    } cases[] = {
        {PropertyKind::Bool, "true", "True", ""},
        {PropertyKind::Bool, "FALSE", "False", ""},
        {PropertyKind::Bool, "Flase", nullptr, "\"Flase\" is neither True nor False"},
        {PropertyKind::Bool, "1", nullptr, "neither True nor False"},
        {PropertyKind::Bool, "", nullptr, "neither True nor False"},
        {PropertyKind::UInt32, "0", "0", ""},
        {PropertyKind::UInt32, "007", "7", ""},
        {PropertyKind::UInt32, "4294967295", "4294967295", ""},
        {PropertyKind::UInt32, "4294967296", nullptr, "is larger than 4294967295"},
        {PropertyKind::UInt32, "-1", nullptr, "\"-1\" is not an unsigned decimal number"},
        {PropertyKind::UInt32, "12abc", nullptr, "not an unsigned decimal number"},
        {PropertyKind::UInt32, " 1", nullptr, "not an unsigned decimal number"},
        {PropertyKind::UInt32, "", nullptr, "an empty text is not a number"},
        {PropertyKind::UInt64, "18446744073709551615", "18446744073709551615", ""},
        {PropertyKind::UInt64, "18446744073709551616", nullptr, "larger than"},
        {PropertyKind::String, "any | thing", "any | thing", ""},
        {PropertyKind::String, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(KindName(c.kind)) + " " + c.text);
        const Result<std::string> canonical = NormalizeValue(c.kind, c.text);
        EXPECT_EQ(canonical.Ok(), c.canonical != nullptr);
        if (c.canonical != nullptr) {
            EXPECT_EQ(canonical.Value(), c.canonical);
        } else {
            // The reason is matched as a substring, so each case names only the part it cares
            // about; some of those parts include the quoted input.
            EXPECT_NE(canonical.Problem().find(c.problem), std::string::npos)
                << canonical.Problem();
        }
    }
}

TEST(PropertyKind, TellsTypedPropertiesApartAndMakesThem) {
    // Each typed class reports its own kind, whatever value it holds.
    EXPECT_EQ(KindOf(BoolProperty(false, "g", "n", "G", "N")), PropertyKind::Bool);
    EXPECT_EQ(KindOf(UInt32Property(0u, "g", "n", "G", "N")), PropertyKind::UInt32);
    EXPECT_EQ(KindOf(UInt64Property(0u, "g", "n", "G", "N")), PropertyKind::UInt64);
    EXPECT_EQ(KindOf(StringProperty("", "g", "n", "G", "N")), PropertyKind::String);
    const struct {
        PropertyKind kind;
        const char* value;
    } made[] = {
        {PropertyKind::Bool, "True"},
        {PropertyKind::String, "a | b"},
        {PropertyKind::UInt32, "4294967295"},
        {PropertyKind::UInt64, "18446744073709551615"},
    };
    for (const auto& m : made) {
        // The arguments are the value, then four texts; the fourth one comes back as the group
        // GUID.
        const auto property = MakePropertyOfKind(m.kind, m.value, "g", "n", "G", "N");
        ASSERT_TRUE(property) << KindName(m.kind);
        EXPECT_EQ(KindOf(*property), m.kind);
        // ToString gives the canonical text back unchanged, the maximum values included.
        EXPECT_EQ(property->ToString(), m.value);
        EXPECT_EQ(property->GetGroupGuid(), "G");
    }
    // A value its kind refuses makes the factory throw instead of returning an empty pointer.
    EXPECT_THROW(MakePropertyOfKind(PropertyKind::UInt64, "x", "g", "n", "G", "N"),
                 std::invalid_argument);
}
