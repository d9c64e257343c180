/*
 * Tests PrinterError and the state-value helpers it relies on. Creating an error publishes a state
 * property in the fixture's table, and Activate and Deactivate rewrite that property's value. Host
 * writes to the state are dispatched by their first field: "Reactivate" calls the detector's
 * Update, and any other non-state word goes to OnResponse. ProbeDetector wires itself up through
 * SetUpPrinterErrorWithResponse and records every call in a shared ProbeLog, so tests can check
 * what reached it even after it is destroyed. The last tests check ParseStateValue, PhaseOf and
 * IsUserResponse directly.
 */
#include "detectors/printer_error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "detector_fixture.h"
#include "detectors/error_detector_with_response.h"
#include "errors/state_value.h"
#include "errors/state_vocabulary.h"

namespace {

// The error's own GUID and name; tests find its published state through the fixture's State and
// StateValue helpers by this GUID.
const std::string kErrorGuid = "11111111-2222-3333-4444-555555555555";
const std::string kErrorName = "Probe error";

// What a probe saw; shared so that it outlives the probe.
struct ProbeLog {
    // Counts Update calls. Responses holds each text passed to OnResponse, in arrival order.
    int updates = 0;
    std::vector<std::string> responses;
};

// A detector that only records what reaches it.
class ProbeDetector : public ErrorDetectorWithResponse {
  public:
    // The log is shared, not owned, so a test can still read it after the detector is reset.
    explicit ProbeDetector(std::shared_ptr<ProbeLog> log) : log_(std::move(log)) {}

    void Update() override { ++log_->updates; }
    // Returns true so that a delivered response counts as handled, as
    // HandleResponseFiltersStateWords expects for "Yes".
    bool OnResponse(const std::string& response) override {
        log_->responses.push_back(response);
        return true;
    }

    // Builds a probe and wires it to the table through SetUpPrinterErrorWithResponse; tests then
    // reach the PrinterError through detector->error. When update is given, it receives the
    // returned PropertyCallback, so a test can fire it as a watched property change would.
    static std::shared_ptr<ProbeDetector> Create(const std::shared_ptr<PropertyTable>& table,
                                                 std::shared_ptr<ProbeLog> log,
                                                 PropertyCallback* update = nullptr) {
        // The detector must already be owned by a shared_ptr before wiring.
        // CallbacksFallSilentOnceTheDetectorIsGone shows the wiring does not keep it alive.
        auto detector = std::make_shared<ProbeDetector>(std::move(log));
        PropertyCallback callback =
            SetUpPrinterErrorWithResponse(detector, table, kErrorGuid, kErrorName);
        // A null pointer means the caller does not need the callback.
        if (update) *update = callback;
        return detector;
    }

