// A random run of a host session in the test's own process: raises and clears at the printer,
// answers of every word from every source (taken and refused), lost connections and restarts
// of the host. After each step every output agrees with the session's one snapshot, and the
// snapshot with what happened: the broker's records and summary, the metrics page, systemd's
// status, the journal's open occurrences, and each occurrence's age across restarts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/service_notifier.h"
#include "errors/alarm_state.h"
#include "fleet/error_record.h"
#include "fleet/printer_summary.h"
#include "journal/occurrence_rows.h"
#include "json/json_parser.h"
#include "metrics/printer_metrics.h"
#include "platform/utc_time.h"
#include "session/error_watch.h"
#include "tests/session_harness.h"

namespace {

using Answers = std::map<std::pair<std::string, std::string>, uint64_t>;

// What the printer can be made to do, each flip raising or clearing some error.
const char* const kSwitches[] = {"Cutter Error",    "ScriptError",          "Substrate Out Error",
                                 "Print Job Error", "Printhead Open Error", "Ribbon Stall Error"};
// Sources and words are picked without regard to what each error accepts, so some answers are
// refused; only taken ones are counted.
const char* const kSources[] = {"panel", "mqtt", "scenario"};
const char* const kWords[] = {"OK", "Cancel", "Reactivate", "Confirm", "Maybe"};

// A JSON text read back, or a failed test.
JSONValue Parsed(const std::string& text) {
    // Parsing is done under JSONLock. On failure the test is failed and a default JSONValue
    // returned, so the checks that follow still run.
    std::lock_guard<VorelMutex> hold(JSONLock);
    Result<JSONValue> value = ParseJSONTextQuietly(text.c_str());
    EXPECT_TRUE(value && value.Value().kind == JSONKind::Object) << value.Problem() << ": " << text;
    return value ? std::move(value).Value() : JSONValue();
}

// A missing or non-string member reads as "(none)". That is also the text expected for raised_at
// when nothing is outstanding.
std::string TextOf(const JSONObject& object, const char* name) {
    const JSONValue* member = nullptr;
    return object.Find(name, &member) && member->kind == JSONKind::String ? member->string.str()
                                                                          : "(none)";
}

// A missing or non-integer member reads as -1. Expected counts come from sizes, never negative, so
// -1 never matches one.
int64_t NumberOf(const JSONObject& object, const char* name) {
    const JSONValue* member = nullptr;
    return object.Find(name, &member) && member->kind == JSONKind::Integer ? member->integer : -1;
}

// Times are compared as RFC 3339 UTC text on both sides.
std::string Time(std::chrono::system_clock::time_point time) {
    return platform::Rfc3339Utc(time);
}

// The sample of a series on a metrics page, or -1.
double Sample(const std::string& page, const std::string& series) {
    // Finds the line that starts with the series text and a space, and parses the rest as a
    // number. Example: series vorel_answers_total{word="OK",source="mqtt"} on the line
    // vorel_answers_total{word="OK",source="mqtt"} 2 gives 2. A missing series gives -1.
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
    }
    return -1;
}

