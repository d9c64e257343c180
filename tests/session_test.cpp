// The host session in the test's own process (tests/session_harness.h): what its outputs are
// told and on which thread, the one check every answer passes, and occurrences that go on
// across a restart, with a journal and with a state file alone.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/service_notifier.h"
#include "fleet/printer_summary.h"
#include "journal/occurrence_rows.h"
#include "metrics/printer_metrics.h"
#include "platform/utc_time.h"
#include "session/error_watch.h"
#include "tests/session_harness.h"
#include "tests/sqlite_query.h"

namespace {

using namespace std::chrono_literals;

const char kCutter[] = "Sensor cutter cannot find home";
const char kDoor[] = "Switch door open while printing";
const char kReminder[] = "Cutter Maintenance reminder";
const char kScript[] = "Script User Error";

const ErrorStanding& StandingOf(const RaisedErrors& now, const std::string& name) {
    for (const ErrorStanding& standing : now.errors) {
        if (standing.error->name == name) return standing;
    }
    ADD_FAILURE() << "no error " << name;
    static const ErrorStanding none;
    return none;
}

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorel-session-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        harness_.StopHost();
        ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }

    const ErrorWatch::Error& Error(const std::string& name) {
        const ErrorWatch::Error* error = harness_.Host()->Errors().Find(name);
        EXPECT_NE(error, nullptr) << name;
        return *error;
    }
    Status Answer(const std::string& name, const std::string& word, const char* source,
                  const std::string& by = "") {
        return harness_.Host()->Errors().Answer(*Error(name).description, word,
                                                AnswerOrigin{source, by, "", ""});
    }
    RaisedErrors Now() { return harness_.Host()->Snapshot(); }
    // Sets printer properties and waits until the host's outputs have them.
    void Printer(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [property, value] : values) harness_.Set(property, value);
        for (const auto& [property, value] : values) {
            ASSERT_TRUE(harness_.SettleAfterSet(property)) << property << harness_.Timeline();
        }
    }
    std::vector<OccurrenceRow> Occurrences() {
        Result<std::vector<OccurrenceRow>> rows = ReadOccurrences(journal_, OccurrenceFilter{});
        EXPECT_TRUE(rows) << rows.Problem();
        return rows ? std::move(rows).Value() : std::vector<OccurrenceRow>{};
    }
    std::string Query(const std::string& sql) { return QuerySqlite(journal_, sql); }

    std::string dir_;
    std::string journal_;
    SessionHarness harness_;
};

// Every output is told every change, in the order it happened, on one thread that is none of
// the threads that made the changes, with the snapshot as it stands after each.
TEST_F(SessionTest, EveryOutputIsToldInOrderOnTheNewsThread) {
    RecordingObserver first;
    RecordingObserver second;
    ASSERT_TRUE(harness_.StartHost({"", "", {&first, &second}}));
    Printer({{"Cutter Error", "True"}});
    ASSERT_TRUE(Answer(kCutter, "OK", "panel").Ok());
    ASSERT_TRUE(harness_.Settle(
        [](const RaisedErrors& now) { return StandingOf(now, kCutter).value == "OK"; }));
    harness_.DropConnections();
    HostSession* host = harness_.Host();
    ASSERT_TRUE(harness_.Settle([host](const RaisedErrors& now) {
        return host->Reconnections() == 1 && now.link == PrinterLink::Connected;
    }));
    Printer({{"Cutter Error", "False"}});
    ASSERT_TRUE(harness_.Settle([](const RaisedErrors& now) {
        return now.link == PrinterLink::Connected && !StandingOf(now, kCutter).Outstanding();
    }));

    const std::vector<std::string> expected = {
        "link connected",
        "errors",
        std::string("state ") + kCutter + " Active",
        std::string("answer ") + kCutter + " OK",
        std::string("state ") + kCutter + " OK",
        "link reconnecting",
        "link connected",
        std::string("state ") + kCutter + " Inactive",
    };
    EXPECT_EQ(first.What(), expected) << harness_.Timeline();
    EXPECT_EQ(second.What(), first.What());
    std::set<std::thread::id> threads;
    for (const RecordingObserver::Told& told : first.All()) threads.insert(told.thread);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);

    // Each was told with the snapshot after its change.
    const std::vector<RecordingObserver::Told> all = first.All();
    ASSERT_EQ(all.size(), expected.size());
    EXPECT_EQ(all[0].now.link, PrinterLink::Connected);
    EXPECT_EQ(all[1].now.errors.size(), harness_.Host()->Errors().Errors().size());
    EXPECT_TRUE(StandingOf(all[2].now, kCutter).Raised());
    ASSERT_TRUE(StandingOf(all[3].now, kCutter).answer.has_value());
    EXPECT_EQ(StandingOf(all[3].now, kCutter).answer->origin.source, "panel");
    EXPECT_EQ(all[3].now.answers.at({"OK", "panel"}), 1u);
    EXPECT_EQ(all[5].now.link, PrinterLink::Reconnecting);
    EXPECT_FALSE(StandingOf(all[7].now, kCutter).answer.has_value());
}

