#include "errors/raised_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/answer_check.h"
#include "tests/snapshot_fixture.h"

namespace {

const char kCutterJam[] = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";
const char kDoorOpen[] = "EE95874F-B16C-4AF3-829B-0AB9B5C838C4";
const char kScriptError[] = "015C34D2-EE1F-460E-8769-DFED83794B47";
const char kCutterCleaning[] = "DEC2E92E-F5E7-4E61-A0BF-560E490AE22F";
const char kPrintJob[] = "6A60EE4C-4DA4-476D-BDE9-1D337736B4F0";

std::vector<std::string> Guids(const std::vector<const ErrorStanding*>& raised) {
    std::vector<std::string> guids;
    for (const ErrorStanding* entry : raised) guids.push_back(entry->error->guid);
    return guids;
}

TEST(RaisedErrorsTest, NewestFirstAndThePluginsOrderOnATie) {
    const RaisedErrors snapshot = SnapshotOf({{kDoorOpen, "Active", 10},
                                              {kCutterJam, "Active", 30},
                                              {kScriptError, "Active", 10},
                                              {kCutterCleaning, "Active", 20},
                                              {kPrintJob, "Inactive", 40}});
    EXPECT_EQ(Guids(snapshot.RaisedNewestFirst()),
              (std::vector<std::string>{kCutterJam, kCutterCleaning, kDoorOpen, kScriptError}));
    EXPECT_EQ(snapshot.RaisedCount(), 4u);
}

// The printer-level answer: the newest raised error that takes the word, "Reactivate" only on
// faults, as the touch screen's "Check again".
TEST(RaisedErrorsTest, AnAnswerGoesToTheNewestRaisedErrorThatTakesIt) {
    const struct {
        const char* word;
        const char* target;  // null: none
    } cases[] = {
        {"OK", kCutterCleaning},      // a due reminder is acknowledged as on the screen
        {"Reactivate", kDoorOpen},    // checking a reminder again would only hide it
        {"Cancel", kCutterCleaning},  // reminders act on every answer word
        {"Yes", kCutterCleaning},
        {"Maybe", nullptr},  // no error takes it
        {"ok", nullptr},     // exact words only
    };
    const RaisedErrors all = SnapshotOf({{kCutterCleaning, "Active", 40},
                                         {kDoorOpen, "Active", 30},
                                         {kScriptError, "Reactivate", 20},
                                         {kCutterJam, "Active", 10}});
    for (const auto& c : cases) {
        const ErrorStanding* target = all.NewestTaking(c.word);
        if (c.target == nullptr) {
            EXPECT_EQ(target, nullptr) << c.word;
        } else {
            ASSERT_NE(target, nullptr) << c.word;
            EXPECT_EQ(target->error->guid, c.target) << c.word;
        }
    }
    // Among faults alone: Cancel goes past the door, which acts on no answer, to the script
    // error; Reactivate reaches an error that is being checked again already.
    const RaisedErrors faults = SnapshotOf(
        {{kDoorOpen, "Active", 30}, {kScriptError, "Reactivate", 20}, {kCutterJam, "Active", 10}});
    EXPECT_EQ(faults.NewestTaking("Cancel")->error->guid, kScriptError);
    EXPECT_EQ(SnapshotOf({{kScriptError, "Reactivate", 20}, {kCutterJam, "Active", 10}})
                  .NewestTaking("Reactivate")
                  ->error->guid,
              kScriptError);
    EXPECT_EQ(SnapshotOf({}).NewestTaking("OK"), nullptr);
    EXPECT_EQ(SnapshotOf({{kCutterCleaning, "Active", 1}}).NewestTaking("Reactivate"), nullptr);
}

// What the outputs count: each occurrence once, every answer taken by word and source, and the
// oldest fault that nobody answered.
TEST(RaisedErrorsTest, NewsAndAnswersMakeTheCounts) {
    RaisedErrors snapshot = SnapshotOf(
        {{kCutterJam, "Inactive", 0}, {kCutterCleaning, "Inactive", 0}, {kDoorOpen, "Active", 5}});
    const ErrorStanding& jam = snapshot.errors[0];
    const ErrorStanding& cleaning = snapshot.errors[1];
    EXPECT_EQ(snapshot.answers.at({"OK", "mqtt"}), 0u);
    ASSERT_EQ(snapshot.OldestUnacknowledgedFault(), TestMoment(5));

    const auto news = [&](const ErrorStanding& standing, const std::string& value, int second) {
        ErrorNews change{
            standing.error,     value,           standing.state, ParseStateValue(value),
            TestMoment(second), standing.answer, std::nullopt,   0};
        if (IsOutstanding(change.Phase()))
            change.raisedAt = standing.raisedAt.value_or(TestMoment(second));
        snapshot.Apply(change);
    };
    news(jam, "Active", 2);
    news(cleaning, "Active", 3);
    EXPECT_EQ(jam.occurrences, 1u);
    EXPECT_EQ(snapshot.OldestUnacknowledgedFault(), TestMoment(2));
    // Three answers to a reminder count three times, each from where it came.
    for (int i = 0; i < 3; ++i) {
        snapshot.Apply(
            AnswerNews{cleaning.error, AnswerNote{"OK", {"mqtt", "", "", ""}, TestMoment(4)}});
    }
    snapshot.Apply(
        AnswerNews{jam.error, AnswerNote{"Reactivate", {"panel", "ann", "", ""}, TestMoment(6)}});
    EXPECT_EQ(snapshot.answers.at({"OK", "mqtt"}), 3u);
    EXPECT_EQ(snapshot.answers.at({"Reactivate", "panel"}), 1u);
    ASSERT_TRUE(jam.answer.has_value());
    EXPECT_EQ(jam.answer->origin.by, "ann");
    // Checked again and still raised, the cutter still waits.
    EXPECT_EQ(jam.AlarmNow(), Alarm::Unacknowledged);
    EXPECT_EQ(snapshot.OldestUnacknowledgedFault(), TestMoment(2));
    // With an answer word in its state it is acknowledged and waits for nobody, but it stands:
    // the door, raised later, is the oldest unacknowledged now.
    news(jam, "OK", 6);
    EXPECT_EQ(jam.AlarmNow(), Alarm::Acknowledged);
    EXPECT_TRUE(jam.Standing());
    EXPECT_EQ(snapshot.OldestUnacknowledgedFault(), TestMoment(5));
    EXPECT_EQ(snapshot.Counts().faultsStanding, 2u);
    EXPECT_EQ(snapshot.Counts().faultsUnacknowledged, 1u);
    EXPECT_EQ(snapshot.Counts().remindersStanding, 1u);
    news(jam, "Inactive", 7);
    EXPECT_EQ(jam.AlarmNow(), Alarm::Cleared);
    EXPECT_EQ(snapshot.Counts().faultsStanding, 1u);
    EXPECT_FALSE(jam.answer.has_value());
    EXPECT_FALSE(jam.raisedAt.has_value());
    news(jam, "Active", 8);
    EXPECT_EQ(jam.occurrences, 2u);
    EXPECT_FALSE(jam.answer.has_value());
}

// One check for every entrance: the words an error takes, exactly, within bounds, valid UTF-8.
TEST(AnswerCheckTest, OnlyTheErrorsOwnAnswersPass) {
    const RaisedErrors errors = SnapshotOf({{kScriptError, "Active", 0}, {kPrintJob, "Active", 0}});
    const ErrorDescription& script = *errors.errors[0].error;
    const ErrorDescription& job = *errors.errors[1].error;
    EXPECT_EQ(AnswersOf(kScriptError),
              (std::vector<std::string>{"OK", "Cancel", "Yes", "No", "Confirm", "Reactivate"}));
    EXPECT_EQ(AnswersOf(kPrintJob), (std::vector<std::string>{"OK", "Reactivate"}));
    EXPECT_TRUE(AnswersOf("nothing").empty());
    const struct {
        const ErrorDescription* error;
        std::string word;
        const char* refusal;  // empty: accepted; otherwise a part of the reason
    } cases[] = {
        {&script, "OK", ""},
        {&script, "Confirm", ""},
        {&script, "Reactivate", ""},
        {&job, "Reactivate", ""},
        {&job, "OK", ""},
        {&job, "Cancel", "\"Cancel\" is not an answer \"Print Job Error\" takes (OK, Reactivate)"},
        // Exactly the word: no other case, no blanks, no newline, not empty.
        {&script, "ok", "\"ok\" is not an answer"},
        {&script, "OK\n", "\"OK\\n\" is not an answer"},
        {&script, " OK", "is not an answer"},
        {&script, "", "\"\" is not an answer"},
        // State words are the plugin's, not answers.
        {&script, "Inactive", "is not an answer"},
        {&script, "Active", "is not an answer"},
        {&script, "OK|1", "is not an answer"},
        {&script, std::string(64, 'x'), "is not an answer"},
        {&script, std::string(65, 'x'), "payload of 65 bytes is longer than 64"},
        {&script, "O\xc3K", "not valid UTF-8"},
        {&script, "\xed\xa0\x80", "not valid UTF-8"},  // a surrogate
        {&script, "\xc3\xa9", "is not an answer"},     // valid UTF-8, still no answer
    };
    for (const auto& c : cases) {
        const Status checked = CheckAnswerWord(*c.error, c.word);
        if (*c.refusal == '\0') {
            EXPECT_TRUE(checked.Ok()) << c.word << ": " << checked.Problem();
        } else {
            EXPECT_FALSE(checked.Ok()) << c.word;
            EXPECT_NE(checked.Problem().find(c.refusal), std::string::npos)
                << c.word << ": " << checked.Problem();
        }
    }
}

}  // namespace
