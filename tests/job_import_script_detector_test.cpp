/*
 * Exercises three error detectors against a fixture's property table: an import detector that
 * mirrors a published boolean flag and clears it on any host answer, a print-job detector that
 * asks the printer to cancel printing whenever an evaluation finds the job error, and a script
 * detector that answers by sending False to a component's flag. Each fixture's Create builds the
 * detector and runs one Update, then the error state is read through State and StateValue and host
 * answers are injected through HostWrites. Calls sent to components are read from the recorder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "detector_fixture.h"
#include "detectors/import_error_detector.h"
#include "detectors/print_job_error_detector.h"
#include "detectors/script_error_detector.h"
#include "properties/bool_property.h"
#include "properties/string_property.h"
#include "properties/uint32_property.h"
#include "recording_table.h"

namespace {

const std::string kPrinter = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const std::string kErrorGroup = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const std::string kPrintOpsGroup = "6883533A-B81A-40AD-8F1A-722A99A3AB41";
const std::string kAppGroup = "DDBEF7F4-B738-4AAB-8B04-91C603752F24";
const std::string kErrorStates = "8731C104-D28B-4819-8D2E-548758FE7B75";

const std::string kFontsErrorGuid = "F64CAD18-53C3-4659-95AC-A0AAFC0C117D";
const std::string kFontsErrorName = "Error while importing fonts";
const std::string kFontsFlagGuid = "CC0143BF-6F9E-4621-BCAB-2749A7C51DCF";

const std::string kJobErrorGuid = "6A60EE4C-4DA4-476D-BDE9-1D337736B4F0";
const std::string kJobErrorName = "Print Job Error";
const std::string kHeadOpenGuid = "33A0B25B-1660-4F29-9AF3-40B70CE291B2";
const std::string kCancelGuid = "384575EE-548C-4BD7-9F3C-32100870E609";
const std::string kEndOfSide1Guid = "7956C493-9B90-46E6-ABC8-DFFA2EA2C03C";

const std::string kScriptErrorGuid = "015C34D2-EE1F-460E-8769-DFED83794B47";
const std::string kScriptErrorName = "Script User Error";
const std::string kScriptFlagGuid = "ACA6291B-7566-44D1-92CA-B809984B9933";
const std::string kScriptComponent = "15C182D3-7F25-40AE-AF4E-36DAAD1DA4A4";

// ---- import -------------------------------------------------------------------------------

class ImportErrorDetectorTest : public DetectorFixture {
  protected:
    // Publishes the flag directly under its GUID and the app group, with no component prefix, so
    // the import detector can find it.
    std::shared_ptr<BoolProperty> PublishFlag(bool value) {
        auto flag = std::make_shared<BoolProperty>(value, kFontsFlagGuid, "FontImportError",
                                                   kAppGroup, "App messaging");
        EXPECT_TRUE(table->Add(flag));
        return flag;
    }
    // Returns null when the detector cannot bind its flag; Update runs only on a real detector.
    std::shared_ptr<ErrorDetector> Create() {
        auto detector = ImportErrorDetector::Create(agent, table, kFontsErrorGuid, kFontsErrorName,
                                                    kFontsFlagGuid, kAppGroup);
        if (detector) detector->Update();  // as the suite does once
        return detector;
    }
};

TEST_F(ImportErrorDetectorTest, AnyUserResponseClearsTheFlagAndTheError) {
    auto flag = PublishFlag(false);
    auto detector = Create();
    ASSERT_TRUE(detector);
    EXPECT_EQ(State(kFontsErrorGuid)->GetName(), kFontsErrorName);
    EXPECT_EQ(StateValue(kFontsErrorGuid), "Inactive");

    // Several different words, including one with a separator, check that the answer's content
    // does not matter; only state words are excluded.
    for (const std::string response : {"OK", "Cancel", "Yes", "No", "Confirm", "Whatever|1"}) {
        SCOPED_TRACE(response);
        flag->SetValue(true);  // another component flags a failed import
        EXPECT_EQ(StateValue(kFontsErrorGuid), "Active");
        // The answer clears the flag locally and the detector's evaluation then reports Inactive.
        HostWrites(kFontsErrorGuid, response);
        EXPECT_FALSE(flag->GetValue());
        EXPECT_EQ(StateValue(kFontsErrorGuid), "Inactive");
    }
    // Nothing of this goes to the printer.
    EXPECT_TRUE(recorder->Calls().empty());
}

TEST_F(ImportErrorDetectorTest, ReactivateReEvaluatesInsteadOfAnswering) {
    auto flag = PublishFlag(true);
    auto detector = Create();
    EXPECT_EQ(StateValue(kFontsErrorGuid), "Active");
    HostWrites(kFontsErrorGuid, "Reactivate");
    EXPECT_TRUE(flag->GetValue());
    // Reactivate stays visible as the state value and leaves the flag set, so the error is
    // re-evaluated rather than answered.
    EXPECT_EQ(StateValue(kFontsErrorGuid), "Reactivate");
    // The state words are no answers either.
    HostWrites(kFontsErrorGuid, "ResponseError");
    EXPECT_TRUE(flag->GetValue());
}

TEST_F(ImportErrorDetectorTest, AnswerWithTheFlagAlreadyFalseStillDeactivates) {
    auto flag = PublishFlag(false);
    auto detector = Create();
    int flagChanges = 0;
    // Counts change notifications to show that an answer does not rewrite a flag that is already
    // false, yet the state still becomes Inactive.
    flag->Subscribe([&flagChanges](std::shared_ptr<Property>) { ++flagChanges; });
    HostWrites(kFontsErrorGuid, "OK");
    EXPECT_EQ(flagChanges, 0);
    EXPECT_EQ(StateValue(kFontsErrorGuid), "Inactive");
}

// Create must reject both a missing flag and a non-boolean property under the same GUID and group.
TEST_F(ImportErrorDetectorTest, MissingOrNonBooleanFlagGivesNoDetector) {
    // Nothing under the pair.
    EXPECT_FALSE(Create());
    // A property of another kind under the pair.
    table->Add(std::make_shared<StringProperty>("True", kFontsFlagGuid, "FontImportError",
                                                kAppGroup, "App messaging"));
    EXPECT_FALSE(Create());
    // Neither attempt created or published an error.
    EXPECT_FALSE(State(kFontsErrorGuid));
}

// ---- print job ----------------------------------------------------------------------------

class PrintJobErrorDetectorTest : public DetectorFixture {
  protected:
    // Publishes the four printer inputs as component properties, all false, so each test starts
    // with the error inactive.
    void ProvidePrinter() {
        jobError = AddComponentProperty<BoolProperty>(false, kJobErrorGuid, kErrorGroup);
        cancel = AddComponentProperty<BoolProperty>(false, kCancelGuid, kPrintOpsGroup);
        headOpen = AddComponentProperty<BoolProperty>(false, kHeadOpenGuid, kErrorGroup);
        endOfSide1 = AddComponentProperty<BoolProperty>(false, kEndOfSide1Guid, kPrintOpsGroup);
    }
    std::shared_ptr<ErrorDetector> Create() {
        auto detector = PrintJobErrorDetector::Create(agent, table, kJobErrorGuid, kJobErrorName);
        detector->Update();
        return detector;
    }
    // Every recorded call must be a True written to the printer's cancel property; the count is
    // how many cancel requests went out.
    size_t CancelRequests() {
        size_t count = 0;
        for (const auto& call : recorder->Calls()) {
            EXPECT_EQ(call.component, kPrinter);
            EXPECT_EQ(call.groupGuid, kPrintOpsGroup);
            EXPECT_EQ(call.propertyGuid, kCancelGuid);
            EXPECT_EQ(call.escapedValue, "True");
            ++count;
        }
        return count;
    }

    std::shared_ptr<BoolProperty> jobError, cancel, headOpen, endOfSide1;
};

// Each evaluation that finds the job error sends one request: the notifying change, an explicit
// Update, and a Reactivate answer give 1, 2 and 3.
TEST_F(PrintJobErrorDetectorTest, EachEvaluationThatFindsTheErrorCancelsPrinting) {
    ProvidePrinter();
    auto detector = Create();
    EXPECT_EQ(State(kJobErrorGuid)->GetName(), kJobErrorName);
    EXPECT_EQ(StateValue(kJobErrorGuid), "Inactive");
    EXPECT_EQ(CancelRequests(), 0u);

    jobError->FromString("True");
    EXPECT_EQ(StateValue(kJobErrorGuid), "Active");
    EXPECT_EQ(CancelRequests(), 1u);
    EXPECT_TRUE(cancel->GetValue());

    // Another evaluation with the condition still true asks again.
    detector->Update();
    EXPECT_EQ(CancelRequests(), 2u);
    HostWrites(kJobErrorGuid, "Reactivate");
    EXPECT_EQ(StateValue(kJobErrorGuid), "Reactivate");
    EXPECT_EQ(CancelRequests(), 3u);

    // Cancel printing does not notify: the printer resetting it asks for nothing.
    cancel->FromString("False");
    // Resetting the cancel property is not an input to the evaluation, so the count stays at 3.
    EXPECT_EQ(CancelRequests(), 3u);

    // The open head clears the error and sends nothing.
    headOpen->FromString("True");
    EXPECT_EQ(StateValue(kJobErrorGuid), "Inactive");
    EXPECT_EQ(CancelRequests(), 3u);
    // The open head only deactivates the error; the cancel value stays as the printer last set it.
    EXPECT_FALSE(cancel->GetValue());  // never set back by this system, only by the printer
}

// Only the row with the job error set and neither the head open nor end of side 1 set is expected
// to be active.
TEST_F(PrintJobErrorDetectorTest, ConditionTable) {
    ProvidePrinter();
    auto detector = Create();
    struct Row {
        bool headOpen, jobError, endOfSide1, active;
    };
    const std::vector<Row> rows = {
        {false, false, false, false}, {false, true, false, true},  {false, false, true, false},
        {false, true, true, false},   {true, false, false, false}, {true, true, false, false},
        {true, false, true, false},   {true, true, true, false},
    };
    size_t expectedRequests = 0;
    for (const Row& row : rows) {
        // Quiet setters send no notification, so only the explicit Update below evaluates each
        // row, and the request count rises by one per active row.
        headOpen->SetValueQuietly(row.headOpen);
        jobError->SetValueQuietly(row.jobError);
        endOfSide1->SetValueQuietly(row.endOfSide1);
        detector->Update();
        if (row.active) ++expectedRequests;
        EXPECT_EQ(StateValue(kJobErrorGuid), row.active ? "Active" : "Inactive")
            << row.headOpen << row.jobError << row.endOfSide1;
        EXPECT_EQ(CancelRequests(), expectedRequests)
            << row.headOpen << row.jobError << row.endOfSide1;
    }
}

// End of side 1 suppresses the error, and clearing it triggers no evaluation: the error stays
// inactive until another notifying input changes.
TEST_F(PrintJobErrorDetectorTest, EndOfSide1BlocksAndDoesNotReEvaluate) {
    ProvidePrinter();
    auto detector = Create();
    endOfSide1->FromString("True");
    jobError->FromString("True");
    EXPECT_EQ(StateValue(kJobErrorGuid), "Inactive");
    EXPECT_EQ(CancelRequests(), 0u);

    endOfSide1->FromString("False");  // no notification reaches the detector
    EXPECT_EQ(StateValue(kJobErrorGuid), "Inactive");
    EXPECT_EQ(CancelRequests(), 0u);

    headOpen->FromString("True");  // the next notifying change evaluates
    headOpen->FromString("False");
    // Opening and closing the head gives two evaluations; only the second, with the head closed,
    // finds the error and sends one request.
    EXPECT_EQ(StateValue(kJobErrorGuid), "Active");
    EXPECT_EQ(CancelRequests(), 1u);
}

// With only the job error provided, the detector publishes its own cancel property and sets it, so
// nothing reaches the recorder.
TEST_F(PrintJobErrorDetectorTest, WithoutThePrintersCancelPropertyOnlyTheFallbackIsSet) {
    jobError = AddComponentProperty<BoolProperty>(true, kJobErrorGuid, kErrorGroup);
    auto detector = Create();
    EXPECT_EQ(StateValue(kJobErrorGuid), "Active");
    // The fallback key is the printer's component GUID, a dash, and the cancel GUID.
    auto fallback = std::dynamic_pointer_cast<BoolProperty>(
        table->Find(kPrinter + "-" + kCancelGuid, kPrintOpsGroup));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->GetName(), "Cancel Printing");
    EXPECT_TRUE(fallback->GetValue());
    EXPECT_TRUE(recorder->Calls().empty());
}

// The recording table captures each Add in order, before any Update runs.
TEST_F(PrintJobErrorDetectorTest, InputsAreCreatedInTheirFixedOrder) {
    // The printer provides nothing: only the inputs bound with a default publish fallbacks.
    auto recording = std::make_shared<RecordingTable>();
    PrintJobErrorDetector::Create(agent, recording, kJobErrorGuid, kJobErrorName);
    // The error state comes first, then the fallbacks for cancel and end of side 1; the job error
    // and head open inputs publish none.
    const std::vector<RecordingTable::Added> expected = {
        {kJobErrorGuid, kJobErrorName, kErrorStates, "Inactive"},
        {kPrinter + "-" + kCancelGuid, "Cancel Printing", kPrintOpsGroup, "False"},
        {kPrinter + "-" + kEndOfSide1Guid, "PrintJobEndOfSide1", kPrintOpsGroup, "False"},
    };
    EXPECT_EQ(recording->AddedSoFar(), expected);
}

// ---- script -------------------------------------------------------------------------------

class ScriptErrorDetectorTest : public DetectorFixture {
  protected:
    // Passes the flag's GUID, name, group and group name plus the owning component, which the
    // detector uses to address its answer and key its fallback.
    std::shared_ptr<ErrorDetector> Create() {
        auto detector = ScriptErrorDetector::Create(
            agent, table, kScriptErrorGuid, kScriptErrorName, kScriptFlagGuid, "ScriptError",
            kErrorGroup, "Error", kScriptComponent);
        detector->Update();
        return detector;
    }
};

TEST_F(ScriptErrorDetectorTest, AnyResponseSendsFalseAndTheFlagClearsTheError) {
    auto flag = AddComponentProperty<BoolProperty>(false, kScriptFlagGuid, kErrorGroup,
                                                   "ScriptError", "Error", kScriptComponent);
    auto detector = Create();
    EXPECT_EQ(State(kScriptErrorGuid)->GetName(), kScriptErrorName);
    EXPECT_EQ(StateValue(kScriptErrorGuid), "Inactive");
    size_t expectedCalls = 0;
    // Each round raises the flag and answers once, so exactly one more call is expected per
    // response.
    for (const std::string response : {"OK", "Cancel", "Anything"}) {
        SCOPED_TRACE(response);
        flag->FromString("True");  // the component raises the flag
        EXPECT_EQ(StateValue(kScriptErrorGuid), "Active");
        HostWrites(kScriptErrorGuid, response);
        ++expectedCalls;
        const auto calls = recorder->Calls();
        ASSERT_EQ(calls.size(), expectedCalls);
        EXPECT_EQ(calls.back().component, kScriptComponent);
        EXPECT_EQ(calls.back().groupGuid, kErrorGroup);
        EXPECT_EQ(calls.back().propertyGuid, kScriptFlagGuid);
        // The answer is sent as False to the component's flag in the error group, whatever the
        // host wrote.
        EXPECT_EQ(calls.back().escapedValue, "False");
        EXPECT_FALSE(flag->GetValue());
        EXPECT_EQ(StateValue(kScriptErrorGuid), "Inactive");
    }
    // State words are no answers: nothing more is sent.
    flag->FromString("True");
    // Reactivate is a state word, not an answer, so it is shown as the value and no further call
    // is sent.
    HostWrites(kScriptErrorGuid, "Reactivate");
    EXPECT_EQ(StateValue(kScriptErrorGuid), "Reactivate");
    EXPECT_EQ(recorder->Calls().size(), expectedCalls);
}

// When the component provides no flag, the detector publishes a fallback keyed by component and
// flag GUID.
TEST_F(ScriptErrorDetectorTest, WithoutTheComponentsFlagTheFallbackIsClearedLocally) {
    auto detector = Create();
    auto fallback = std::dynamic_pointer_cast<BoolProperty>(
        table->Find(kScriptComponent + "-" + kScriptFlagGuid, kErrorGroup));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->GetName(), "ScriptError");
    fallback->FromString("True");
    EXPECT_EQ(StateValue(kScriptErrorGuid), "Active");
    HostWrites(kScriptErrorGuid, "OK");
    EXPECT_FALSE(fallback->GetValue());
    EXPECT_EQ(StateValue(kScriptErrorGuid), "Inactive");
    // An answer clears the fallback flag locally and sends nothing to the component.
    EXPECT_TRUE(recorder->Calls().empty());
}

// ---- lifetime -----------------------------------------------------------------------------

TEST_F(ImportErrorDetectorTest, AnswersAfterTheDetectorIsGoneReachNothing) {
    auto flag = PublishFlag(true);
    auto detector = Create();
    // Releasing the detector must detach it from the table's notifications.
    detector.reset();
    HostWrites(kFontsErrorGuid, "OK");
    EXPECT_TRUE(flag->GetValue());
    // With no detector left, the host's raw write stays as the state value and the flag is
    // untouched.
    EXPECT_EQ(StateValue(kFontsErrorGuid), "OK");
}

}  // namespace