// One check for every entrance: an answer goes into the state only when the error takes the
// word and stands; a refused one changes nothing and counts nowhere, in the snapshot or in the
// journal.
TEST_F(SessionTest, EveryAnswerPassesOneCheckAndCountsOnceEverywhere) {
    journal_ = dir_ + "/journal.db";
    ASSERT_TRUE(harness_.StartHost({journal_, "", {}}));
    Printer({{"Cutter Usage Counter", "1200"}, {"Cutter Error", "True"}});
    ASSERT_TRUE(StandingOf(Now(), kReminder).Raised());

    const struct {
        const char* error;
        std::string word;
        const char* refusal;  // empty: taken
    } cases[] = {
        {kCutter, "Cancel", "\"Cancel\" is not an answer \"Sensor cutter cannot find home\""},
        {kCutter, "ok", "\"ok\" is not an answer"},
        {kCutter, "OK\xff", "not valid UTF-8"},
        {kDoor, "OK", "\"Switch door open while printing\" is not raised"},
        // Three OKs to the reminder: the first acknowledges it, the others find nothing to
        // answer.
        {kReminder, "OK", ""},
        {kReminder, "OK", "\"Cutter Maintenance reminder\" is not raised"},
        {kReminder, "OK", "is not raised"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.error) + " " + c.word);
        const std::string before = Error(c.error).state->GetValue();
        const Status answered = Answer(c.error, c.word, "mqtt", "night shift");
        ASSERT_TRUE(harness_.Settle());
        if (*c.refusal == '\0') {
            EXPECT_TRUE(answered.Ok()) << answered.Problem();
            continue;
        }
        ASSERT_FALSE(answered.Ok());
        EXPECT_NE(answered.Problem().find(c.refusal), std::string::npos) << answered.Problem();
        EXPECT_EQ(Error(c.error).state->GetValue(), before);
    }
    // The same error of another session is not this one's.
    const std::shared_ptr<const ErrorDescription> stranger =
        std::make_shared<const ErrorDescription>(*Error(kCutter).description);
    EXPECT_EQ(harness_.Host()->Errors().Answer(*stranger, "OK", {"panel", "", "", ""}).Problem(),
              "the error is not this host's");

    const RaisedErrors now = Now();
    EXPECT_FALSE(StandingOf(now, kReminder).Outstanding());
    EXPECT_EQ(now.answers.at({"OK", "mqtt"}), 1u);
    harness_.Host()->Journal()->Flush();
    EXPECT_EQ(Query("SELECT COUNT(*) FROM transitions WHERE kind = 'answered'"), "1");
    // The metrics say what the journal says.
    const std::string page =
        PrinterMetrics("0.1").Page(now, std::nullopt, RaisedErrors::Clock::now());
    EXPECT_NE(page.find("vorel_answers_total{word=\"OK\",source=\"mqtt\"} 1\n"), std::string::npos)
        << page;
}

