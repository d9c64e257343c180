/*
 * Runs six printer error detectors through their truth tables on the property table and agent that
 * DetectorFixture supplies. Each Detector entry gives the boolean inputs as columns, whether a
 * change of each input re-evaluates the detector by itself, and the rows that raise the error. The
 * tests cover several things in turn. They enumerate every row with quiet sets followed by Update,
 * and flip one input at a time through FromString to see what re-evaluates at once. They follow
 * the leading-edge init and jam detectors through host "Reactivate" writes. They check the
 * WiperOpen fallback that one detector publishes and another reads. Finally, they record the order
 * in which each detector adds properties to an empty table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "detector_fixture.h"
#include "detectors/sensor_leading_edge_init_error_detector.h"
#include "detectors/sensor_leading_edge_jam_error_detector.h"
#include "detectors/sensor_media_out_error_detector.h"
#include "detectors/switch_door_open_while_printing_error_detector.h"
#include "detectors/switch_wiper_needs_disengage_error_detector.h"
#include "detectors/switch_wiper_needs_engage_error_detector.h"
#include "properties/bool_property.h"
#include "recording_table.h"

namespace {

// Prefix of every fallback property's key, joined to the input's guid with "-", as the Find call
// and the fallback lambda below build it.
const std::string kPrinter = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const std::string kErrorGroup = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const std::string kPrintOpsGroup = "6883533A-B81A-40AD-8F1A-722A99A3AB41";
const std::string kGeneralGroup = "99A61D40-20CE-41EA-A579-EB92C6ED94C6";
const std::string kSubstrateGroup = "41B87577-BD88-48CE-BF21-BF5A6BFC9FE3";

// A printer property's guid and its group guid, used both to create the property and to build the
// key of its expected fallback.
struct Input {
    std::string guid;
    std::string groupGuid;
};

const Input kHeadOpen{"33A0B25B-1660-4F29-9AF3-40B70CE291B2", kErrorGroup};
const Input kJobError{"6A60EE4C-4DA4-476D-BDE9-1D337736B4F0", kErrorGroup};
const Input kSubstrateOut{"23875C75-355B-4721-8A20-B07082314A67", kErrorGroup};
const Input kLeadingEdge{"D5515D06-35F3-4D47-A2D0-9906876671D3", kErrorGroup};
const Input kStall{"781C3720-7250-405B-BFB0-8D2BF64F86F9", kErrorGroup};
const Input kJamQualifier{"7D632802-A1AE-4885-9B77-9482255740FA", kPrintOpsGroup};
const Input kWiperOpen{"D175057E-4CE6-450D-B5F3-5A8BB2952985", kGeneralGroup};
const Input kWiperFlag{"1AB35077-D002-403D-899B-C59CFF7D111E", kSubstrateGroup};

// The guid under which each detector publishes its error state; State and StateValue look the
// state up by it.
const std::string kDoorErrorGuid = "EE95874F-B16C-4AF3-829B-0AB9B5C838C4";
const std::string kMediaOutErrorGuid = "D8004577-2FCF-4BDA-95D3-7388A87B3E95";
const std::string kInitErrorGuid = "23677645-C253-4505-BBF6-ECA16C1688B7";
const std::string kJamErrorGuid = "A4217B36-0308-40C9-996A-285EC0E4459B";
const std::string kEngageErrorGuid = "36CA9416-47B5-4485-8EA7-A88B6CF41C84";
const std::string kDisengageErrorGuid = "4A3E707F-2ABE-43CE-949D-B0F440919C69";

using Factory = std::shared_ptr<ErrorDetector> (*)(std::shared_ptr<PICLServerAgent>,
                                                   std::shared_ptr<PropertyTable>, std::string,
                                                   std::string);

// One detector: its inputs as truth-table columns, which of them re-evaluate on a change, and
// the rows (one '1' or '0' per column) for which the error is raised.
struct Detector {
    std::string errorName;
    std::string errorGuid;
    Factory create;
    std::vector<Input> inputs;
    // Per column: true when a change of that input re-evaluates the error at once, false when the
    // change waits for the next Update.
    std::vector<bool> notifies;
    // Each string has one character per input, first input first; any row not listed is expected
    // to be "Inactive".
    std::vector<std::string> activeRows;
};

// Built once on first use; tests below pick entries by position (2 init, 3 jam, 4 engage, 5
// disengage), so the order of the entries matters.
const std::vector<Detector>& Detectors() {
    static const std::vector<Detector> detectors = {
        {"Switch door open while printing",
         kDoorErrorGuid,
         &SwitchDoorOpenWhilePrintingErrorDetector::Create,
         {kHeadOpen, kJobError},
         {true, true},
         {"11"}},
        {"Sensor media out",
         kMediaOutErrorGuid,
         &SensorMediaOutErrorDetector::Create,
         {kSubstrateOut, kHeadOpen},
         {true, true},
         {"10"}},
        {"Sensor leading edge initialization failed",
         kInitErrorGuid,
         &SensorLeadingEdgeInitErrorDetector::Create,
         {kLeadingEdge, kJamQualifier},
         {true, false},
         {"10"}},
        // (leading edge and qualifier) or (stall and head closed)
        {"Sensor leading edge jam",
         kJamErrorGuid,
         &SensorLeadingEdgeJamErrorDetector::Create,
         {kLeadingEdge, kJamQualifier, kStall, kHeadOpen},
         {true, false, true, true},
         {"1100", "1101", "1110", "1111", "0010", "0110", "1010"}},
        {"Switch wiper needs to be engaged",
         kEngageErrorGuid,
         &SwitchWiperNeedsEngageErrorDetector::Create,
         {kHeadOpen, kWiperOpen, kWiperFlag},
         {true, true, true},
         {"011"}},
        {"Switch wiper needs to be disengaged",
         kDisengageErrorGuid,
         &SwitchWiperNeedsDisengageErrorDetector::Create,
         {kHeadOpen, kWiperOpen, kWiperFlag},
         {true, true, true},
         {"000"}},
    };
    return detectors;
}

// The first character comes from the highest bit: bits 5 with 3 columns shifts by 2, 1 and 0 to
// give "101", so counting bits from 0 to 2^columns - 1 visits every row exactly once.
std::string Row(unsigned bits, size_t columns) {
    std::string row;
    for (size_t column = 0; column < columns; ++column) {
        row += (bits >> (columns - 1 - column)) & 1u ? '1' : '0';
    }
    return row;
}

std::string Expected(const Detector& detector, const std::string& row) {
    const auto& active = detector.activeRows;
    // The result is compared directly with the published state string, so it must use the
    // detectors' exact words.
    return std::find(active.begin(), active.end(), row) != active.end() ? "Active" : "Inactive";
}

class SensorSwitchDetectorTest : public DetectorFixture {
  protected:
    // The printer provides every input of the detector, all false, before it is created.
    std::vector<std::shared_ptr<BoolProperty>> ProvideInputs(const Detector& detector) {
        // Created in input order, so printer[i] is column i and matches row[i].
        std::vector<std::shared_ptr<BoolProperty>> printer;
        for (const Input& input : detector.inputs) {
            printer.push_back(
                AddComponentProperty<BoolProperty>(false, input.guid, input.groupGuid));
        }
        return printer;
    }

    // Puts a row into the printer without notifying anybody.
    static void SetQuietly(const std::vector<std::shared_ptr<BoolProperty>>& printer,
                           const std::string& row) {
        for (size_t column = 0; column < printer.size(); ++column) {
            // A quiet set changes the value without notifying anybody, so only an explicit Update
            // re-evaluates; this keeps the truth table apart from the notification behaviour.
            printer[column]->SetValueQuietly(row[column] == '1');
        }
    }

    std::shared_ptr<ErrorDetector> CreateAndEvaluate(const Detector& detector) {
        // EXPECT, not ASSERT, because the helper returns a value; callers assert on the returned
        // pointer.
        auto created = detector.create(agent, table, detector.errorGuid, detector.errorName);
        EXPECT_TRUE(created);
        if (created) created->Update();  // as the suite does once
        return created;
    }

    void Reset() {
        // A fresh manager and recorder for each detector, with table and agent pointing at the
        // same objects, so properties and records from the previous detector do not carry over.
        manager = std::make_shared<PublishingPropertyManager>();
        table = manager;
        recorder = std::make_shared<RecordingAgent>();
        agent = recorder;
    }
};

TEST_F(SensorSwitchDetectorTest, ConditionsFollowTheirTruthTables) {
    for (const Detector& detector : Detectors()) {
        SCOPED_TRACE(detector.errorName);
        Reset();
        auto printer = ProvideInputs(detector);
        auto created = CreateAndEvaluate(detector);
        ASSERT_TRUE(created);
        // The error state must exist before GetName is called on it.
        ASSERT_TRUE(State(detector.errorGuid));
        EXPECT_EQ(State(detector.errorGuid)->GetName(), detector.errorName);
        const size_t columns = detector.inputs.size();
        // 1u << columns rows: 4 for two inputs, 8 for three, 16 for the four-input jam detector.
        for (unsigned bits = 0; bits < (1u << columns); ++bits) {
            const std::string row = Row(bits, columns);
            SetQuietly(printer, row);
            created->Update();
            EXPECT_EQ(StateValue(detector.errorGuid), Expected(detector, row)) << "row " << row;
        }
        // Nothing was published for inputs the printer provides: only the error state.
        EXPECT_EQ(table->GetProperties().size(), 1u);
    }
}

// For every row and every input whose change alone moves the error: a notifying input moves
// it at once; the jam qualifier does not, until the next evaluation.
TEST_F(SensorSwitchDetectorTest, NotifyingInputsReEvaluateAndTheJamQualifierDoesNot) {
    // For every row and column, flips that leave the expected state unchanged are skipped, because
    // they cannot tell a notifying input from a silent one.
    for (const Detector& detector : Detectors()) {
        SCOPED_TRACE(detector.errorName);
        Reset();
        auto printer = ProvideInputs(detector);
        auto created = CreateAndEvaluate(detector);
        ASSERT_TRUE(created);
        const size_t columns = detector.inputs.size();
        for (unsigned bits = 0; bits < (1u << columns); ++bits) {
            for (size_t column = 0; column < columns; ++column) {
                const std::string before = Row(bits, columns);
                std::string after = before;
                after[column] = before[column] == '1' ? '0' : '1';
                if (Expected(detector, before) == Expected(detector, after)) continue;
                SCOPED_TRACE("row " + before + ", input " + std::to_string(column));

                // The before row is restored quietly and evaluated before each flip, so an earlier
                // flip's change, applied with notification, does not leak into this case.
                SetQuietly(printer, before);
                created->Update();
                ASSERT_EQ(StateValue(detector.errorGuid), Expected(detector, before));
                // As the agent applies a printer update.
                printer[column]->FromString(after[column] == '1' ? "True" : "False");
                if (detector.notifies[column]) {
                    EXPECT_EQ(StateValue(detector.errorGuid), Expected(detector, after));
                } else {
                    EXPECT_EQ(StateValue(detector.errorGuid), Expected(detector, before));
                    // Only after this explicit evaluation does a change of the silent input show
                    // in the state.
                    created->Update();
                    EXPECT_EQ(StateValue(detector.errorGuid), Expected(detector, after));
                }
            }
        }
    }
}

// Init and jam share the leading edge and qualifier properties; stall and head open stay false, so
// here the jam error can only come from the leading edge together with the qualifier.
TEST_F(SensorSwitchDetectorTest, LeadingEdgeErrorIsEitherInitOrJamAndQualifierWaitsForReactivate) {
    auto leadingEdge = AddComponentProperty<BoolProperty>(false, kLeadingEdge.guid, kErrorGroup);
    auto qualifier = AddComponentProperty<BoolProperty>(false, kJamQualifier.guid, kPrintOpsGroup);
    AddComponentProperty<BoolProperty>(false, kStall.guid, kErrorGroup);
    AddComponentProperty<BoolProperty>(false, kHeadOpen.guid, kErrorGroup);
    auto init = CreateAndEvaluate(Detectors()[2]);
    auto jam = CreateAndEvaluate(Detectors()[3]);

    // Row "10" raises the init error; the jam row "1000" is not among its active rows.
    leadingEdge->FromString("True");
    EXPECT_EQ(StateValue(kInitErrorGuid), "Active");
    EXPECT_EQ(StateValue(kJamErrorGuid), "Inactive");

    // The qualifier alone moves neither error.
    qualifier->FromString("True");
    EXPECT_EQ(StateValue(kInitErrorGuid), "Active");
    EXPECT_EQ(StateValue(kJamErrorGuid), "Inactive");

    // The host's "Reactivate" re-evaluates: the init error is gone, the jam error (which now
    // holds) leaves the host's word in place.
    HostWrites(kInitErrorGuid, "Reactivate");
    // The re-evaluation sees the qualifier true: init row "11" is inactive.
    EXPECT_EQ(StateValue(kInitErrorGuid), "Inactive");
    HostWrites(kJamErrorGuid, "Reactivate");
    // Jam row "1100" is active, yet the state still reads the host's word rather than "Active".
    EXPECT_EQ(StateValue(kJamErrorGuid), "Reactivate");

    // The next change of the leading edge error brings both up to date.
    qualifier->FromString("False");
    leadingEdge->FromString("False");
    leadingEdge->FromString("True");
    EXPECT_EQ(StateValue(kInitErrorGuid), "Active");
    EXPECT_EQ(StateValue(kJamErrorGuid), "Inactive");
}

TEST_F(SensorSwitchDetectorTest, WiperOpenDefaultsToTrueAndIsSharedWithTheDisengageDetector) {
    // The printer reports no wiper position; it does report the substrate's wish and the head.
    auto wiperFlag = AddComponentProperty<BoolProperty>(true, kWiperFlag.guid, kSubstrateGroup);
    auto headOpen = AddComponentProperty<BoolProperty>(false, kHeadOpen.guid, kErrorGroup);
    auto engage = CreateAndEvaluate(Detectors()[4]);
    EXPECT_EQ(StateValue(kEngageErrorGuid), "Active");

    auto fallback = std::dynamic_pointer_cast<BoolProperty>(
        table->Find(kPrinter + "-" + kWiperOpen.guid, kGeneralGroup));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->GetName(), "WiperOpen");
    EXPECT_EQ(fallback->GetGroupName(), "General");
    EXPECT_TRUE(fallback->GetValue());

    // Created after it (as in the roster), the disengage detector reads the same fallback.
    auto disengage = CreateAndEvaluate(Detectors()[5]);
    // The disengage detector reads the same fallback: row "011" is not its active row "000".
    EXPECT_EQ(StateValue(kDisengageErrorGuid), "Inactive");

    fallback->FromString("False");  // the host engages the wiper
    // Row "001": engage needs the wiper open and disengage needs the flag false, so neither is
    // active.
    EXPECT_EQ(StateValue(kEngageErrorGuid), "Inactive");
    EXPECT_EQ(StateValue(kDisengageErrorGuid), "Inactive");
    wiperFlag->FromString("False");  // a substrate that does not want it
    // Row "000" is the single active row of disengage.
    EXPECT_EQ(StateValue(kDisengageErrorGuid), "Active");
    headOpen->FromString("True");  // an open head silences both
    EXPECT_EQ(StateValue(kDisengageErrorGuid), "Inactive");
    // Row "100": an open head leaves both active rows out of reach.
    EXPECT_EQ(StateValue(kEngageErrorGuid), "Inactive");
}

// With a printer that provides nothing, every input bound with a default publishes a fallback,
// in the order the inputs are created; identity-only inputs publish nothing.
TEST_F(SensorSwitchDetectorTest, InputsAreCreatedInTheirFixedOrder) {
    using Added = RecordingTable::Added;
    // Group guid under which every error state is added; the state is always the first record,
    // with the value "Inactive".
    const std::string kErrorStates = "8731C104-D28B-4819-8D2E-548758FE7B75";
    auto fallback = [](const Input& input, const std::string& name, const std::string& value) {
        // An expected record: the fallback key, the property name, the input's group guid and the
        // value as text.
        return Added{kPrinter + "-" + input.guid, name, input.groupGuid, value};
    };
    struct Case {
        const Detector& detector;
        std::vector<Added> fallbacks;
    };
    // In this setup, only the listed inputs publish fallbacks, in creation order. The jam detector
    // adds stall before head open, and publishes nothing for the leading edge or the qualifier.
    // The disengage detector adds nothing beyond its error state.
    const std::vector<Case> cases = {
        {Detectors()[0],
         {fallback(kHeadOpen, "Printhead Open Error", "False"),
          fallback(kJobError, "Print Job Error", "False")}},
        {Detectors()[1],
         {fallback(kSubstrateOut, "Substrate Out Error", "False"),
          fallback(kHeadOpen, "Printhead Open Error", "False")}},
        {Detectors()[2], {fallback(kLeadingEdge, "Error Finding Leading Edge", "False")}},
        {Detectors()[3],
         {fallback(kStall, "Substrate Stall Error", "False"),
          fallback(kHeadOpen, "Printhead Open Error", "False")}},
        {Detectors()[4], {fallback(kWiperOpen, "WiperOpen", "True")}},
        {Detectors()[5], {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.detector.errorName);
        // A fresh RecordingTable for each case, so AddedSoFar holds only this detector's
        // additions.
        auto recording = std::make_shared<RecordingTable>();
        table = recording;
        auto created = CreateAndEvaluate(test.detector);
        std::vector<Added> expected = {
            {test.detector.errorGuid, test.detector.errorName, kErrorStates, "Inactive"}};
        expected.insert(expected.end(), test.fallbacks.begin(), test.fallbacks.end());
        EXPECT_EQ(recording->AddedSoFar(), expected);
    }
}

}  // namespace
