/*
 * Tests how FindCandidate resolves a text spec to an index into a list of component and property
 * pairs, returning a Result that holds either the index or a problem message. The fixture builds
 * five candidates in a fixed order, so every expected index is a position in that list. Accepted
 * specs are a bare name, a name prefixed by a group name or group GUID and "/", a bare GUID, or a
 * GUID prefixed by a group GUID and ":". Failures are expected to say "ambiguous" or "no
 * property", and near misses get a "did you mean" hint.
 */
#include "scenario/property_lookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "properties/bool_property.h"

namespace {

// kError and kGeneral are passed to Add as group GUIDs, while kPrinter and kController are passed
// as component GUIDs.
const char kError[] = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const char kGeneral[] = "99A61D40-20CE-41EA-A579-EB92C6ED94C6";
const char kPrinter[] = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const char kController[] = "15C182D3-7F25-40AE-AF4E-36DAAD1DA4A4";

class FindCandidateTest : public ::testing::Test {
  protected:
    // Indices 0 to 4 follow call order. 2 and 3 share the name "Twin", and 0 and 4 share a GUID
    // under different groups, so kGeneral:33A0… resolves to 4 only.
    void SetUp() override {
        Add(kPrinter, "33A0B25B-1660-4F29-9AF3-40B70CE291B2", "Printhead Open Error", kError,
            "Error");
        Add(kPrinter, "8AF3864D-CD14-42EA-8782-F796BAE36AB1", "Usage", kGeneral, "General");
        // The same name in two groups, and the same GUID in two components.
        Add(kPrinter, "11111111-1111-1111-1111-111111111111", "Twin", kError, "Error");
        Add(kPrinter, "22222222-2222-2222-2222-222222222222", "Twin", kGeneral, "General");
        Add(kController, "33A0B25B-1660-4F29-9AF3-40B70CE291B2", "Other", kGeneral, "General");
    }
    // Each property is a BoolProperty holding false, and the candidate's index is its Add
    // position.
    void Add(const char* component, const char* guid, const char* name, const char* group,
             const char* groupName) {
        candidates.push_back(PropertyCandidate{
            component, std::make_shared<BoolProperty>(false, guid, name, group, groupName)});
    }
    std::vector<PropertyCandidate> candidates;
};

TEST_F(FindCandidateTest, FindsByNameGroupAndNameGuidOrKey) {
    const struct {
        std::string spec;
        size_t index;
    } cases[] = {
        {"Printhead Open Error", 0},
        {"Error/Printhead Open Error", 0},
        {std::string(kError) + "/Printhead Open Error", 0},
        {"8AF3864D-CD14-42EA-8782-F796BAE36AB1", 1},
        {std::string(kGeneral) + ":8AF3864D-CD14-42EA-8782-F796BAE36AB1", 1},
        {"Error/Twin", 2},
        {"General/Twin", 3},
        {std::string(kGeneral) + ":33A0B25B-1660-4F29-9AF3-40B70CE291B2", 4},
    };
    for (const auto& c : cases) {
        const Result<size_t> index = FindCandidate(candidates, c.spec);
        // ASSERT ends the loop at the first spec that fails, printing the spec and the problem.
        ASSERT_TRUE(index) << c.spec << index.Problem();
        EXPECT_EQ(index.Value(), c.index) << c.spec;
    }
}

TEST_F(FindCandidateTest, NamesTheAlternativesOfAnAmbiguousName) {
    const Result<size_t> twin = FindCandidate(candidates, "Twin");
    EXPECT_FALSE(twin);
    const std::string& problem = twin.Problem();
    EXPECT_NE(problem.find("ambiguous"), std::string::npos);
    EXPECT_NE(problem.find("\"Error/Twin\""), std::string::npos) << problem;
    EXPECT_NE(problem.find("\"General/Twin\""), std::string::npos) << problem;

    const Result<size_t> guid = FindCandidate(candidates, "33A0B25B-1660-4F29-9AF3-40B70CE291B2");
    EXPECT_FALSE(guid);
    EXPECT_NE(guid.Problem().find("ambiguous"), std::string::npos);
}

TEST_F(FindCandidateTest, SaysWhenNothingMatches) {
    // These fail for different reasons: a name in the wrong case, a name under the wrong group, an
    // unknown group, and an unknown GUID.
    for (const char* spec : {"Printhead open error", "Error/Usage", "Nothing/Twin",
                             "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA"}) {
        const Result<size_t> index = FindCandidate(candidates, spec);
        EXPECT_FALSE(index) << spec;
        EXPECT_NE(index.Problem().find("no property"), std::string::npos) << index.Problem();
    }
}

TEST_F(FindCandidateTest, SuggestsTheNearestNames) {
    // One letter is missing from an existing name, so the nearest-name hint should name it.
    const Result<size_t> index = FindCandidate(candidates, "Printhead Opn Error");
    EXPECT_FALSE(index);
    EXPECT_NE(index.Problem().find("(did you mean \"Printhead Open Error\"?)"), std::string::npos)
        << index.Problem();
}

}  // namespace