// A fault raised and answered, the host stopped and started again: the same occurrence, with
// its age and its answer, in every output; the fault that was never answered keeps its age for
// the oldest unanswered fault. A fault that cleared while the host was down is closed, saying
// when the host stopped.
TEST_F(SessionTest, AnOccurrenceGoesOnAcrossARestartWithTheJournal) {
    journal_ = dir_ + "/journal.db";
    ASSERT_TRUE(harness_.StartHost({journal_, "", {}}));
    Printer(
        {{"Cutter Error", "True"}, {"Printhead Open Error", "True"}, {"Print Job Error", "True"}});
    ASSERT_TRUE(Answer(kCutter, "OK", "panel", "ann").Ok());
    ASSERT_TRUE(harness_.Settle(
        [](const RaisedErrors& now) { return StandingOf(now, kCutter).value == "OK"; }));
    const RaisedErrors before = Now();
    const ErrorStanding cutter = StandingOf(before, kCutter);
    const ErrorStanding door = StandingOf(before, kDoor);
    ASSERT_TRUE(cutter.raisedAt && door.raisedAt);
    std::this_thread::sleep_for(300ms);
    harness_.StopHost();

    ASSERT_TRUE(harness_.StartHost({journal_, "", {}}));
    ASSERT_TRUE(harness_.Settle());
    RaisedErrors after = Now();
    for (const ErrorStanding* was : {&cutter, &door}) {
        const ErrorStanding& is = StandingOf(after, was->error->name);
        SCOPED_TRACE(was->error->name);
        EXPECT_EQ(is.occurrence, was->occurrence);
        EXPECT_EQ(is.raisedAt, was->raisedAt);
    }
    // The door's state is as it was, since then; the plugin raised the answered cutter anew,
    // a change at the start, in the same occurrence.
    EXPECT_EQ(StandingOf(after, kDoor).value, "Active");
    EXPECT_EQ(StandingOf(after, kDoor).since, door.since);
    EXPECT_EQ(StandingOf(after, kCutter).value, "Active");
    EXPECT_GT(StandingOf(after, kCutter).since, cutter.since);
    ASSERT_TRUE(StandingOf(after, kCutter).answer.has_value());
    EXPECT_EQ(StandingOf(after, kCutter).answer->origin.by, "ann");
    // Raised anew on the screen, the cutter waits for an answer again: both are unacknowledged.
    EXPECT_EQ(StandingOf(after, kCutter).AlarmNow(), Alarm::Unacknowledged);
    EXPECT_EQ(after.OldestUnacknowledgedFault(), std::min(*cutter.raisedAt, *door.raisedAt));
    const std::string summary = PrinterSummaryJson(after);
    EXPECT_NE(summary.find("\"raised_since\": \"" + platform::Rfc3339Utc(*door.raisedAt) + "\""),
              std::string::npos)
        << summary;
    // One occurrence each in the journal, still open.
    std::vector<OccurrenceRow> rows = Occurrences();
    ASSERT_EQ(rows.size(), 2u);
    for (const OccurrenceRow& row : rows) EXPECT_FALSE(row.cleared) << row.error;

    // The printing ends while the host is down: the door is no fault then.
    harness_.StopHost();
    const auto stopped = RaisedErrors::Clock::now();
    harness_.Set("Print Job Error", "False");
    ASSERT_TRUE(harness_.StartHost({journal_, "", {}}));
    ASSERT_TRUE(harness_.Settle());
    after = Now();
    EXPECT_FALSE(StandingOf(after, kDoor).Outstanding());
    EXPECT_EQ(StandingOf(after, kCutter).occurrence, cutter.occurrence);
    harness_.Host()->Journal()->Flush();
    rows = Occurrences();
    ASSERT_EQ(rows.size(), 2u);
    for (const OccurrenceRow& row : rows) {
        SCOPED_TRACE(row.error);
        EXPECT_EQ(row.cleared, row.error == kDoor);
        EXPECT_EQ(row.clearedWhileDown, row.error == kDoor);
    }
    const OccurrenceRow& closed = rows[0].error == kDoor ? rows[0] : rows[1];
    const int64_t stoppedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(stopped.time_since_epoch()).count();
    EXPECT_LE(closed.hostStopped, stoppedMs);
    EXPECT_GE(closed.hostStopped, stoppedMs - 2000);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM transitions WHERE kind = 'cleared_while_down'"), "1");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM transitions WHERE kind = 'raised'"), "2");
}

// Several open occurrences of one error, as an older host left them after crashes: the newest
// goes on, the others are closed.
TEST_F(SessionTest, AJournalWithSeveralOpenOccurrencesOfOneErrorGoesOnWithTheNewest) {
    journal_ = dir_ + "/journal.db";
    {
        auto opened = AlarmJournal::Open(journal_, JournalLimits{});
        ASSERT_TRUE(opened) << opened.Problem();
        for (int64_t id = 1; id <= 3; ++id) {
            AlarmTransition raised;
            raised.occurrence = id;
            raised.errorGuid = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";
            raised.errorName = kCutter;
            raised.time = RaisedErrors::Clock::now() - std::chrono::minutes(10 - id);
            raised.word = "Active";
            opened.Value()->Append(raised, {});
        }
        opened.Value()->Flush();
    }
    harness_.Set("Cutter Error", "True");
    ASSERT_TRUE(harness_.StartHost({journal_, "", {}}));
    ASSERT_TRUE(harness_.Settle());
    EXPECT_EQ(StandingOf(Now(), kCutter).occurrence, 3);
    harness_.Host()->Journal()->Flush();
    EXPECT_EQ(Query("SELECT id FROM occurrences WHERE cleared_ms IS NULL"), "3");
    EXPECT_EQ(Query("SELECT occurrence FROM transitions WHERE kind = 'cleared_while_down' "
                    "ORDER BY occurrence"),
              "1\n2");
}