// The parameter chooses the memory: true runs with a journal, false with a state file only.
class SessionPropertyTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so pattern then names the new directory.
        char pattern[] = "/tmp/vorel-property-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Exactly one of journal_ and state_ gets a path. The other stays empty, which StartHost
        // takes as none.
        if (GetParam()) {
            journal_ = dir_ + "/journal.db";
        } else {
            state_ = dir_ + "/remembered.txt";
        }
    }
    void TearDown() override {
        // The host is stopped before the directory is removed, so the journal is closed first.
        harness_.StopHost();
        ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }

    void Start() {
        // The ASSERT returns only from Start, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        // answers_ is cleared because it counts answers taken since this host started.
        ASSERT_TRUE(harness_.StartHost({journal_, state_, {}}));
        answers_.clear();
    }

    // Every output read from the snapshot says what the snapshot says; the snapshot says what
    // the state properties hold and what answers were taken.
    void ExpectAgreement(const std::string& step) {
        SCOPED_TRACE(step);
        // Settling first makes the snapshot reflect the printer's properties.
        ASSERT_TRUE(harness_.Settle()) << harness_.Timeline();
        const RaisedErrors now = harness_.Host()->Snapshot();
        // An answer count in the snapshot must equal the test's own tally; a word and source the
        // test never saw taken must read 0.
        for (const auto& [key, count] : now.answers) {
            const auto expected = answers_.find(key);
            EXPECT_EQ(count, expected == answers_.end() ? 0u : expected->second)
                << key.first << " from " << key.second;
        }

        // Raised counts and standing counts are kept apart per kind, since a raised error and a
        // standing alarm are checked separately below.
        size_t faults = 0;
        size_t reminders = 0;
        size_t faultsStanding = 0;
        size_t faultsUnacknowledged = 0;
        size_t remindersStanding = 0;
        size_t unacknowledged = 0;
        const std::string page =
            PrinterMetrics("0.1").Page(now, std::nullopt, RaisedErrors::Clock::now());
        for (const ErrorStanding& standing : now.errors) {
            const ErrorDescription& error = *standing.error;
            SCOPED_TRACE(error.name);
            // After a settle every error must be known.
            ASSERT_TRUE(standing.known);
            if (standing.Raised()) ++(error.IsReminder() ? reminders : faults);
            // raisedAt is present exactly when the error is outstanding.
            EXPECT_EQ(standing.raisedAt.has_value(), standing.Outstanding());
            // Its alarm follows the state word alone: standing until Inactive, acknowledged
            // while an answer word stands.
            const Alarm alarm = standing.AlarmNow();
            EXPECT_EQ(IsStanding(alarm), standing.Outstanding());
            EXPECT_EQ(alarm == Alarm::Acknowledged, standing.Phase() == StatePhase::Answered);
            if (IsStanding(alarm)) {
                ++(error.IsReminder() ? remindersStanding : faultsStanding);
                if (alarm == Alarm::Unacknowledged) {
                    ++unacknowledged;
                    if (!error.IsReminder()) ++faultsUnacknowledged;
                }
                // Records the alarm states reached, for the check at the end of the test; seen_
                // spans every seed.
                seen_.insert(alarm == Alarm::Acknowledged ? "acknowledged while standing"
                                                          : "unacknowledged");
            }
            // Its record on the broker.
            const JSONValue record = Parsed(ErrorRecordJson(RecordOf(standing)));
            EXPECT_EQ(TextOf(record.object, "state"), standing.state.word);
            EXPECT_EQ(TextOf(record.object, "since"), Time(standing.since));
            EXPECT_EQ(TextOf(record.object, "alarm"), AlarmWord(alarm));
            EXPECT_EQ(TextOf(record.object, "kind"), KindWord(error.kind));
            EXPECT_EQ(TextOf(record.object, "raised_at"),
                      standing.Outstanding() ? Time(*standing.raisedAt) : "(none)");
            // Its series on the metrics page.
            const std::string labels =
                "{error=\"" + error.name + "\",guid=\"" + error.guid + "\",kind=\"" +
                (error.IsReminder() ? "maintenance_reminder" : "fault") + "\"}";
            EXPECT_EQ(Sample(page, "vorel_error_raised" + labels), standing.Raised() ? 1 : 0);
            EXPECT_EQ(Sample(page, "vorel_error_standing" + labels), IsStanding(alarm) ? 1 : 0);
        }
        // One answers_total series per word and source in the snapshot.
        for (const auto& [key, count] : now.answers) {
            EXPECT_EQ(Sample(page, "vorel_answers_total{word=\"" + key.first + "\",source=\"" +
                                       key.second + "\"}"),
                      static_cast<double>(count));
        }
        // The summary.
        const JSONValue summary = Parsed(PrinterSummaryJson(now));
        EXPECT_EQ(NumberOf(summary.object, "faults_raised"), static_cast<int64_t>(faults));
        EXPECT_EQ(NumberOf(summary.object, "faults_standing"),
                  static_cast<int64_t>(faultsStanding));
        EXPECT_EQ(NumberOf(summary.object, "faults_unacknowledged"),
                  static_cast<int64_t>(faultsUnacknowledged));
        EXPECT_EQ(NumberOf(summary.object, "maintenance_due"),
                  static_cast<int64_t>(remindersStanding));
        // Every raised reminder must also stand.
        EXPECT_LE(reminders, remindersStanding);
        // systemd's status.
        const size_t standing = faultsStanding + remindersStanding;
        // Example: one error standing, unacknowledged, gives "printer connected, 1 error standing,
        // 1 unacknowledged". None standing gives "printer connected, 0 errors standing", with no
        // count of unacknowledged ones.
        EXPECT_EQ(
            ServiceNotifier::StatusLine(now),
            "printer connected, " + std::to_string(standing) +
                (standing == 1 ? " error standing" : " errors standing") +
                (standing > 0 ? ", " + std::to_string(unacknowledged) + " unacknowledged" : ""));
        // The journal's open occurrences are the errors that stand, one each.
        if (!journal_.empty()) {
            // Flushed, so the rows the session wrote can be read back from the file.
            harness_.Host()->Journal()->Flush();
            const Result<std::vector<OccurrenceRow>> read =
                ReadOccurrences(journal_, OccurrenceFilter{});
            ASSERT_TRUE(read) << read.Problem();
            const std::vector<OccurrenceRow>& rows = read.Value();
            // Open rows keyed by GUID; a second open row for the same GUID fails the test.
            std::map<std::string, const OccurrenceRow*> open;
            for (const OccurrenceRow& row : rows) {
                if (row.cleared) continue;
                EXPECT_TRUE(open.emplace(row.guid, &row).second) << "two open: " << row.error;
            }
            // An error has an open row exactly when it is outstanding. That row must carry its
            // occurrence id and its raise time.
            for (const ErrorStanding& standing : now.errors) {
                const auto found = open.find(standing.error->guid);
                EXPECT_EQ(found != open.end(), standing.Outstanding()) << standing.error->name;
                if (found == open.end() || !standing.Outstanding()) continue;
                EXPECT_EQ(found->second->id, standing.occurrence) << standing.error->name;
                // began holds milliseconds since the epoch; TimePoint turns it into a time point
                // for formatting.
                EXPECT_EQ(Time(TimePoint(found->second->began)), Time(*standing.raisedAt))
                    << standing.error->name;
            }
        }
    }

    static std::chrono::system_clock::time_point TimePoint(int64_t milliseconds) {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds));
    }

    SessionHarness harness_;
    std::string dir_;
    std::string journal_;
    std::string state_;
    Answers answers_;             // taken since the host started
    std::set<std::string> seen_;  // the alarm's states the run went through
};

