/*
 * Tests the print head, cutter and wiper maintenance reminders: each reads a usage, raises its
 * error state to Active once usage reaches a threshold of last reported usage plus interval, and
 * clears it when the host writes an answer into that state, which stores the current usage as last
 * reported and so moves the threshold on. Print head and wiper usage is the lifetime counter
 * divided by a divisor; the cutter reads the cut counter as it is. The fixture supplies the
 * property manager, the agent, the helpers that add properties, and the calls that read a state or
 * write the host's answer; tests that need a clean start replace manager and agent before adding
 * properties.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "detector_fixture.h"
#include "detectors/maintenance_reminder_detector_cutter.h"
#include "detectors/maintenance_reminder_detector_print_head.h"
#include "detectors/maintenance_reminder_detector_wiper.h"
#include "detectors/single_bool_error_detector.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"

namespace {

// The error-state guids, the counter, divisor and interval guids the reminders read, and the
// last-reported guids they publish; the tests find properties by these and a group guid.
const std::string kPrintHeadErrorGuid = "BE400C66-E0E3-4406-B56E-165A401C2BD9";
const std::string kCutterErrorGuid = "DEC2E92E-F5E7-4E61-A0BF-560E490AE22F";
const std::string kWiperErrorGuid = "EA500E4D-7E87-417D-B64F-B9941EC65986";
const std::string kLifetimeCounterGuid = "8AF3864D-CD14-42EA-8782-F796BAE36AB1";
const std::string kCutCounterGuid = "1796F48A-7ACF-4B37-838B-A88D31EDFE6E";
const std::string kDivisorGuid = "890AF444-4F6B-44E9-B3F6-EA0239DE6317";
const std::string kPrintHeadIntervalGuid = "FB9F3848-4871-49F8-8216-CA2D8CEE5E61";
const std::string kCutterIntervalGuid = "12A3A54D-B7F1-4A53-85ED-E89181556CEB";
const std::string kWiperIntervalGuid = "55DF21E3-8481-429E-8745-BA080285110E";
const std::string kPrintHeadLastGuid = "0408005B-049A-4D23-B206-FDF6B6CD598E";
const std::string kCutterLastGuid = "D9A1B5D4-944D-413A-B663-67078B5DC4E6";
const std::string kWiperLastGuid = "1CBBB327-CEB4-4BEF-BF90-04EB3B8B5D5A";

using PrintHead = MaintenanceReminderDetectorPrintHead;
using Cutter = MaintenanceReminderDetectorCutter;
using Wiper = MaintenanceReminderDetectorWiper;

class MaintenanceReminderTest : public DetectorFixture {
  protected:
    // The lifetime counter, 64 bits wide and shared by the print head and wiper reminders; tests
    // keep the pointer to move it later.
    std::shared_ptr<UInt64Property> AddLifetimeCounter(uint64_t value) {
        return AddComponentProperty<UInt64Property>(value, kLifetimeCounterGuid, kGroupGeneralGuid);
    }
    std::shared_ptr<UInt32Property> AddUInt32(uint32_t value, const std::string& guid) {
        return AddComponentProperty<UInt32Property>(value, guid, kGroupGeneralGuid);
    }

    // Creates a reminder and evaluates it once, as the suite does.
    template <class D>
    [[nodiscard]] std::shared_ptr<D> Start() {
        // The cast checks that Create built a D, and Update runs the first evaluation so the state
        // is already published when the test reads it.
        auto detector = std::dynamic_pointer_cast<D>(D::Create(agent, table));
        EXPECT_TRUE(detector);
        detector->Update();
        return detector;
    }

    template <class T>
    std::shared_ptr<T> Published(const std::string& guid) {
        // Last-reported values are published in the app messaging group; a missing property or one
        // of another type gives a null pointer.
        return std::dynamic_pointer_cast<T>(table->Find(guid, kGroupAppMessagingGuid));
    }
};

// Usage is the counter divided by the divisor without the fraction: 1049999 / 300 gives 3499,
// below the 3500 interval, while 1050000 / 300 gives 3500 and raises. A divisor of zero or a
// missing one falls back to 300.
TEST_F(MaintenanceReminderTest, PrintHeadUsageIsTheCounterDividedByTheDivisor) {
    struct Case {
        uint64_t counter;
        bool hasDivisor;
        uint32_t divisor;
        uint32_t expectedDivisor;
        std::string state;
    };
    const std::vector<Case> cases = {
        {1049999, true, 300, 300, "Inactive"},  // usage 3499
        {1050000, true, 300, 300, "Active"},    // usage 3500
        {1049999, true, 0, 300, "Inactive"},    // 0 means 300
        {1050000, false, 0, 300, "Active"},     // missing means 300
        {349999, true, 100, 100, "Inactive"},   // usage 3499
        {350000, true, 100, 100, "Active"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        // Each case starts from an empty table and a fresh agent, so no property of the previous
        // case is found.
        manager = std::make_shared<PublishingPropertyManager>();
        table = manager;
        recorder = std::make_shared<RecordingAgent>();
        agent = recorder;
        AddLifetimeCounter(cases[i].counter);
        if (cases[i].hasDivisor) AddUInt32(cases[i].divisor, kDivisorGuid);
        AddUInt32(3500, kPrintHeadIntervalGuid);
        auto reminder = Start<PrintHead>();
        EXPECT_EQ(reminder->GetDivisor(), cases[i].expectedDivisor);
        EXPECT_EQ(reminder->GetThreshold(), 3500u);
        EXPECT_EQ(StateValue(kPrintHeadErrorGuid), cases[i].state);
    }
}

// Without interval properties each reminder falls back to 3500, 1200 or 7500, and publishes that
// default as a property so the host can see and change it.
TEST_F(MaintenanceReminderTest, MissingIntervalIsPublishedWithItsDefault) {
    AddLifetimeCounter(0);
    auto printHead = Start<PrintHead>();
    auto cutter = Start<Cutter>();
    auto wiper = Start<Wiper>();
    struct Expect {
        uint32_t interval;
        std::string guid;
        std::string name;
    };
    const std::vector<Expect> expected = {
        {3500, kPrintHeadIntervalGuid, "Printhead Maintenance reminder interval"},
        {1200, kCutterIntervalGuid, "Cutter Maintenance reminder interval"},
        {7500, kWiperIntervalGuid, "Wiper Maintenance reminder interval"},
    };
    const std::vector<uint32_t> intervals = {printHead->GetInterval(), cutter->GetInterval(),
                                             wiper->GetInterval()};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(intervals[i], expected[i].interval);
        // The published default sits under the printer component guid and the interval guid joined
        // by a hyphen, in the general group.
        auto fallback = std::dynamic_pointer_cast<UInt32Property>(
            table->Find(kPrinterComponentGuid + "-" + expected[i].guid, kGroupGeneralGuid));
        ASSERT_TRUE(fallback) << expected[i].name;
        EXPECT_EQ(fallback->GetValue(), expected[i].interval);
        EXPECT_EQ(fallback->GetName(), expected[i].name);
        EXPECT_EQ(fallback->GetGroupName(), "General");
    }
    // Nothing raised, the counter (missing for the cutter) being below every threshold.
    for (const auto& guid : {kPrintHeadErrorGuid, kCutterErrorGuid, kWiperErrorGuid}) {
        EXPECT_EQ(StateValue(guid), "Inactive");
    }
}

// Counter 1200000 over the default divisor 300 is usage 4000, past 3500; any answer, even one with
// text after a bar, stores 4000 and moves the threshold to 4000 + 3500 = 7500.
TEST_F(MaintenanceReminderTest, EveryUserResponseAcknowledgesInUsageUnits) {
    for (const std::string response : {"OK", "Cancel", "Yes", "No", "Confirm", "Later|x"}) {
        SCOPED_TRACE(response);
        manager = std::make_shared<PublishingPropertyManager>();
        table = manager;
        recorder = std::make_shared<RecordingAgent>();
        agent = recorder;
        auto counter = AddLifetimeCounter(1200000);  // usage 4000
        AddUInt32(3500, kPrintHeadIntervalGuid);
        auto reminder = Start<PrintHead>();
        ASSERT_EQ(StateValue(kPrintHeadErrorGuid), "Active");

        HostWrites(kPrintHeadErrorGuid, response);
        EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Inactive");
        auto last = Published<UInt64Property>(kPrintHeadLastGuid);
        ASSERT_TRUE(last);
        EXPECT_EQ(last, reminder->GetLastReported());
        EXPECT_EQ(last->GetValue(), 4000u);
        EXPECT_EQ(reminder->GetThreshold(), 7500u);

        // One record per real change, with the exact change line.
        const auto records = manager->TakeRecords();
        // Exactly one record, for the last-reported property, naming it, its group and the new
        // value 4000.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].changeLine,
                  "DDBEF7F4-B738-4AAB-8B04-91C603752F24:0408005B-049A-4D23-B206-FDF6B6CD598E|"
                  "App messaging:Last reported printhead maintenance reminder=4000");
        EXPECT_EQ(records[0].sourceName, L"PublishingPropertyManager");

        // Answering again at the same usage changes nothing to record.
        HostWrites(kPrintHeadErrorGuid, "OK");
        // The second answer stores the same 4000, so there is no change to record.
        EXPECT_TRUE(manager->TakeRecords().empty());
        // 2249999 / 300 is 7499, one short of 7500; 2250000 / 300 reaches it.
        counter->SetValue(2249999);  // usage 7499
        EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Inactive");
        counter->SetValue(2250000);  // usage 7500
        EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Active");
    }
}

// Words for states, with or without a suffix, are not answers: last reported stays 0 and the
// threshold stays 3500.
TEST_F(MaintenanceReminderTest, StateWordsAcknowledgeNothing) {
    auto counter = AddLifetimeCounter(1200000);
    AddUInt32(3500, kPrintHeadIntervalGuid);
    auto reminder = Start<PrintHead>();
    for (const std::string word :
         {"Active", "Inactive", "ResponseError", "Reactivate", "Active|p"}) {
        HostWrites(kPrintHeadErrorGuid, word);
        EXPECT_EQ(reminder->GetLastReported()->GetValue(), 0u) << word;
        EXPECT_EQ(reminder->GetThreshold(), 3500u) << word;
    }
    EXPECT_TRUE(manager->TakeRecords().empty());
}

// Usage 3500 reaches the threshold; after that no counter value, not even 0, clears the state
// without an answer.
TEST_F(MaintenanceReminderTest, RaisedReminderStaysRaisedUntilAnswered) {
    auto counter = AddLifetimeCounter(1050000);
    AddUInt32(300, kDivisorGuid);
    AddUInt32(3500, kPrintHeadIntervalGuid);
    auto detector = Start<PrintHead>();
    EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Active");
    for (const uint64_t value : {1050001ull, 10ull, 0ull, 99999999ull}) {
        counter->SetValue(value);
        EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Active") << value;
    }
}

// The cutter uses the cut counter with no divisor: 1199 and a drop to 5 stay below the 1200
// threshold, and only 1200 raises.
TEST_F(MaintenanceReminderTest, CounterGoingDownRaisesNothingUntilItClimbsBack) {
    auto counter = AddUInt32(1000, kCutCounterGuid);
    AddUInt32(1200, kCutterIntervalGuid);
    auto detector = Start<Cutter>();
    for (const uint32_t value : {1199u, 5u, 1199u}) {
        counter->SetValue(value);
        EXPECT_EQ(StateValue(kCutterErrorGuid), "Inactive") << value;
    }
    counter->SetValue(1200);
    EXPECT_EQ(StateValue(kCutterErrorGuid), "Active");
}

TEST_F(MaintenanceReminderTest, ReactivateStaysUntilTheNextAnswer) {
    auto counter = AddLifetimeCounter(0);
    AddUInt32(3500, kPrintHeadIntervalGuid);
    auto detector = Start<PrintHead>();
    // Below the threshold a reminder never clears itself, so the host's word stays.
    HostWrites(kPrintHeadErrorGuid, "Reactivate");
    EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Reactivate");
    counter->SetValue(3500 * 300);  // due: Activate leaves "Reactivate" in place
    EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Reactivate");
    HostWrites(kPrintHeadErrorGuid, "OK");
    EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Inactive");
}

// With interval 0 the threshold after an answer is the usage itself, 10, so the next Update finds
// usage at the threshold and raises again; an answer at 11 moves it to 11, and 12 raises.
TEST_F(MaintenanceReminderTest, ZeroIntervalRaisesAgainRightAfterAnAcknowledgement) {
    auto counter = AddUInt32(10, kCutCounterGuid);
    AddUInt32(0, kCutterIntervalGuid);
    auto cutter = Start<Cutter>();
    EXPECT_EQ(StateValue(kCutterErrorGuid), "Active");
    HostWrites(kCutterErrorGuid, "OK");
    EXPECT_EQ(cutter->GetThreshold(), 10u);
    EXPECT_EQ(StateValue(kCutterErrorGuid), "Inactive");
    cutter->Update();
    EXPECT_EQ(StateValue(kCutterErrorGuid), "Active");
    counter->SetValue(11);
    HostWrites(kCutterErrorGuid, "OK");
    EXPECT_EQ(cutter->GetThreshold(), 11u);
    counter->SetValue(12);
    EXPECT_EQ(StateValue(kCutterErrorGuid), "Active");
}

// The last-reported value is stored before the reminder is made, so creation applies it:
// 4294967000 + 1200 wraps in 32 bits to 904, and the cut counter 1000 is already past it.
TEST_F(MaintenanceReminderTest, CutterThresholdWrapsIn32Bits) {
    manager->StoreValue(kGroupAppMessagingGuid, kCutterLastGuid, "4294967000");
    AddUInt32(1000, kCutCounterGuid);
    AddUInt32(1200, kCutterIntervalGuid);
    auto cutter = Start<Cutter>();
    EXPECT_EQ(cutter->GetLastReported()->GetValue(), 4294967000u);
    EXPECT_EQ(cutter->GetThreshold(), 904u);
    EXPECT_EQ(StateValue(kCutterErrorGuid), "Active");
}

// Usage 3000000 / 300 = 10000 raises both. Answering the print head moves only its threshold, to
// 13500; the wiper keeps 7500 and its last reported 0 until its own answer, which moves it to
// 10000 + 7500 = 17500.
TEST_F(MaintenanceReminderTest, PrintHeadAndWiperShareOnlyTheCounter) {
    auto counter = AddLifetimeCounter(3000000);  // usage 10000
    AddUInt32(3500, kPrintHeadIntervalGuid);
    AddUInt32(7500, kWiperIntervalGuid);
    auto printHead = Start<PrintHead>();
    auto wiper = Start<Wiper>();
    EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Active");
    EXPECT_EQ(StateValue(kWiperErrorGuid), "Active");

    HostWrites(kPrintHeadErrorGuid, "OK");
    EXPECT_EQ(printHead->GetThreshold(), 13500u);
    EXPECT_EQ(wiper->GetThreshold(), 7500u);
    EXPECT_EQ(StateValue(kWiperErrorGuid), "Active");
    EXPECT_EQ(Published<UInt64Property>(kWiperLastGuid)->GetValue(), 0u);

    HostWrites(kWiperErrorGuid, "OK");
    counter->SetValue(13500 * 300 - 1);
    EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Inactive");
    counter->SetValue(13500 * 300);
    EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Active");
    EXPECT_EQ(StateValue(kWiperErrorGuid), "Inactive");  // its threshold is 17500
}

// The first run stores 4000 on answering; the second run loads it before the reminder is made, so
// at the same usage 4000 the threshold starts at 7500 and nothing is raised.
TEST_F(MaintenanceReminderTest, AcknowledgementSurvivesARestart) {
    const std::string path = ::testing::TempDir() + "reminder_restart.txt";
    std::remove(path.c_str());
    // First run: the reminder is due, the user answers, the host saves what it remembers.
    {
        auto counter = AddLifetimeCounter(1200000);  // usage 4000
        AddUInt32(3500, kPrintHeadIntervalGuid);
        auto detector = Start<PrintHead>();
        ASSERT_EQ(StateValue(kPrintHeadErrorGuid), "Active");
        HostWrites(kPrintHeadErrorGuid, "OK");
        // The answer's single record is processed before the remembered values are saved.
        EXPECT_EQ(manager->ProcessRecords(nullptr), 1u);
        ASSERT_TRUE(manager->SaveRememberedValues(path));
    }
    // Second run: fresh manager and agent, same printer values.
    manager = std::make_shared<PublishingPropertyManager>();
    table = manager;
    recorder = std::make_shared<RecordingAgent>();
    agent = recorder;
    EXPECT_EQ(manager->LoadRememberedValues(path)->loaded, 1u);
    AddLifetimeCounter(1200000);
    AddUInt32(3500, kPrintHeadIntervalGuid);
    auto reminder = Start<PrintHead>();
    EXPECT_EQ(Published<UInt64Property>(kPrintHeadLastGuid)->GetValue(), 4000u);
    EXPECT_EQ(reminder->GetThreshold(), 7500u);
    EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Inactive");
    // Applying the stored value was quiet: nothing to record.
    EXPECT_TRUE(manager->TakeRecords().empty());
    // A third run saved from here keeps the value, though it never changed in this run.
    ASSERT_TRUE(manager->SaveRememberedValues(path));
    auto third = std::make_shared<PublishingPropertyManager>();
    EXPECT_EQ(third->LoadRememberedValues(path)->loaded, 1u);
    EXPECT_TRUE(third->HasStoredValue(kGroupAppMessagingGuid, kPrintHeadLastGuid));
    std::remove(path.c_str());
}

// A second reminder built while the first property is still published gets its own last-reported
// property, yet answers still reach it through the error state it took over.
TEST_F(MaintenanceReminderTest, SecondSuiteKeepsWorkingWithItsOwnProperty) {
    auto counter = AddLifetimeCounter(1200000);
    AddUInt32(3500, kPrintHeadIntervalGuid);
    auto first = Start<PrintHead>();
    auto published = Published<UInt64Property>(kPrintHeadLastGuid);
    first.reset();
    // Building again: the tracked publication refuses the new last-reported property.
    auto second = Start<PrintHead>();
    EXPECT_NE(second->GetLastReported(), published);
    EXPECT_EQ(Published<UInt64Property>(kPrintHeadLastGuid), published);
    // The error state, unlike it, is taken over: the host keeps seeing the live one.
    EXPECT_EQ(second->error->GetStateProperty(), State(kPrintHeadErrorGuid));
    HostWrites(kPrintHeadErrorGuid, "OK");
    EXPECT_EQ(second->GetLastReported()->GetValue(), 4000u);
    EXPECT_EQ(second->error->GetStateProperty()->GetValue(), "Inactive");
}

// Once the reminder is gone, neither a counter past the threshold nor an answer changes state or
// the last-reported value it left behind.
TEST_F(MaintenanceReminderTest, DestroyedReminderIgnoresCounterAndAnswers) {
    auto counter = AddLifetimeCounter(0);
    AddUInt32(3500, kPrintHeadIntervalGuid);
    auto reminder = Start<PrintHead>();
    auto last = reminder->GetLastReported();
    reminder.reset();
    counter->SetValue(1200000);
    EXPECT_EQ(StateValue(kPrintHeadErrorGuid), "Inactive");
    HostWrites(kPrintHeadErrorGuid, "OK");
    EXPECT_EQ(last->GetValue(), 0u);
}

// The printer's updates arrive on the agent's thread while the host writes answers into the
// state properties on its own; the detectors must neither race nor dead-lock, and must end in
// a state consistent with the last values.
TEST_F(MaintenanceReminderTest, PrinterUpdatesAndHostAnswersOnDifferentThreads) {
    const std::string overtempErrorGuid = "87B28400-0A44-4DF6-8228-77F1019F2061";
    const std::string overtempGuid = "583003D8-FD30-4A86-9CBB-D06C985CFB14";
    auto counter = AddLifetimeCounter(0);
    auto cuts = AddUInt32(0, kCutCounterGuid);
    // Divisor 1 makes the print head and wiper usage equal to the counter, so after the run last
    // reported is the final counter value, 3000.
    AddUInt32(1, kDivisorGuid);
    AddUInt32(50, kPrintHeadIntervalGuid);
    AddUInt32(70, kWiperIntervalGuid);
    AddUInt32(30, kCutterIntervalGuid);
    auto overtemp = AddComponentProperty<BoolProperty>(false, overtempGuid, kGroupErrorGuid);
    std::vector<std::shared_ptr<ErrorDetector>> detectors = {
        PrintHead::Create(agent, table), Cutter::Create(agent, table), Wiper::Create(agent, table),
        SingleBoolErrorDetector::Create(agent, table, overtempErrorGuid, "Overtemp", overtempGuid,
                                        "Printhead Overtemp Error", kGroupErrorGuid,
                                        kGroupErrorName, kPrinterComponentGuid)};
    for (const auto& detector : detectors) detector->Update();

    constexpr int kIterations = 3000;
    std::atomic<bool> stop{false};
    std::atomic<size_t> consumed{0};
    // Drains records as they come while the printer and host threads write, checking that
    // processing runs alongside them.
    std::thread consumer([&] {
        while (!stop.load()) {
            if (manager->WaitForRecords(5)) consumed += manager->ProcessRecords(nullptr);
        }
    });
    // Each step moves both counters and toggles the overtemperature flag, true on every third
    // step.
    std::thread printer([&] {
        for (int i = 1; i <= kIterations; ++i) {
            counter->FromString(std::to_string(i));
            cuts->FromString(std::to_string(i));
            overtemp->FromString(i % 3 == 0 ? "True" : "False");
        }
    });
    const std::vector<std::string> errors = {kPrintHeadErrorGuid, kCutterErrorGuid, kWiperErrorGuid,
                                             overtempErrorGuid};
    const std::vector<std::string> words = {"OK", "Reactivate", "Cancel", "Inactive"};
    for (size_t i = 0; i < static_cast<size_t>(kIterations); ++i) {
        // The error index cycles every write and the word every four writes, so each state
        // receives every word in turn.
        HostWrites(errors[i % errors.size()], words[(i / errors.size()) % words.size()]);
    }
    printer.join();

    // Quiet again: one answer and one evaluation settle every reminder.
    for (const auto& guid : {kPrintHeadErrorGuid, kCutterErrorGuid, kWiperErrorGuid}) {
        // Yes acknowledges at usage 3000, moving each threshold past it by the interval, so the
        // reminder clears and stays clear.
        HostWrites(guid, "Yes");
        EXPECT_EQ(StateValue(guid), "Inactive") << guid;
    }
    // The host's last word may still stand in the boolean error's state.
    HostWrites(overtempErrorGuid, "Inactive");
    // A final evaluation over every detector with the last printer values: the reminders stay
    // below their thresholds, and the boolean detector raises again from its flag.
    for (const auto& detector : detectors) detector->Update();
    for (const auto& guid : {kPrintHeadErrorGuid, kCutterErrorGuid, kWiperErrorGuid}) {
        EXPECT_EQ(StateValue(guid), "Inactive") << guid;
    }
    EXPECT_EQ(StateValue(overtempErrorGuid), "Active");  // kIterations is a multiple of 3
    EXPECT_EQ(Published<UInt64Property>(kPrintHeadLastGuid)->GetValue(), uint64_t{kIterations});
    EXPECT_EQ(Published<UInt32Property>(kCutterLastGuid)->GetValue(), uint32_t{kIterations});

    stop = true;
    consumer.join();
    // Records written after the consumer's last wait are processed here, so none are left
    // uncounted.
    consumed += manager->ProcessRecords(nullptr);
    EXPECT_GT(consumed.load(), 0u);
    std::string value;
    // The wiper's last-reported value, processed like the others, is remembered as 3000.
    ASSERT_TRUE(manager->GetRememberedValue(kGroupAppMessagingGuid, kWiperLastGuid, value));
    EXPECT_EQ(value, std::to_string(kIterations));
}

}  // namespace
