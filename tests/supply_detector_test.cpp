/*
 * Tests four supply error detectors against printer properties built through the fixture. Each
 * test adds the printer inputs, creates a detector and runs its Update once through Evaluated,
 * then changes inputs with FromString or SetValue and checks the published error state text after
 * every change. That text is "Inactive", "Active", "Reactivate", or, for the mismatch detector,
 * "Active|n|n" with the label ribbon value twice. The last test hands each detector a
 * RecordingTable instead, and checks which fallback properties it adds and in what order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "detector_fixture.h"
#include "detectors/media_ribbon_colors_same_error_detector.h"
#include "detectors/memory_media_remaining_zero_error_detector.h"
#include "detectors/memory_media_ribbon_mismatch_error_detector.h"
#include "detectors/memory_ribbon_remaining_zero_error_detector.h"
#include "properties/bool_property.h"
#include "properties/uint32_property.h"
#include "recording_table.h"

namespace {

// Property keys the detectors create themselves are this printer id, a "-", then the property guid
// (see find and fallback below).
const std::string kPrinter = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const std::string kErrorGroup = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const std::string kSubstrateGroup = "41B87577-BD88-48CE-BF21-BF5A6BFC9FE3";
const std::string kRibbonGroup = "CC359C57-F0F2-44E3-9940-3F1BFF1685BC";
const std::string kErrorStates = "8731C104-D28B-4819-8D2E-548758FE7B75";

// Guids of the printer inputs the detectors read; each is added under the group it is paired with
// below.
const std::string kHeadOpenGuid = "33A0B25B-1660-4F29-9AF3-40B70CE291B2";
const std::string kSubstrateRemainingGuid = "47A1EBED-A810-428D-826C-0462C3E16C79";
const std::string kRibbonRemainingGuid = "4769F73D-2362-4351-A163-BFA12DB61FAA";
const std::string kLabelRibbonGuid = "BD6B3CFC-32D3-4420-8F06-BBE114DB13A5";
const std::string kMediaMismatchGuid = "FE3AF96A-ADC3-4832-AA5C-C4510AFCBD87";
const std::string kBlockerGuid = "64D690D0-57CD-4F4A-90FC-E3F32C0AEF41";
const std::string kRibbonColorGuid = "44AB42C3-3804-4D41-805A-F7D59E3C9982";
const std::string kLabelColorGuid = "64D5F9B9-B239-458D-B8B7-20E2979E3E18";

// Error state guid and name pairs; each test checks the published state carries the given name.
const std::string kMediaZeroGuid = "0B32DFC5-EA6F-49F2-AEFA-D0498AB37BEB";
const std::string kMediaZeroName = "Memory media remaining at zero";
const std::string kRibbonZeroGuid = "EEA84D76-8199-41C0-930F-231753C87BB2";
const std::string kRibbonZeroName = "Memory ribbon remaining at zero";
const std::string kMismatchGuid = "418ECBFB-4DA0-490D-9520-D89F84108B47";
const std::string kMismatchName = "Memory media and ribbon mismatch";
const std::string kColorsGuid = "50555B97-E4F9-481E-BB22-2C92DE71EF3D";
const std::string kColorsName = "Media and ribbon color are the same";

class SupplyDetectorTest : public DetectorFixture {
  protected:
    // The returned pointer is how a test later changes the input, which makes the property notify
    // the detector.
    std::shared_ptr<BoolProperty> PrinterBool(bool value, const std::string& guid,
                                              const std::string& group) {
        return AddComponentProperty<BoolProperty>(value, guid, group);
    }
    std::shared_ptr<UInt32Property> PrinterUInt(uint32_t value, const std::string& guid,
                                                const std::string& group) {
        return AddComponentProperty<UInt32Property>(value, guid, group);
    }
    // A null detector fails the test but is still returned; the caller holds the pointer so the
    // detector stays alive while its inputs change.
    static std::shared_ptr<ErrorDetector> Evaluated(std::shared_ptr<ErrorDetector> detector) {
        EXPECT_TRUE(detector);
        if (detector) detector->Update();  // as the suite does once
        return detector;
    }
};

// The media and the ribbon detectors are siblings with the same condition.
TEST_F(SupplyDetectorTest, RemainingAtZeroNeedsExactlyZeroAndAClosedHead) {
    using Factory = std::shared_ptr<ErrorDetector> (*)(
        std::shared_ptr<PICLServerAgent>, std::shared_ptr<PropertyTable>, std::string, std::string);
    // One detector factory with the error it publishes and the remaining count it watches; the
    // head-open input is the same for both.
    struct Supply {
        Factory create;
        std::string errorGuid;
        std::string errorName;
        std::string remainingGuid;
        std::string group;
    };
    const std::vector<Supply> supplies = {
        {&MemoryMediaRemainingZeroErrorDetector::Create, kMediaZeroGuid, kMediaZeroName,
         kSubstrateRemainingGuid, kSubstrateGroup},
        {&MemoryRibbonRemainingZeroErrorDetector::Create, kRibbonZeroGuid, kRibbonZeroName,
         kRibbonRemainingGuid, kRibbonGroup},
    };
    // Each step is a printer update as the agent applies it; both inputs notify.
    struct Step {
        const char* remaining;  // null: unchanged
        const char* headOpen;   // null: unchanged
        const char* state;
    };
    // Traced from a remaining count of 5 with the head closed: 1 stays inactive, 0 raises, opening
    // the head clears it, closing raises it again, 4294967295 (the UInt32 maximum) clears it, 0
    // with the head open stays inactive, and closing the head raises it.
    const std::vector<Step> steps = {
        {"1", nullptr, "Inactive"},          {"0", nullptr, "Active"},
        {nullptr, "True", "Inactive"},       {nullptr, "False", "Active"},
        {"4294967295", nullptr, "Inactive"}, {"0", "True", "Inactive"},
        {nullptr, "False", "Active"},
    };
    for (const Supply& supply : supplies) {
        SCOPED_TRACE(supply.errorName);
        // Fresh properties per supply, so the second detector never sees values left by the first
        // run.
        auto remaining = PrinterUInt(5, supply.remainingGuid, supply.group);
        auto headOpen = PrinterBool(false, kHeadOpenGuid, kErrorGroup);
        auto detector = Evaluated(supply.create(agent, table, supply.errorGuid, supply.errorName));
        EXPECT_EQ(State(supply.errorGuid)->GetName(), supply.errorName);
        EXPECT_EQ(StateValue(supply.errorGuid), "Inactive");
        for (size_t i = 0; i < steps.size(); ++i) {
            // FromString parses text as a printer update would, and the state is checked after
            // both fields of a step are applied.
            if (steps[i].remaining) remaining->FromString(steps[i].remaining);
            if (steps[i].headOpen) headOpen->FromString(steps[i].headOpen);
            EXPECT_EQ(StateValue(supply.errorGuid), steps[i].state) << "step " << i;
        }
        // The next supply gets a printer of its own.
        recorder = std::make_shared<RecordingAgent>();
        // The second supply's properties and detector are then bound to a new agent, not the one
        // that still holds the first supply's.
        agent = recorder;
    }
}

TEST_F(SupplyDetectorTest, MismatchNeedsAClosedHeadAndNoBlocker) {
    auto blocker = PrinterBool(false, kBlockerGuid, kErrorGroup);
    auto labelRibbon = PrinterUInt(7, kLabelRibbonGuid, kSubstrateGroup);
    auto mismatch = PrinterBool(false, kMediaMismatchGuid, kSubstrateGroup);
    auto headOpen = PrinterBool(false, kHeadOpenGuid, kErrorGroup);
    auto detector = Evaluated(
        MemoryMediaRibbonMismatchErrorDetector::Create(agent, table, kMismatchGuid, kMismatchName));
    EXPECT_EQ(State(kMismatchGuid)->GetName(), kMismatchName);

    struct Row {
        bool headOpen, blocker, mismatch;
        const char* state;
    };
    // All eight combinations of the three inputs; only a closed head, no blocker and a set
    // mismatch flag raise it, and the label ribbon value 7 from above appears twice as parameters.
    const std::vector<Row> rows = {
        {false, false, false, "Inactive"}, {false, false, true, "Active|7|7"},
        {false, true, false, "Inactive"},  {false, true, true, "Inactive"},
        {true, false, false, "Inactive"},  {true, false, true, "Inactive"},
        {true, true, false, "Inactive"},   {true, true, true, "Inactive"},
    };
    // Every input notifies: each row is reached by printer updates alone.
    for (const Row& row : rows) {
        // Each SetValue notifies on its own, so the detector passes through in-between states;
        // only the state after all three is checked.
        headOpen->SetValue(row.headOpen);
        blocker->SetValue(row.blocker);
        mismatch->SetValue(row.mismatch);
        EXPECT_EQ(StateValue(kMismatchGuid), row.state)
            << row.headOpen << row.blocker << row.mismatch;
    }
}

// The label ribbon value starts at 0 and the mismatch flag is already true, so the first Update
// alone raises the error.
TEST_F(SupplyDetectorTest, MismatchCarriesTheLabelRibbonTwiceAsUnsignedText) {
    auto labelRibbon = PrinterUInt(0, kLabelRibbonGuid, kSubstrateGroup);
    auto mismatch = PrinterBool(true, kMediaMismatchGuid, kSubstrateGroup);
    auto detector = Evaluated(
        MemoryMediaRibbonMismatchErrorDetector::Create(agent, table, kMismatchGuid, kMismatchName));
    EXPECT_EQ(StateValue(kMismatchGuid), "Active|0|0");

    // A change of the label ribbon alone rewrites the parameters.
    labelRibbon->FromString("4294967295");
    // 4294967295 and 2147483648 both exceed the signed 32-bit range; they must come out as
    // unsigned text, not negative numbers.
    EXPECT_EQ(StateValue(kMismatchGuid), "Active|4294967295|4294967295");
    labelRibbon->FromString("2147483648");
    EXPECT_EQ(StateValue(kMismatchGuid), "Active|2147483648|2147483648");

    // The host's "Reactivate" stays while the condition holds, also over a parameter change.
    HostWrites(kMismatchGuid, "Reactivate");
    EXPECT_EQ(StateValue(kMismatchGuid), "Reactivate");
    labelRibbon->FromString("12");
    EXPECT_EQ(StateValue(kMismatchGuid), "Reactivate");
    mismatch->FromString("False");
    EXPECT_EQ(StateValue(kMismatchGuid), "Inactive");
}

TEST_F(SupplyDetectorTest, ColorsStartApartAndRaiseOnAnyEqualPair) {
    // The printer reports neither colour nor the head: the defaults 16777215 and 0 differ.
    auto detector = Evaluated(MediaRibbonColorsSameErrorDetector::Create(agent, table));
    ASSERT_TRUE(State(kColorsGuid));
    EXPECT_EQ(State(kColorsGuid)->GetName(), kColorsName);
    EXPECT_EQ(StateValue(kColorsGuid), "Inactive");

    // Inputs the colours detector made itself are looked up by printer id, a "-", and the guid in
    // their group.
    auto find = [this](const std::string& guid, const std::string& group) {
        return table->Find(kPrinter + "-" + guid, group);
    };
    // A property of another type would cast to null; the assertion below stops the test before
    // such a pointer is used.
    auto ribbon = std::dynamic_pointer_cast<UInt32Property>(find(kRibbonColorGuid, kRibbonGroup));
    auto label = std::dynamic_pointer_cast<UInt32Property>(find(kLabelColorGuid, kSubstrateGroup));
    auto headOpen = std::dynamic_pointer_cast<BoolProperty>(find(kHeadOpenGuid, kErrorGroup));
    ASSERT_TRUE(ribbon && label && headOpen);
    EXPECT_EQ(ribbon->GetValue(), 0u);
    EXPECT_EQ(label->GetValue(), 16777215u);
    EXPECT_FALSE(headOpen->GetValue());

    // Every input notifies.
    struct Step {
        std::shared_ptr<Property> property;
        const char* text;
        const char* state;
    };
    // Traced from ribbon 0, label 16777215, head closed: ribbon 16777215 equals the label so it
    // raises; changing either colour away clears it, and matching again at 0 or 4294967295 raises
    // it again.
    const std::vector<Step> steps = {
        {ribbon, "16777215", "Active"},  // both white
        {headOpen, "True", "Inactive"},  // an open head silences it
        {headOpen, "False", "Active"},   //
        {label, "0", "Inactive"},        //
        {ribbon, "0", "Active"},         // 0 is no special value
        {label, "4294967295", "Inactive"}, {ribbon, "4294967295", "Active"},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].property->FromString(steps[i].text);
        EXPECT_EQ(StateValue(kColorsGuid), steps[i].state) << "step " << i;
    }
}

// With a printer that provides nothing, each input bound with a default publishes a fallback in
// the order the inputs are created; identity-only inputs publish nothing.
TEST_F(SupplyDetectorTest, InputsAreCreatedInTheirFixedOrder) {
    using Added = RecordingTable::Added;
    // Builds the entry a fallback input is expected to add: the prefixed key, its display name,
    // its group and its default value as text.
    auto fallback = [](const std::string& guid, const std::string& name, const std::string& group,
                       const std::string& value) {
        return Added{kPrinter + "-" + guid, name, group, value};
    };
    struct Case {
        std::string label;
        std::function<std::shared_ptr<ErrorDetector>(std::shared_ptr<PropertyTable>)> create;
        std::vector<Added> added;
    };
    // The first entry of each case is the error state itself in the error-states group, with
    // "Inactive"; the fallbacks follow in the order the detector creates them. The mismatch case
    // lists no head-open or blocker entry.
    const std::vector<Case> cases = {
        {"media at zero",
         [this](std::shared_ptr<PropertyTable> t) {
             return MemoryMediaRemainingZeroErrorDetector::Create(agent, t, kMediaZeroGuid,
                                                                  kMediaZeroName);
         },
         {{kMediaZeroGuid, kMediaZeroName, kErrorStates, "Inactive"},
          fallback(kSubstrateRemainingGuid, "Substrate Remaining", kSubstrateGroup, "0")}},
        {"ribbon at zero",
         [this](std::shared_ptr<PropertyTable> t) {
             return MemoryRibbonRemainingZeroErrorDetector::Create(agent, t, kRibbonZeroGuid,
                                                                   kRibbonZeroName);
         },
         {{kRibbonZeroGuid, kRibbonZeroName, kErrorStates, "Inactive"},
          fallback(kRibbonRemainingGuid, "Ribbon Remaining (mils)", kRibbonGroup, "0")}},
        {"mismatch",
         [this](std::shared_ptr<PropertyTable> t) {
             return MemoryMediaRibbonMismatchErrorDetector::Create(agent, t, kMismatchGuid,
                                                                   kMismatchName);
         },
         {{kMismatchGuid, kMismatchName, kErrorStates, "Inactive"},
          fallback(kLabelRibbonGuid, "Substrate Label Ribbon", kSubstrateGroup, "0"),
          fallback(kMediaMismatchGuid, "MediaMismatch", kSubstrateGroup, "False")}},
        {"colours",
         [this](std::shared_ptr<PropertyTable> t) {
             return MediaRibbonColorsSameErrorDetector::Create(agent, t);
         },
         {{kColorsGuid, kColorsName, kErrorStates, "Inactive"},
          fallback(kRibbonColorGuid, "Ribbon Color", kRibbonGroup, "0"),
          fallback(kLabelColorGuid, "Substrate Label Color", kSubstrateGroup, "16777215"),
          fallback(kHeadOpenGuid, "Printhead Open Error", kErrorGroup, "False")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        // A new table per case, so AddedSoFar holds only what this one detector added.
        auto recording = std::make_shared<RecordingTable>();
        auto detector = test.create(recording);
        ASSERT_TRUE(detector);
        // Vector equality: an extra, missing or reordered addition fails the case.
        EXPECT_EQ(recording->AddedSoFar(), test.added);
    }
}

}  // namespace