  private:
    std::shared_ptr<ProbeLog> log_;
};

// Adds nothing; table, State, StateValue and HostWrites come from DetectorFixture.
class PrinterErrorTest : public DetectorFixture {};

TEST_F(PrinterErrorTest, CreatePublishesAnInactiveStateProperty) {
    auto error = PrinterError::Create(table, kErrorGuid, kErrorName);
    auto state = State(kErrorGuid);
    ASSERT_TRUE(state);
    EXPECT_EQ(state, error->GetStateProperty());
    EXPECT_EQ(state->GetValue(), "Inactive");
    EXPECT_EQ(state->GetGuid(), kErrorGuid);
    EXPECT_EQ(state->GetName(), kErrorName);
    // The group GUID and name are the same for every printer error, whatever its own GUID and
    // name.
    EXPECT_EQ(state->GetGroupGuid(), "8731C104-D28B-4819-8D2E-548758FE7B75");
    EXPECT_EQ(state->GetGroupName(), "Printer Error");
}

// Activate without parameters leaves an exact "Reactivate" alone and otherwise writes "Active".
// Activate with parameters appends them, for example "|a|b", unless the value is exactly
// "Reactivate". An empty list writes bare "Active" and drops old parameters. Deactivate writes
// "Inactive" from any value, including a user answer such as "OK".
TEST_F(PrinterErrorTest, ActivateAndDeactivateWriteTheStateWords) {
    struct Case {
        std::string before;
        std::function<void(PrinterError&)> action;
        std::string after;
    };
    auto activate = [](PrinterError& e) { e.Activate(); };
    auto activateAB = [](PrinterError& e) { e.Activate({"a", "b"}); };
    auto activateNone = [](PrinterError& e) { e.Activate(std::vector<std::string>{}); };
    auto deactivate = [](PrinterError& e) { e.Deactivate(); };
    const std::vector<Case> cases = {
        {"Inactive", activate, "Active"},
        {"Active", activate, "Active"},
        {"Reactivate", activate, "Reactivate"},
        {"Reactivate|x", activate, "Active"},  // only the exact word is left in place
        {"Inactive", activateAB, "Active|a|b"},
        {"Active", activateAB, "Active|a|b"},
        {"Reactivate", activateAB, "Reactivate"},
        {"Inactive", activateNone, "Active"},
        {"Active|a", activateNone, "Active"},
        {"Reactivate", deactivate, "Inactive"},
        {"Active|a|b", deactivate, "Inactive"},
        {"OK", deactivate, "Inactive"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // A null table keeps each case's error unpublished, so the cases cannot see each other.
        auto error = PrinterError::Create(nullptr, kErrorGuid, kErrorName);
        // Sets the starting value directly, before the action under test.
        error->GetStateProperty()->FromStringQuietly(cases[i].before);
        cases[i].action(*error);
        EXPECT_EQ(error->GetStateProperty()->GetValue(), cases[i].after) << "case " << i;
    }
}

// Only a write that changes the value notifies. Deactivate on "Inactive" changes nothing; the
// first Activate({"p"}) moves to "Active|p" and notifies once; the second writes the same text and
// is silent.
TEST_F(PrinterErrorTest, WritingTheCurrentStateNotifiesNobody) {
    auto error = PrinterError::Create(table, kErrorGuid, kErrorName);
    int notifications = 0;
    error->AddStateCallback([&](std::shared_ptr<Property>) { ++notifications; });
    error->Deactivate();
    EXPECT_EQ(notifications, 0);
    error->Activate({"p"});
    error->Activate({"p"});
    EXPECT_EQ(notifications, 1);
}

// A first field of exactly "Reactivate" calls Update once, whatever follows. The other state words
// (Active, Inactive, ResponseError) reach nothing. Every other first field, including "reactivate"
// and the empty string, goes to OnResponse with its parameters stripped, so "Cancel|detail"
// arrives as "Cancel".
TEST_F(PrinterErrorTest, HostWritesAreDispatchedByTheirFirstField) {
    struct Case {
        std::string written;
        int updates;
        std::vector<std::string> responses;
    };
    const std::vector<Case> cases = {
        {"Reactivate", 1, {}},
        {"Reactivate|x", 1, {}},
        {"reactivate", 0, {"reactivate"}},  // not the state word, so a user response
        {"Active", 0, {}},
        {"Active|a", 0, {}},
        {"Inactive", 0, {}},
        {"ResponseError", 0, {}},
        {"OK", 0, {"OK"}},
        {"Cancel|detail", 0, {"Cancel"}},
        {"Confirm", 0, {"Confirm"}},
        {"", 0, {""}},
    };
    for (const auto& c : cases) {
        // Each case gets its own manager, log and detector, so the counts start at zero.
        auto manager = std::make_shared<PublishingPropertyManager>();
        auto log = std::make_shared<ProbeLog>();
        auto detector = ProbeDetector::Create(manager, log);
        // Start from a value that differs from every case, so that each write notifies.
        detector->error->GetStateProperty()->FromStringQuietly("Start");
        // The notifying write, as a host write would be.
        detector->error->GetStateProperty()->FromString(c.written);
        EXPECT_EQ(log->updates, c.updates) << c.written;
        EXPECT_EQ(log->responses, c.responses) << c.written;
    }
}

// HandleResponse returns false for the four state words without calling OnResponse.
TEST_F(PrinterErrorTest, HandleResponseFiltersStateWords) {
    auto log = std::make_shared<ProbeLog>();
    auto detector = ProbeDetector::Create(table, log);
    for (const std::string word : {"Active", "Inactive", "ResponseError", "Reactivate"}) {
        EXPECT_FALSE(detector->HandleResponse(word)) << word;
    }
    EXPECT_TRUE(log->responses.empty());
    EXPECT_TRUE(detector->HandleResponse("Yes"));
    EXPECT_EQ(log->responses, std::vector<std::string>{"Yes"});
}

// With no handler, the host's "OK" simply stays as the state value. A handler sees only writes
// made after it is set.
TEST_F(PrinterErrorTest, ResponsesWithoutHandlerAreIgnored) {
    auto error = PrinterError::Create(table, kErrorGuid, kErrorName);
    HostWrites(kErrorGuid, "OK");
    EXPECT_EQ(StateValue(kErrorGuid), "OK");
    std::vector<std::string> seen;
    error->SetResponseHandler([&](const std::string& r) { seen.push_back(r); });
    HostWrites(kErrorGuid, "No");
    // A later handler replaces the earlier one.
    error->SetResponseHandler([&](const std::string& r) { seen.push_back("second " + r); });
    HostWrites(kErrorGuid, "Yes");
    EXPECT_EQ(seen, (std::vector<std::string>{"No", "second Yes"}));
}

// The weak_ptr observes the error without keeping it alive. Firing update before the reset shows
// the wiring works.
TEST_F(PrinterErrorTest, CallbacksFallSilentOnceTheDetectorIsGone) {
    auto log = std::make_shared<ProbeLog>();
    PropertyCallback update;
    auto detector = ProbeDetector::Create(table, log, &update);
    std::weak_ptr<PrinterError> error = detector->error;
    update(nullptr);
    EXPECT_EQ(log->updates, 1);

    // The detector held the last owner of its error, so the error expires with it.
    detector.reset();
    EXPECT_TRUE(error.expired());
    // The state property stays published; the host's writes and the watched properties'
    // changes reach nothing any more.
    HostWrites(kErrorGuid, "Reactivate");
    HostWrites(kErrorGuid, "OK");
    update(nullptr);
    EXPECT_EQ(log->updates, 1);
    EXPECT_TRUE(log->responses.empty());
    EXPECT_EQ(StateValue(kErrorGuid), "OK");
}

// A second Create on the same table gets the same published property object, not a new one. Host
// writes then go only to the second detector's log.
TEST_F(PrinterErrorTest, ErrorCreatedAgainOnTheSameTableTakesOverThePublishedState) {
    auto firstLog = std::make_shared<ProbeLog>();
    auto first = ProbeDetector::Create(table, firstLog);
    first->error->Activate();
    auto published = State(kErrorGuid);

    // As after a second Init: the old detector goes, a new one is built on the same table.
    first.reset();
    auto secondLog = std::make_shared<ProbeLog>();
    auto second = ProbeDetector::Create(table, secondLog);
    EXPECT_EQ(second->error->GetStateProperty(), published);
    EXPECT_EQ(published->GetValue(), "Active") << "the state carries over until re-evaluated";

    HostWrites(kErrorGuid, "OK");
    EXPECT_EQ(secondLog->responses, std::vector<std::string>{"OK"});
    EXPECT_TRUE(firstLog->responses.empty());
    second->error->Deactivate();
    EXPECT_EQ(State(kErrorGuid)->GetValue(), "Inactive");
}

// The first '|'-separated field is the word and the rest are parameters, with empty fields kept. A
// trailing separator adds an empty last parameter: "Active|" gives {""}. FirstStateField must
// agree with the parsed word.
TEST(StateValueTest, SplitsAtTheSeparatorKeepingEmptyFields) {
    const std::vector<std::pair<std::string, StateValue>> cases = {
        {"Active", {"Active", {}}},
        {"Active|a|b", {"Active", {"a", "b"}}},
        {"", {"", {}}},
        {"|", {"", {""}}},
        {"OK||x|", {"OK", {"", "x", ""}}},
        {"Active|", {"Active", {""}}},
        {"Active|0|0", {"Active", {"0", "0"}}},
        {"Active||x|", {"Active", {"", "x", ""}}},
        {"|a", {"", {"a"}}},
    };
    for (const auto& c : cases) {
        const StateValue parsed = ParseStateValue(c.first);
        EXPECT_EQ(parsed.word, c.second.word) << c.first;
        EXPECT_EQ(parsed.parameters, c.second.parameters) << c.first;
        EXPECT_EQ(FirstStateField(c.first), c.second.word) << c.first;
    }
}

// Only the exact words map to Inactive, Raised (Active and Reactivate) or ResponseError. Anything
// else, including "active" and the empty string, is Answered. IsRaised holds only for Raised;
// IsOutstanding holds for every phase but Inactive.
TEST(StateValueTest, PhasesOfEveryWord) {
    const std::pair<const char*, StatePhase> cases[] = {
        {"Inactive", StatePhase::Inactive}, {"Active", StatePhase::Raised},
        {"Reactivate", StatePhase::Raised}, {"ResponseError", StatePhase::ResponseError},
        {"OK", StatePhase::Answered},       {"Cancel", StatePhase::Answered},
        {"active", StatePhase::Answered},   {"", StatePhase::Answered},
    };
    for (const auto& [word, phase] : cases) {
        EXPECT_EQ(PhaseOf(word), phase) << word;
        EXPECT_EQ(IsRaised(PhaseOf(word)), phase == StatePhase::Raised) << word;
        EXPECT_EQ(IsOutstanding(PhaseOf(word)), phase != StatePhase::Inactive) << word;
    }
}

// The match is case-sensitive: "active" counts as a user response.
TEST(StateValueTest, UserResponsesAreEveryFirstFieldButTheStateWords) {
    for (const std::string word : {"Active", "Inactive", "ResponseError", "Reactivate"}) {
        EXPECT_FALSE(IsUserResponse(word)) << word;
    }
    for (const std::string word : {"OK", "Cancel", "Yes", "No", "Confirm", "active", ""}) {
        EXPECT_TRUE(IsUserResponse(word)) << word;
    }
}

}  // namespace