// Three seeds, each giving the same sequence of steps on every run.
TEST_P(SessionPropertyTest, EveryOutputAgreesWithTheSnapshotAfterARandomRun) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Picks uniformly from 0 to count - 1; count must not be zero.
        const auto pick = [&random](size_t count) {
            return std::uniform_int_distribution<size_t>(0, count - 1)(random);
        };
        // Before each seed's host starts, every switch is turned off and the counter reset.
        for (const char* name : kSwitches) harness_.Set(name, "False");
        harness_.Set("Cutter Usage Counter", "0");
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(ExpectAgreement("start"));
        uint64_t cuts = 0;
        std::set<std::string> acknowledged;  // before a switch is turned off
        for (int step = 0; step < 60; ++step) {
            std::string what;
            // Eleven outcomes: 0 to 2 flip a switch, 3 advances the cutter counter, 4 to 6 answer,
            // 7 and 8 drop the connection, 9 restarts the host, 10 answers while the printer is
            // away.
            switch (pick(11)) {
                case 0:
                case 1:
                case 2: {
                    const char* name = kSwitches[pick(std::size(kSwitches))];
                    // Any value other than "True" flips to "True".
                    const std::string value = harness_.Get(name) == "True" ? "False" : "True";
                    // Before a switch is turned off, the errors acknowledged now are remembered.
                    // One the set then clears counts as cleared after acknowledgement.
                    if (value == "False") {
                        const RaisedErrors before = harness_.Host()->Snapshot();
                        for (const ErrorStanding& error : before.errors) {
                            if (error.AlarmNow() == Alarm::Acknowledged)
                                acknowledged.insert(error.error->name);
                        }
                    }
                    harness_.Set(name, value);
                    // The step stops if the host does not catch up; the timeline goes into the
                    // message.
                    ASSERT_TRUE(harness_.SettleAfterSet(name)) << harness_.Timeline();
                    what = std::string("set ") + name + " " + value;
                    for (const ErrorStanding& error : harness_.Host()->Snapshot().errors) {
                        if (acknowledged.count(error.error->name) != 0 && !error.Standing()) {
                            seen_.insert("cleared after acknowledgement");
                        }
                    }
                    // Cleared every flip, so only acknowledgements seen just before this set
                    // count.
                    acknowledged.clear();
                    break;
                }
                case 3: {
                    // 1200 more cuts each time; after three such steps the counter reads 3600.
                    cuts += 1200;
                    harness_.Set("Cutter Usage Counter", std::to_string(cuts));
                    ASSERT_TRUE(harness_.SettleAfterSet("Cutter Usage Counter"));
                    what = "a cutter's interval of cuts";
                    break;
                }
                case 4:
                case 5:
                case 6: {
                    // Mostly to what stands, now and then to anything.
                    const RaisedErrors now = harness_.Host()->Snapshot();
                    std::vector<const ErrorStanding*> standing;
                    for (const ErrorStanding& error : now.errors) {
                        // Every outstanding error is a target, plus any other one with a chance of
                        // 1 in 8.
                        if (error.Outstanding() || pick(8) == 0) standing.push_back(&error);
                    }
                    // With no target, the step is skipped, including its agreement check.
                    if (standing.empty()) continue;
                    const ErrorStanding& target = *standing[pick(standing.size())];
                    const std::string word = kWords[pick(std::size(kWords))];
                    const char* source = kSources[pick(std::size(kSources))];
                    const Status taken = harness_.Host()->Errors().Answer(
                        *target.error, word,
                        AnswerOrigin{source, "by " + std::string(source), "", ""});
                    // Only taken answers are counted, keyed by word and source, matching the
                    // snapshot's keys.
                    if (taken) ++answers_[{word, source}];
                    what = "answer " + target.error->name + " " + word + " from " + source +
                           (taken ? "" : " (refused: " + taken.Problem() + ")");
                    break;
                }
                case 7:
                case 8: {
                    HostSession* host = harness_.Host();
                    // The wait needs the reconnection count to rise and the link to be up. A
                    // connected link alone could be the old one, seen before the drop took effect.
                    const uint64_t before = host->Reconnections();
                    harness_.DropConnections();
                    ASSERT_TRUE(harness_.Settle([host, before](const RaisedErrors& now) {
                        return host->Reconnections() > before && now.link == PrinterLink::Connected;
                    }));
                    what = "the printer connection lost and back";
                    break;
                }
                case 10: {
                    // The printer away: every answer is refused with the link's word, nothing
                    // of it is written or counted, and the occurrence goes on unanswered.
                    HostSession* host = harness_.Host();
                    // Made unreachable before the drop, so every reconnection attempt gets null
                    // from Connect.
                    harness_.SetReachable(false);
                    harness_.DropConnections();
                    ASSERT_TRUE(harness_.Settle([](const RaisedErrors& now) {
                        return now.link != PrinterLink::Connected;
                    }));
                    const RaisedErrors before = host->Snapshot();
                    // Standing errors are preferred; all errors are used when none stand.
                    std::vector<const ErrorStanding*> candidates;
                    for (const ErrorStanding& error : before.errors) {
                        if (error.Standing()) candidates.push_back(&error);
                    }
                    if (candidates.empty()) {
                        for (const ErrorStanding& error : before.errors) {
                            candidates.push_back(&error);
                        }
                    }
                    const ErrorStanding& target = *candidates[pick(candidates.size())];
                    const std::vector<ErrorAnswer>& words = target.error->answers;
                    // The word comes from the error's own answers, so a refusal comes from the
                    // link, not from the word.
                    const std::string word = words[pick(words.size())].word;
                    const char* source = kSources[pick(std::size(kSources))];
                    const Status taken = host->Errors().Answer(
                        *target.error, word, AnswerOrigin{source, "away", "", ""});
                    EXPECT_FALSE(taken) << target.error->name;
                    const RaisedErrors away = host->Snapshot();
                    if (!taken) {
                        // The refusal must name the link's state as the snapshot reports it.
                        EXPECT_NE(taken.Problem().find(std::string("the printer is ") +
                                                       LinkWord(away.link)),
                                  std::string::npos)
                            << taken.Problem();
                        seen_.insert("refused while the link is down");
                    }
                    const ErrorStanding& after = away.errors[target.error->index];
                    // A refused answer leaves the error's value and occurrence as they were.
                    EXPECT_EQ(after.value, target.value);
                    EXPECT_EQ(after.occurrence, target.occurrence);
                    // Taken before reachability returns, so the wait below needs a new
                    // reconnection. It allows 30 seconds instead of the default 10.
                    const uint64_t reconnections = host->Reconnections();
                    harness_.SetReachable(true);
                    ASSERT_TRUE(harness_.Settle(
                        [host, reconnections](const RaisedErrors& now) {
                            return host->Reconnections() > reconnections &&
                                   now.link == PrinterLink::Connected;
                        },
                        std::chrono::seconds(30)));
                    what = "an answer " + word + " to " + target.error->name + " from " + source +
                           " while the printer was away";
                    break;
                }
                case 9: {
                    // A restart keeps every occurrence that still stands, with its age.
                    const RaisedErrors before = harness_.Host()->Snapshot();
                    harness_.StopHost();
                    ASSERT_NO_FATAL_FAILURE(Start());
                    ASSERT_TRUE(harness_.Settle());
                    const RaisedErrors after = harness_.Host()->Snapshot();
                    // For errors outstanding both before and after, the restart must keep
                    // raisedAt, the occurrence and whether an answer stands, through the journal
                    // or the state file.
                    for (const ErrorStanding& was : before.errors) {
                        const ErrorStanding& is = after.errors[was.error->index];
                        if (!was.Outstanding() || !is.Outstanding()) continue;
                        EXPECT_EQ(is.raisedAt, was.raisedAt) << was.error->name;
                        EXPECT_EQ(is.occurrence, was.occurrence) << was.error->name;
                        EXPECT_EQ(is.answer.has_value(), was.answer.has_value()) << was.error->name;
                    }
                    what = "the host restarted";
                    break;
                }
            }
            ASSERT_NO_FATAL_FAILURE(ExpectAgreement("step " + std::to_string(step) + ": " + what));
        }
        // Every run ends with a jam's whole life: raised, acknowledged while it stands, cleared.
        harness_.Set("Cutter Error", "True");
        ASSERT_TRUE(harness_.SettleAfterSet("Cutter Error"));
        ASSERT_NO_FATAL_FAILURE(ExpectAgreement("the cutter jammed"));
        // This error is expected to be raised by the Cutter Error switch set just above.
        const ErrorWatch::Error* jam =
            harness_.Host()->Errors().Find("Sensor cutter cannot find home");
        ASSERT_NE(jam, nullptr);
        const Status taken = harness_.Host()->Errors().Answer(
            *jam->description, "OK", AnswerOrigin{"mqtt", "by mqtt", "", ""});
        ASSERT_TRUE(taken) << taken.Problem();
        ++answers_[{"OK", "mqtt"}];
        // jam points into the session's error watch and stays valid while this host runs. The
        // predicates capture it by reference.
        const auto jamIs = [&jam](Alarm alarm) {
            return [&jam, alarm](const RaisedErrors& now) {
                return now.errors[jam->description->index].AlarmNow() == alarm;
            };
        };
        ASSERT_TRUE(harness_.Settle(jamIs(Alarm::Acknowledged)));
        ASSERT_NO_FATAL_FAILURE(ExpectAgreement("the jam acknowledged"));
        harness_.Set("Cutter Error", "False");
        ASSERT_TRUE(harness_.SettleAfterSet("Cutter Error"));
        // Settling after the set waits only for the value; this second wait is for the alarm to
        // reach Cleared.
        ASSERT_TRUE(harness_.Settle(jamIs(Alarm::Cleared)));
        seen_.insert("cleared after acknowledgement");
        ASSERT_NO_FATAL_FAILURE(ExpectAgreement("the jam cleared"));
        // Stopped so the next seed resets the printer and starts a fresh host.
        harness_.StopHost();
    }
    // The runs reached every state of an alarm's life that matters to an operator.
    for (const char* state : {"unacknowledged", "acknowledged while standing",
                              "cleared after acknowledgement", "refused while the link is down"}) {
        EXPECT_EQ(seen_.count(state), 1u) << state;
    }
}

// The suffixes name the two memories the test runs with.
INSTANTIATE_TEST_SUITE_P(JournalOrStateFile, SessionPropertyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithJournal" : "WithStateFileOnly";
                         });

}  // namespace