// Without a journal, the state file keeps what an occurrence needs: the same age and answer
// after a restart, and nothing of an error that cleared meanwhile.
TEST_F(SessionTest, TheStateFileKeepsOccurrencesWithoutAJournal) {
    const std::string state = dir_ + "/remembered.txt";
    ASSERT_TRUE(harness_.StartHost({"", state, {}}));
    Printer({{"Cutter Error", "True"}, {"ScriptError", "True"}});
    ASSERT_TRUE(Answer(kCutter, "Reactivate", "scenario", "steps:3").Ok());
    ASSERT_TRUE(harness_.Settle(
        [](const RaisedErrors& now) { return StandingOf(now, kCutter).answer.has_value(); }));
    const ErrorStanding cutter = StandingOf(Now(), kCutter);
    const ErrorStanding script = StandingOf(Now(), kScript);
    ASSERT_EQ(cutter.value, "Reactivate");
    std::this_thread::sleep_for(200ms);
    harness_.StopHost();
    harness_.Set("ScriptError", "False");

    ASSERT_TRUE(harness_.StartHost({"", state, {}}));
    ASSERT_TRUE(harness_.Settle());
    const RaisedErrors after = Now();
    EXPECT_EQ(StandingOf(after, kCutter).raisedAt, cutter.raisedAt);
    // The plugin starts with the fault Active again: a change, in the same occurrence.
    EXPECT_EQ(StandingOf(after, kCutter).value, "Active");
    EXPECT_GT(StandingOf(after, kCutter).since, cutter.since);
    ASSERT_TRUE(StandingOf(after, kCutter).answer.has_value());
    EXPECT_EQ(StandingOf(after, kCutter).answer->word, "Reactivate");
    EXPECT_EQ(StandingOf(after, kCutter).answer->origin.by, "steps:3");
    EXPECT_FALSE(StandingOf(after, kScript).Outstanding());
    EXPECT_TRUE(script.raisedAt.has_value());
    // Once the cutter clears, the file forgets it too.
    Printer({{"Cutter Error", "False"}});
    harness_.StopHost();
    std::stringstream kept;
    kept << std::ifstream(state).rdbuf();
    EXPECT_EQ(kept.str().find(RememberedOccurrences::kGroupGuid), std::string::npos) << kept.str();
}

// The status line systemd shows, from the snapshot: what the host is doing, the link and the
// raised errors.
TEST_F(SessionTest, TheServiceStatusIsTheSnapshots) {
    RaisedErrors now;
    EXPECT_EQ(ServiceNotifier::StatusLine(now), "starting: connecting");
    now.link = PrinterLink::Unreachable;
    EXPECT_EQ(ServiceNotifier::StatusLine(now), "waiting for the printer, unreachable so far");
    ASSERT_TRUE(harness_.StartHost({"", "", {}}));
    Printer({{"Cutter Error", "True"}, {"Cutter Usage Counter", "1200"}});
    EXPECT_EQ(ServiceNotifier::StatusLine(Now()),
              "printer connected, 2 errors standing, 2 unacknowledged");
    ASSERT_TRUE(Answer(kReminder, "OK", "panel").Ok());
    ASSERT_TRUE(harness_.Settle());
    EXPECT_EQ(ServiceNotifier::StatusLine(Now()),
              "printer connected, 1 error standing, 1 unacknowledged");
    // An acknowledged fault still stands; it leaves the status when it clears.
    ASSERT_TRUE(Answer(kCutter, "OK", "panel").Ok());
    ASSERT_TRUE(harness_.Settle(
        [](const RaisedErrors& now) { return StandingOf(now, kCutter).value == "OK"; }));
    EXPECT_EQ(ServiceNotifier::StatusLine(Now()),
              "printer connected, 1 error standing, 0 unacknowledged");
    Printer({{"Cutter Error", "False"}});
    EXPECT_EQ(ServiceNotifier::StatusLine(Now()), "printer connected, 0 errors standing");
}

}  // namespace
