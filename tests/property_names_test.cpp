/*
 * Checks the helpers that suggest names and recognise GUID text. NearestNames returns the known
 * names close to a typed one, allowing for letter case, a missing or swapped letter, or part of a
 * name. SuggestionText turns such a list into a "did you mean" suffix, and IsGuidText accepts only
 * full-length upper-case GUID text with hyphens in their places.
 */
#include "session/property_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PropertyNamesTest, NearestNames) {
    const std::vector<std::string> names = {"Cutter Error", "Sensor media out", "Sensor ribbon out",
                                            "Print Job Error", "--json"};
    // Each case pairs a typed text with the exact list expected back. An empty list means no name
    // is close enough, and that includes the empty text.
    const struct {
        const char* typed;
        std::vector<std::string> nearest;
    } cases[] = {
        {"Cuter Error", {"Cutter Error"}},           // a letter missing
        {"cutter error", {"Cutter Error"}},          // letter case
        {"Sensor meida out", {"Sensor media out"}},  // two letters swapped
        {"ribbon", {"Sensor ribbon out"}},           // a part of a name
        {"--jsno", {"--json"}},
        {"Printer on fire", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NearestNames(c.typed, names), c.nearest) << c.typed;
    }
    EXPECT_EQ(SuggestionText({}), "");
    EXPECT_EQ(SuggestionText({"A", "B", "C"}), " (did you mean \"A\", \"B\" or \"C\"?)");
}

TEST(PropertyNamesTest, RecognizesGuidText) {
    EXPECT_TRUE(IsGuidText("B80EB2EA-4F49-423A-875C-8ACB1ACB9734"));
    EXPECT_FALSE(IsGuidText("b80eb2ea-4f49-423a-875c-8acb1acb9734"));
    EXPECT_FALSE(IsGuidText("B80EB2EA-4F49-423A-875C-8ACB1ACB973"));
    EXPECT_FALSE(IsGuidText("B80EB2EA+4F49-423A-875C-8ACB1ACB9734"));
}

}  // namespace
