/*
 * Checks the error records the plugin hands the host after Init. There must be seven, in a fixed
 * order, each with its name, GUID and texts byte for byte. Unused texts hold kMarker and the code
 * is 0xFF. Each record is tied to a roster detector by its GUID and name. Every Init builds a
 * fresh list, so edits the host makes to one list do not carry over to the next.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "tests/plugin_fixture.h"

namespace plugin_test {
namespace {

// The expected form of one record. The byte counts treat each line break as one byte: "Replace
// ribbon and close printer cover." is 39.
struct CatalogueRecord {
    size_t rosterRow;  // 1-based row of the detector that raises the error
    std::string name;
    std::string guid;
    std::string body;  // empty: the marker
    std::string remedy;
    size_t bodyBytes;  // 0: the marker
    size_t remedyBytes;
};

// The vector's order is the order the list must come in, which is not roster order: the rows run
// 11, 22, 10 and so on.
const std::vector<CatalogueRecord> kCatalogue = {
    {11, "Sensor media out", "D8004577-2FCF-4BDA-95D3-7388A87B3E95", "",
     "1. Replace roll if empty OR\n\n2. Feed media past indicator and verify media guides are "
     "positioned at the edge of the media.",
     0, 122},
    {22, "Sensor ribbon out", "EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6", "",
     "Replace ribbon and close printer cover.", 0, 39},
    {10, "Switch door open while printing", "EE95874F-B16C-4AF3-829B-0AB9B5C838C4",
     "The print head door is open.", "Please close the print head door to continue.", 28, 45},
    {12, "Sensor leading edge initialization failed", "23677645-C253-4505-BBF6-ECA16C1688B7", "",
     "1. Insert supply.\n2. Feed supply betweeen guides to middle of black roller.\n3. Verify "
     "guides are positioned to the edge of the supply.",
     0, 134},
    {13, "Sensor leading edge jam", "A4217B36-0308-40C9-996A-285EC0E4459B", "",
     "Possible actions:\n1. Manually move cutter to complete cut.\n2. Rotate tape guide to clear "
     "supply.\n3. Clear eject chute.",
     0, 118},
    {7, "Sensor cutter cannot find home", "9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "",
     "Remove side panel.\n\nManually move cutter and clear jam.", 0, 55},
    {2, "Cutter Maintenance reminder", "DEC2E92E-F5E7-4E61-A0BF-560E490AE22F", "",
     "1. Unlatch cutter and push down away from roller.\n2. Remove residue from blades with "
     "flat-edged tool, then clean with isopropyl alcohol.\n3. Close cutter and printer.\n4. From "
     "exit chute,  swab back of blades with isopropyl alcohol.\n\nSee User Manual for details.",
     0, 260},
};

using ErrorCatalogueTest = PluginFixture;

TEST_F(ErrorCatalogueTest, SevenRecordsInOrderByteForByte) {
    plugin->Init(manager, agent);
    const auto& records = lists->GetPrinterSpecificErrorInfoList();
    ASSERT_EQ(records.size(), kCatalogue.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const ErrorInit& record = records[i];
        const CatalogueRecord& expected = kCatalogue[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(record.name, expected.name);
        EXPECT_EQ(record.guid, expected.guid);
        // The title and the fourth to sixth texts hold the marker in every record; only the body
        // and remedy may carry text.
        EXPECT_EQ(record.title, kMarker);
        EXPECT_EQ(record.body, expected.body.empty() ? kMarker : expected.body);
        EXPECT_EQ(record.remedy, expected.remedy);
        EXPECT_EQ(record.fourthText, kMarker);
        EXPECT_EQ(record.fifthText, kMarker);
        EXPECT_EQ(record.sixthText, kMarker);
        EXPECT_EQ(record.code, 0xFF);
        // Line breaks are real ones: the lengths hold only if no "\n" stayed two characters.
        if (expected.bodyBytes != 0) {
            // The length check is skipped when bodyBytes is 0, because the body is then the marker
            // and its length is not part of the expected record.
            EXPECT_EQ(record.body.size(), expected.bodyBytes);
        }
        EXPECT_EQ(record.remedy.size(), expected.remedyBytes);
    }
    // Only the door record brings a body of its own.
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const ErrorInit& r) { return r.body != kMarker; }),
              1);
}

TEST_F(ErrorCatalogueTest, EveryRecordNamesADetectorOfTheRoster) {
    plugin->Init(manager, agent);
    const auto& names = lists->GetPrinterErrorPropertyNameList();
    ASSERT_EQ(names.size(), kRoster.size());
    const auto& records = lists->GetPrinterSpecificErrorInfoList();
    ASSERT_EQ(records.size(), kCatalogue.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const size_t row = kCatalogue[i].rosterRow;
        SCOPED_TRACE(row);
        // rosterRow counts from 1, so row 11 is checked against names[10].
        EXPECT_EQ(records[i].guid, names[row - 1]);
        auto state = State(records[i].guid, manager);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(records[i].name, state->GetName());
    }
}

TEST_F(ErrorCatalogueTest, EachSuiteHasItsOwnCopy) {
    plugin->Init(manager, agent);
    auto& first = lists->GetPrinterSpecificErrorInfoList();
    // The list comes back as a reference the host can write into, so this edit really changes the
    // plugin's first list.
    first[0].remedy = "changed by the host";

    // A new suite copies the catalogue afresh: what the host did to the old list is gone.
    plugin->Init(MakeManager({}), agent);
    // After the second Init, the first record must again equal kCatalogue[0], not the edited text.
    const auto& second = lists->GetPrinterSpecificErrorInfoList();
    ASSERT_EQ(second.size(), kCatalogue.size());
    EXPECT_EQ(second[0].remedy, kCatalogue[0].remedy);
}

}  // namespace
}  // namespace plugin_test
