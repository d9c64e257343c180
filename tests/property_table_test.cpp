/*
 * Tests PropertyTable, which holds shared properties keyed by group GUID and property GUID
 * together. Add keeps the first property for a key and refuses later ones. Find matches both GUIDs
 * byte for byte and returns shared ownership, so what it returns outlives the table. GetGroups
 * names each group once and GetProperties lists the properties sorted, and concurrent Adds and
 * Finds from several threads lose nothing.
 */
#include "properties/property_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "properties/bool_property.h"

namespace {

const char kGroup[] = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const char kOtherGroup[] = "6883533A-B81A-40AD-8F1A-722A99A3AB41";
const char kGuid[] = "33A0B25B-1660-4F29-9AF3-40B70CE291B2";

std::shared_ptr<BoolProperty> MakeFlag(const std::string& guid, const std::string& group,
                                       bool value = false) {
    return std::make_shared<BoolProperty>(value, guid, "Flag", group, "Group");
}

}  // namespace

TEST(PropertyTable, KeepsTheFirstOfTwoPropertiesWithOneKey) {
    PropertyTable table;
    auto first = MakeFlag(kGuid, kGroup, true);
    auto second = MakeFlag(kGuid, kGroup, false);
    EXPECT_TRUE(table.Add(first));
    EXPECT_FALSE(table.Add(second));
    EXPECT_EQ(table.Find(kGuid, kGroup), first);
}

TEST(PropertyTable, FindsByBothGuidsExactly) {
    PropertyTable table;
    auto inGroup = MakeFlag(kGuid, kGroup);
    auto inOtherGroup = MakeFlag(kGuid, kOtherGroup);
    ASSERT_TRUE(table.Add(inGroup));
    ASSERT_TRUE(table.Add(inOtherGroup));

    struct Case {
        std::string guid;
        std::string group;
        std::shared_ptr<Property> expected;
    };
    std::string lowerGuid = kGuid;
    // Lower-cases every letter of the GUID to show that Find compares with letter case.
    for (auto& c : lowerGuid) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<Case> cases = {
        {kGuid, kGroup, inGroup},     {kGuid, kOtherGroup, inOtherGroup},
        {kGroup, kGuid, nullptr},      // swapped
        {lowerGuid, kGroup, nullptr},  // letter case matters
        {"", kGroup, nullptr},         // the group key exists but is never found
        {kGuid, "", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.Find(c.guid, c.group), c.expected) << c.guid << " in " << c.group;
    }
}

// A lookup matches the joined key "group:guid" byte for byte, as the key string it stands for
// would: prefixes on either side find nothing, and a colon may sit in either part.
TEST(PropertyTable, FindsByTheJoinedKeyWithoutPrefixMatches) {
    PropertyTable table;
    auto plain = MakeFlag("B", "A");
    auto colonInGuid = MakeFlag("B:C", "A");
    auto high = MakeFlag("\xE9", "A");  // a byte above 0x7F orders after ASCII
    ASSERT_TRUE(table.Add(plain));
    ASSERT_TRUE(table.Add(colonInGuid));
    ASSERT_TRUE(table.Add(high));
    struct Case {
        std::string guid;
        std::string group;
        std::shared_ptr<Property> expected;
    };
    const std::vector<Case> cases = {
        {"B", "A", plain},    {"B:C", "A", colonInGuid}, {"C", "A:B", colonInGuid},
        {"\xE9", "A", high},  {"B:", "A", nullptr},      {"B:C:", "A", nullptr},
        {"", "A:B", nullptr}, {"BB", "A", nullptr},      {"B", "", nullptr},
        {"A:B", "", nullptr}, {"B", "AA", nullptr},      {"\xE9\xE9", "A", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.Find(c.guid, c.group), c.expected) << c.guid << " in " << c.group;
    }
}

TEST(PropertyTable, RecordsEachGroupOnceAndListsProperties) {
    PropertyTable table;
    table.Add(MakeFlag("B", kGroup));
    table.Add(MakeFlag("A", kGroup));
    table.Add(MakeFlag("A", kOtherGroup));
    table.Add(MakeFlag("A", kOtherGroup));  // refused
    // GetGroups returns a std::set, so a group appears once however many properties share it.
    EXPECT_EQ(table.GetGroups(), (std::set<std::string>{kGroup, kOtherGroup}));
    const auto all = table.GetProperties();
    ASSERT_EQ(all.size(), 3u);
    // Joining GUID and group GUID checks both in one comparison. The two kGroup entries come back
    // A before B even though B was added first.
    EXPECT_EQ(all[0]->GetGuid() + all[0]->GetGroupGuid(), std::string("A") + kGroup);
    EXPECT_EQ(all[1]->GetGuid() + all[1]->GetGroupGuid(), std::string("B") + kGroup);
}

TEST(PropertyTable, FoundPropertyOutlivesTheTable) {
    std::shared_ptr<Property> found;
    {
        PropertyTable table;
        table.Add(MakeFlag(kGuid, kGroup, true));
        // Find hands back shared ownership, so the property survives the end of the table's scope.
        found = table.Find(kGuid, kGroup);
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ToString(), "True");
}

TEST(PropertyTable, ConcurrentAddsAndFindsKeepEveryProperty) {
    PropertyTable table;
    constexpr int kPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string guid = std::to_string(t) + "-" + std::to_string(i);
                // Each thread adds its own keys "t-i", so every Add must succeed and its Find must
                // see the result at once. Four threads of 500 give 2000 properties in one group.
                EXPECT_TRUE(table.Add(MakeFlag(guid, kGroup)));
                EXPECT_TRUE(table.Find(guid, kGroup));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(table.GetProperties().size(), 4u * kPerThread);
    EXPECT_EQ(table.GetGroups().size(), 1u);
}
