/*
 * Tests three boolean error detectors built on the DetectorFixture helpers. Each test adds printer
 * component properties, creates a detector with one Update call, then drives those properties or
 * host writes and checks the error's state value. The state moves between "Inactive", "Active" and
 * "Reactivate". The ribbon-out detector also depends on the head-open input. The internal detector
 * reads a property already published in a manager instead of a printer component.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "detector_fixture.h"
#include "detectors/door_closed_error_detector.h"
#include "detectors/single_bool_error_detector.h"
#include "detectors/single_bool_internal_error_detector.h"
#include "properties/bool_property.h"
#include "properties/string_property.h"

namespace {

// Roster identities of an overtemperature error, a ribbon-out error and a network error.
const std::string kOvertempErrorGuid = "87B28400-0A44-4DF6-8228-77F1019F2061";
const std::string kOvertempErrorName = "Sensor Thermistor over temperature";
const std::string kOvertempGuid = "583003D8-FD30-4A86-9CBB-D06C985CFB14";
const std::string kRibbonErrorGuid = "EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6";
const std::string kRibbonStallGuid = "4FAA3405-3991-4F8D-9111-7072F19692C2";
const std::string kHeadOpenGuid = "33A0B25B-1660-4F29-9AF3-40B70CE291B2";
const std::string kNetworkErrorGuid = "7B23E78A-53A8-402D-A2FC-44FA7DDFEE37";
const std::string kNetworkPropertyGuid = "B0F6D128-F9CD-4785-ABCC-E694805C5529";

class SingleBoolDetectorTest : public DetectorFixture {
  protected:
    // Update runs before the detector is returned, so a watched value that is already true shows
    // as "Active" at once, as the start-value test checks.
    [[nodiscard]] std::shared_ptr<ErrorDetector> CreateOvertemp() {
        auto detector = SingleBoolErrorDetector::Create(
            agent, table, kOvertempErrorGuid, kOvertempErrorName, kOvertempGuid,
            "Printhead Overtemp Error", kGroupErrorGuid, kGroupErrorName, kPrinterComponentGuid);
        detector->Update();  // as the suite does once
        return detector;
    }
    // Only the ribbon stall identity is passed here; the head-open property that gates the error
    // is looked up under kHeadOpenGuid, so tests that want it must add it before calling this.
    [[nodiscard]] std::shared_ptr<ErrorDetector> CreateRibbonOut() {
        auto detector = DoorClosedErrorDetector::Create(
            agent, table, kRibbonErrorGuid, "Sensor ribbon out", kRibbonStallGuid,
            "Ribbon Stall Error", kGroupErrorGuid, kGroupErrorName, kPrinterComponentGuid);
        detector->Update();
        return detector;
    }
    // Counts the writes that reach a state property.
    std::shared_ptr<int> CountStateChanges(const std::string& errorGuid) {
        auto count = std::make_shared<int>(0);
        // The lambda holds its own copy of the shared counter, so the count stays valid for as
        // long as the subscription lasts.
        State(errorGuid)->Subscribe([count](std::shared_ptr<Property>) { ++*count; });
        return count;
    }
};

TEST_F(SingleBoolDetectorTest, FollowsTheWatchedPrinterBoolean) {
    auto printer = AddComponentProperty<BoolProperty>(false, kOvertempGuid, kGroupErrorGuid);
    auto detector = CreateOvertemp();
    EXPECT_EQ(detector->error->GetStateProperty()->GetName(), kOvertempErrorName);
    EXPECT_EQ(StateValue(kOvertempErrorGuid), "Inactive");
    auto changes = CountStateChanges(kOvertempErrorGuid);

    // Trace from false/"Inactive": "True" changes it (1), "true" is no change, "False" (2),
    // "FALSE" is no change, "1" (3), "false" (4). Parsing ignores case and takes "1" as true.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"True", "Active"},    {"true", "Active"}, {"False", "Inactive"},
        {"FALSE", "Inactive"}, {"1", "Active"},    {"false", "Inactive"}};
    for (const auto& step : steps) {
        printer->FromString(step.first);
        EXPECT_EQ(StateValue(kOvertempErrorGuid), step.second) << step.first;
    }
    // Writes that leave the value unchanged notify nothing, so the state is written only on
    // the four real changes.
    EXPECT_EQ(*changes, 4);
    // Nothing was published for a property the printer has.
    EXPECT_FALSE(table->Find(kPrinterComponentGuid + "-" + kOvertempGuid, kGroupErrorGuid));
}

TEST_F(SingleBoolDetectorTest, AValueTrueAtStartIsActiveAfterTheFirstUpdate) {
    AddComponentProperty<BoolProperty>(true, kOvertempGuid, kGroupErrorGuid);
    auto detector = CreateOvertemp();
    EXPECT_EQ(StateValue(kOvertempErrorGuid), "Active");
}

// With no printer property under kOvertempGuid, the detector publishes its own BoolProperty under
// the component-qualified key. That property takes the watched name given at creation, and writes
// to it drive the state.
TEST_F(SingleBoolDetectorTest, MissingPrinterPropertyIsWatchedThroughItsFallback) {
    auto detector = CreateOvertemp();
    auto fallback = std::dynamic_pointer_cast<BoolProperty>(
        table->Find(kPrinterComponentGuid + "-" + kOvertempGuid, kGroupErrorGuid));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->GetName(), "Printhead Overtemp Error");
    EXPECT_EQ(StateValue(kOvertempErrorGuid), "Inactive");
    fallback->FromString("True");
    EXPECT_EQ(StateValue(kOvertempErrorGuid), "Active");
}

// A host "Reactivate" is kept while the watched value is still true.
TEST_F(SingleBoolDetectorTest, ReactivateReEvaluates) {
    auto printer = AddComponentProperty<BoolProperty>(true, kOvertempGuid, kGroupErrorGuid);
    auto detector = CreateOvertemp();
    HostWrites(kOvertempErrorGuid, "Reactivate");
    EXPECT_EQ(StateValue(kOvertempErrorGuid), "Reactivate");  // still true: left in place
    // The quiet write changes the value without notifying the detector, so only the second host
    // write's re-evaluation can move the state to "Inactive".
    printer->SetValueQuietly(false);
    // A value with a suffix after "Reactivate" also triggers the re-evaluation.
    HostWrites(kOvertempErrorGuid, "Reactivate|again");
    EXPECT_EQ(StateValue(kOvertempErrorGuid), "Inactive");
}

TEST_F(SingleBoolDetectorTest, DoorClosedNeedsTheHeadClosed) {
    auto stall = AddComponentProperty<BoolProperty>(false, kRibbonStallGuid, kGroupErrorGuid);
    auto headOpen = AddComponentProperty<BoolProperty>(true, kHeadOpenGuid, kGroupErrorGuid);
    auto detector = CreateRibbonOut();
    struct Step {
        std::shared_ptr<BoolProperty> property;
        bool value;
        std::string state;
    };
    // The error is "Active" only while the stall is true and the head is closed; each row is
    // applied in order on top of the previous one.
    const std::vector<Step> steps = {
        {stall, true, "Inactive"},     // head open hides the stall
        {headOpen, false, "Active"},   // closing the head raises it at once
        {headOpen, true, "Inactive"},  // opening it again clears it
        {headOpen, false, "Active"},   //
        {stall, false, "Inactive"},    //
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        // SetValue notifies subscribers, so the state is already updated when it is read on the
        // next line.
        steps[i].property->SetValue(steps[i].value);
        EXPECT_EQ(StateValue(kRibbonErrorGuid), steps[i].state) << "step " << i;
    }
}

// With no head-open property added, the head is treated as closed and the stall alone decides.
TEST_F(SingleBoolDetectorTest, DoorClosedWithoutHeadPropertyFollowsTheWatchedOne) {
    auto stall = AddComponentProperty<BoolProperty>(true, kRibbonStallGuid, kGroupErrorGuid);
    auto detector = CreateRibbonOut();
    EXPECT_EQ(StateValue(kRibbonErrorGuid), "Active");
    stall->SetValue(false);
    EXPECT_EQ(StateValue(kRibbonErrorGuid), "Inactive");
    // The head-open input is identity-only: nothing is published for it.
    EXPECT_FALSE(table->Find(kPrinterComponentGuid + "-" + kHeadOpenGuid, kGroupErrorGuid));
}

// The watched property is found by its own identity and group in the table, not under a
// component-qualified key.
TEST_F(SingleBoolDetectorTest, InternalDetectorWatchesAPublishedProperty) {
    auto published = std::make_shared<BoolProperty>(false, kNetworkPropertyGuid, "Network",
                                                    kGroupAppMessagingGuid, kGroupAppMessagingName);
    table->Add(published);
    auto detector = SingleBoolInternalErrorDetector::Create(
        agent, table, kNetworkErrorGuid, "Network Config Error", kNetworkPropertyGuid,
        kGroupAppMessagingGuid);
    detector->Update();
    EXPECT_EQ(StateValue(kNetworkErrorGuid), "Inactive");
    published->FromString("True");
    EXPECT_EQ(StateValue(kNetworkErrorGuid), "Active");
    published->FromString("false");
    EXPECT_EQ(StateValue(kNetworkErrorGuid), "Inactive");
}

TEST_F(SingleBoolDetectorTest, InternalDetectorWithoutABooleanStaysInactive) {
    // Nothing under the pair, or a property of another kind.
    for (const bool wrongKind : {false, true}) {
        // A fresh manager on each pass keeps the first pass's state from leaking into the second.
        auto manager = std::make_shared<PublishingPropertyManager>();
        std::shared_ptr<StringProperty> text;
        if (wrongKind) {
            text = std::make_shared<StringProperty>("True", kNetworkPropertyGuid, "Network",
                                                    kGroupAppMessagingGuid, "App messaging");
            manager->Add(text);
        }
        auto detector = SingleBoolInternalErrorDetector::Create(
            agent, manager, kNetworkErrorGuid, "Network Config Error", kNetworkPropertyGuid,
            kGroupAppMessagingGuid);
        detector->Update();
        auto state = std::dynamic_pointer_cast<StringProperty>(
            manager->Find(kNetworkErrorGuid, kGroupPrinterErrorGuid));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->GetValue(), "Inactive");
        if (text) {
            // Two writes guarantee at least one real change notification, which a StringProperty
            // must still never turn into "Active".
            text->SetValue("False");
            text->SetValue("True");
            EXPECT_EQ(state->GetValue(), "Inactive");
        }
    }
}

TEST_F(SingleBoolDetectorTest, DestroyedDetectorsLeaveTheirStateAlone) {
    auto printer = AddComponentProperty<BoolProperty>(false, kOvertempGuid, kGroupErrorGuid);
    auto stall = AddComponentProperty<BoolProperty>(false, kRibbonStallGuid, kGroupErrorGuid);
    auto overtemp = CreateOvertemp();
    auto ribbon = CreateRibbonOut();
    // Once released, neither detector reacts to later property writes or host writes. The overtemp
    // state keeps the host's "Reactivate" and the ribbon state stays "Inactive".
    overtemp.reset();
    ribbon.reset();
    printer->SetValue(true);
    stall->SetValue(true);
    HostWrites(kOvertempErrorGuid, "Reactivate");
    EXPECT_EQ(StateValue(kOvertempErrorGuid), "Reactivate");
    EXPECT_EQ(StateValue(kRibbonErrorGuid), "Inactive");
}

}  // namespace
