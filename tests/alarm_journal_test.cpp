// The alarm journal against real SQLite files: occurrences from news and answers, the files it
// refuses or keeps aside, what survives a kill, and the history and the events read from it.
#include "journal/alarm_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/child_process.h"
#include "errors/error_description.h"
#include "journal/history_report.h"
#include "journal/journal_events.h"
#include "journal/journal_limits.h"
#include "journal/journal_pruning.h"
#include "journal/occurrence_tracker.h"
#include "json/json_parser.h"
#include "json/json_string_literal.h"
#include "tests/sqlite_query.h"

namespace {

using namespace std::chrono_literals;

const char kCutter[] = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";
const char kMismatch[] = "418ECBFB-4DA0-490D-9520-D89F84108B47";
const char kMediaOut[] = "D8004577-2FCF-4BDA-95D3-7388A87B3E95";

// The table's times are local: a zone of its own for a test (POSIX rules, no zone files needed),
// the one before back after it.
class LocalZone {
  public:
    explicit LocalZone(const char* zone) {
        const char* before = ::getenv("TZ");
        if (before != nullptr) before_ = before;
        hadOne_ = before != nullptr;
        ::setenv("TZ", zone, 1);
    }
    ~LocalZone() {
        if (hadOne_) {
            ::setenv("TZ", before_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }

  private:
    std::string before_;
    bool hadOne_ = false;
};

// Central European: 2026-12-13T10:00:00Z is 11:00:00 there, in winter time.
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// 2026-12-13T10:00:00Z plus seconds.
std::chrono::system_clock::time_point At(double seconds) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1797156000000LL)) +
           std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

// A time as the history's bounds take it.
JournalTime Ms(std::chrono::system_clock::time_point time) {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(time);
}

std::shared_ptr<const ErrorDescription> Error(const char* guid) {
    return std::make_shared<const ErrorDescription>(DescribeError(0, *FindErrorReference(guid)));
}

ErrorNews News(const std::shared_ptr<const ErrorDescription>& error, const std::string& before,
               const std::string& now, double seconds) {
    return ErrorNews{
        error,        now, ParseStateValue(before), ParseStateValue(now), At(seconds), std::nullopt,
        std::nullopt, 0};
}

// The tracker fills in the occurrence of the news it is told.
ErrorNews Tell(OccurrenceTracker& tracker, ErrorNews news) {
    tracker.News(news);
    return news;
}

// "kind occurrence word [source by]" per transition.
std::string Line(const AlarmTransition& t) {
    std::string line =
        std::string(TransitionKindName(t.kind)) + " " + std::to_string(t.occurrence) + " " + t.word;
    for (const std::string& parameter : t.parameters) line += " |" + parameter;
    if (!t.origin.source.empty()) line += " (" + t.origin.source + ", " + t.origin.by + ")";
    return line;
}

TEST(OccurrenceTrackerTest, NewsAndAnswersMakeOccurrencesInTheOrderAPersonTellsThem) {
    std::vector<std::string> lines;
    OccurrenceTracker tracker(7, [&](const AlarmTransition& t) { lines.push_back(Line(t)); });
    const auto cutter = Error(kCutter);
    const auto mismatch = Error(kMismatch);
    const AnswerOrigin night{"mqtt", "night shift", "", ""};
    const AnswerOrigin panel{"panel", "", "", ""};

    // Raised, answered from the broker, cleared by the printer.
    Tell(tracker, News(cutter, "Inactive", "Active", 1));
    tracker.BeforeAnswer(*cutter, "OK", night, At(2));
    Tell(tracker, News(cutter, "Active", "OK", 2));
    tracker.AfterAnswer(*cutter, "OK", "OK", At(2));
    Tell(tracker, News(cutter, "OK", "Inactive", 5));
    // A second occurrence; "Reactivate" clears it while it is being written: the clear comes
    // after what the re-evaluation gave.
    Tell(tracker, News(cutter, "Inactive", "Active", 6));
    tracker.BeforeAnswer(*cutter, "Reactivate", panel, At(7));
    Tell(tracker, News(cutter, "Active", "Reactivate", 7));
    Tell(tracker, News(cutter, "Reactivate", "Inactive", 7));
    tracker.AfterAnswer(*cutter, "Reactivate", "Inactive", At(7));
    // Parameters that change while raised; the same ones again are no transition.
    Tell(tracker, News(mismatch, "Inactive", "Active|1|1", 8));
    Tell(tracker, News(mismatch, "Active|1|1", "Active|2|2", 9));
    Tell(tracker, News(mismatch, "Active|2|2", "Reactivate|2|2", 9));
    Tell(tracker, News(mismatch, "Reactivate|2|2", "Inactive", 10));
    // An answer written into an error that cleared meanwhile begins an occurrence of its own,
    // which ends with the write when no news of it comes.
    tracker.BeforeAnswer(*cutter, "OK", panel, At(11));
    tracker.AfterAnswer(*cutter, "OK", "Inactive", At(11));

    EXPECT_EQ(lines, (std::vector<std::string>{
                         "raised 7 Active",
                         "answered 7 OK (mqtt, night shift)",
                         "cleared 7 ",
                         "raised 8 Active",
                         "reevaluation_asked 8 Reactivate (panel, )",
                         "reevaluated 8 Inactive",
                         "cleared 8 ",
                         "raised 9 Active |1 |1",
                         "parameters_changed 9  |2 |2",
                         "cleared 9 ",
                         "answered 10 OK (panel, )",
                         "cleared 10 ",
                     }));
}

class AlarmJournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/alarm_journal_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/journal.db";
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0); }

    // The file names in the folder.
    std::set<std::string> Files() {
        std::set<std::string> names;
        FILE* list = ::popen(("ls -A '" + folder_ + "'").c_str(), "r");
        char line[512];
        while (list != nullptr && std::fgets(line, sizeof line, list) != nullptr) {
            std::string name = line;
            name.pop_back();
            names.insert(name);
        }
        if (list != nullptr) ::pclose(list);
        return names;
    }

    std::string Query(const std::string& sql) { return QuerySqlite(path_, sql); }

    // Runs one statement on the journal with text bound to ?1, as a hand at the shell would.
    void Tamper(const std::string& sql, const std::string& text) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    std::vector<std::string> History(const HistoryQuery& query) {
        std::vector<std::string> lines;
        const Status written = WriteHistory(path_, query, [&](const std::string& line) {
            lines.push_back(line);
            return true;
        });
        EXPECT_TRUE(written) << written.Problem();
        return lines;
    }

    // Opens the journal, tells a tracker on it what happens, and waits for the commits.
    void Record(const std::function<void(OccurrenceTracker& tracker)>& happenings) {
        auto opening = AlarmJournal::Open(path_, JournalLimits{});
        ASSERT_TRUE(opening) << opening.Problem();
        AlarmJournal& journal = *opening.Value();
        OccurrenceTracker tracker(journal.NextOccurrence(),
                                  [&](const AlarmTransition& t) { journal.Append(t, {}); });
        happenings(tracker);
        journal.Flush();
    }

    // Two occurrences of the cutter error and one of the mismatch, as a host records them.
    void RecordAShift() {
        Record([](OccurrenceTracker& tracker) {
            const auto cutter = Error(kCutter);
            const auto mismatch = Error(kMismatch);
            Tell(tracker, News(cutter, "Inactive", "Active", 0));
            tracker.BeforeAnswer(*cutter, "OK", {"mqtt", "night shift", "jam \"A\", cleared", ""},
                                 At(4));
            // A later answer is no first answer.
            tracker.BeforeAnswer(*cutter, "OK", {"panel", "day shift", "", ""}, At(6));
            Tell(tracker, News(cutter, "Active", "Inactive", 10));
            Tell(tracker, News(mismatch, "Inactive", "Active|7|8", 20));
            Tell(tracker, News(cutter, "Inactive", "Active", 30));
            // Check again is an answer as much as OK is.
            tracker.BeforeAnswer(*cutter, "Reactivate", {"panel", "", "", ""}, At(32));
            Tell(tracker, News(cutter, "Active", "Reactivate", 32));
            Tell(tracker, News(cutter, "Reactivate", "Inactive", 36));
            tracker.AfterAnswer(*cutter, "Reactivate", "Inactive", At(36));
        });
    }

    std::string folder_;
    std::string path_;
};

TEST_F(AlarmJournalTest, HistoryAndSummaryAsTheShiftLeadReadsThem) {
    const LocalZone zone(kCentralEurope);
    RecordAShift();
    const struct {
        HistoryQuery query;
        std::vector<std::string> lines;
    } cases[] = {
        // Titles and labels as the screen shows them, times in the local zone, the comment last.
        {{},
         {"ID  RAISED                   ERROR                          ANSWER       FROM   BY      "
          "     TO ANSWER  CLEARED                  TO CLEAR  COMMENT",
          "1   2026-12-13 11:00:00 CET  Cutter jammed                  OK           mqtt   night "
          "shift  4.000 s    2026-12-13 11:00:10 CET  10.000 s  jam \"A\", cleared",
          "2   2026-12-13 11:00:20 CET  Media and ribbon do not match  -            -      -       "
          "     -          -                        -         -",
          "3   2026-12-13 11:00:30 CET  Cutter jammed                  Check again  panel  -       "
          "     2.000 s    2026-12-13 11:00:36 CET  6.000 s   -"}},
        // Quotes in a field are doubled; the title and the label come last.
        {{HistoryQuery::Format::Csv, false, std::nullopt, std::nullopt, kCutter},
         {"id,error,guid,raised,answer,source,by,comment,to_answer_s,cleared,to_clear_s,"
          "host_down_at_clear,title,answer_label",
          "1,Sensor cutter cannot find home,9FB14D87-6D7E-482C-A5C6-2C82EB087F28,"
          "2026-12-13T10:00:00.000Z,OK,mqtt,night shift,\"jam \"\"A\"\", cleared\",4.000,"
          "2026-12-13T10:00:10.000Z,10.000,,Cutter jammed,OK",
          "3,Sensor cutter cannot find home,9FB14D87-6D7E-482C-A5C6-2C82EB087F28,"
          "2026-12-13T10:00:30.000Z,Reactivate,panel,,,2.000,2026-12-13T10:00:36.000Z,6.000,,"
          "Cutter jammed,Check again"}},
        {{HistoryQuery::Format::Json, false, Ms(At(15)), Ms(At(25)), ""},
         {"{\"id\": 2, \"error\": \"Memory media and ribbon mismatch\", \"title\": \"Media and "
          "ribbon do not match\", \"guid\": \"418ECBFB-4DA0-490D-9520-D89F84108B47\", \"raised\": "
          "\"2026-12-13T10:00:20.000Z\", \"parameters\": [\"7\", \"8\"], \"answer\": null, "
          "\"answer_label\": null, \"source\": null, \"by\": null, \"comment\": null, "
          "\"answered\": null, \"to_answer_s\": null, \"cleared\": null, \"to_clear_s\": null, "
          "\"host_down_at_clear\": null}"}},
        {{HistoryQuery::Format::Json, false, Ms(At(25)), std::nullopt, ""},
         {"{\"id\": 3, \"error\": \"Sensor cutter cannot find home\", \"title\": \"Cutter "
          "jammed\", \"guid\": \"9FB14D87-6D7E-482C-A5C6-2C82EB087F28\", \"raised\": "
          "\"2026-12-13T10:00:30.000Z\", \"parameters\": [], \"answer\": \"Reactivate\", "
          "\"answer_label\": \"Check again\", \"source\": \"panel\", \"by\": \"\", "
          "\"comment\": \"\", \"answered\": \"2026-12-13T10:00:32.000Z\", \"to_answer_s\": "
          "2.000, \"cleared\": \"2026-12-13T10:00:36.000Z\", \"to_clear_s\": 6.000, "
          "\"host_down_at_clear\": null}"}},
        // The median of two is their mean; the 95th percentile lies between them. By title.
        {{HistoryQuery::Format::Table, true, std::nullopt, std::nullopt, ""},
         {"ERROR                          COUNT  STANDING  ACKNOWLEDGED  CLEARED  ANSWERED  TO "
          "ANSWER P50  TO ANSWER P95  TO CLEAR P50  TO CLEAR P95",
          "Cutter jammed                  2      0         0             2        2         3.000 "
          "s        3.900 s        8.000 s       9.800 s",
          "Media and ribbon do not match  1      1         0             0        0         -      "
          "        -              -             -"}},
        {{HistoryQuery::Format::Json, true, std::nullopt, std::nullopt, kCutter},
         {"{\"error\": \"Sensor cutter cannot find home\", \"title\": \"Cutter jammed\", "
          "\"count\": 2, \"standing\": 0, \"acknowledged\": 0, \"answered\": 2, "
          "\"to_answer_p50_s\": 3.000, \"to_answer_p95_s\": 3.900, \"cleared\": 2, "
          "\"to_clear_p50_s\": 8.000, \"to_clear_p95_s\": 9.800}"}},
    };
    for (const auto& c : cases) EXPECT_EQ(History(c.query), c.lines);
    // The newest so many are the last lines of the whole, in the same order and to the byte;
    // more than there are is all of them.
    HistoryQuery json;
    json.format = HistoryQuery::Format::Json;
    const std::vector<std::string> all = History(json);
    ASSERT_EQ(all.size(), 3u);
    for (const size_t newest : {size_t{1}, size_t{2}, size_t{3}, size_t{50}}) {
        json.newest = newest;
        const auto kept = static_cast<std::ptrdiff_t>(std::min(newest, all.size()));
        EXPECT_EQ(History(json), std::vector<std::string>(all.end() - kept, all.end())) << newest;
    }
    // Bounds far off: past the end of the clock's nanoseconds (2262), and before the epoch. And
    // on an occurrence's raise (the mismatch at 20 s): since takes it, until does not, so that
    // adjacent windows count each occurrence once.
    const auto time = [](const char* text) { return ParseHistoryTime("--since", text).Value(); };
    const struct {
        std::optional<JournalTime> since;
        std::optional<JournalTime> until;
        size_t rows;
    } bounds[] = {
        {time("3000-01-01"), std::nullopt, 0},
        {std::nullopt, time("3000-01-01"), 3},
        {time("1900-01-01"), time("9999-12-31T23:59:59.999Z"), 3},
        {std::nullopt, time("1900-01-01"), 0},
        {Ms(At(15)), Ms(At(20)), 0},
        {Ms(At(20)), Ms(At(25)), 1},
        {Ms(At(20)), Ms(At(20)), 0},
        {Ms(At(0)), Ms(At(20)), 1},
        {Ms(At(20)), Ms(At(30)), 1},
    };
    for (const auto& b : bounds) {
        SCOPED_TRACE(&b - bounds);
        EXPECT_EQ(History({HistoryQuery::Format::Csv, false, b.since, b.until, ""}).size(),
                  b.rows + 1);
    }
    // The same journal opened again goes on with new ids.
    auto again = AlarmJournal::Open(path_, JournalLimits{});
    ASSERT_TRUE(again) << again.Problem();
    EXPECT_EQ(again.Value()->NextOccurrence(), 4);
}

// The alarm's words per error: of its occurrences, which still stand, which of those someone
// acknowledged (an answer word, with no Check again and no new raise after it), which cleared.
// And the table's rows as a person on site reads them.
TEST_F(AlarmJournalTest, TheSummarySaysWhatStandsWhatIsAcknowledgedAndWhatCleared) {
    const LocalZone zone(kCentralEurope);
    Record([](OccurrenceTracker& tracker) {
        const auto cutter = Error(kCutter);
        const auto mismatch = Error(kMismatch);
        const auto mediaOut = Error(kMediaOut);
        // Answered and cleared.
        Tell(tracker, News(cutter, "Inactive", "Active", 0));
        tracker.BeforeAnswer(*cutter, "OK", {"panel", "", "", ""}, At(1));
        Tell(tracker, News(cutter, "Active", "OK", 1));
        Tell(tracker, News(cutter, "OK", "Inactive", 2));
        // Answered, then checked again while the jam holds: it waits again.
        Tell(tracker, News(cutter, "Inactive", "Active", 10));
        tracker.BeforeAnswer(*cutter, "OK", {"panel", "", "", ""}, At(11));
        Tell(tracker, News(cutter, "Active", "OK", 11));
        tracker.BeforeAnswer(*cutter, "Reactivate", {"panel", "", "", ""}, At(12));
        Tell(tracker, News(cutter, "OK", "Reactivate", 12));
        tracker.AfterAnswer(*cutter, "Reactivate", "Reactivate", At(12));
        // Answered, then raised anew with other numbers: it waits again.
        Tell(tracker, News(mismatch, "Inactive", "Active|1|1", 20));
        tracker.BeforeAnswer(*mismatch, "OK", {"mqtt", "", "", ""}, At(21));
        Tell(tracker, News(mismatch, "Active|1|1", "OK", 21));
        Tell(tracker, News(mismatch, "OK", "Active|2|2", 22));
        // Answered and still standing: acknowledged. A comment on two lines.
        Tell(tracker, News(mediaOut, "Inactive", "Active", 30));
        tracker.BeforeAnswer(*mediaOut, "OK", {"mqtt", "night shift", "roll\nordered", ""}, At(31));
        Tell(tracker, News(mediaOut, "Active", "OK", 31));
    });
    const struct {
        HistoryQuery query;
        std::vector<std::string> lines;
    } cases[] = {
        {{HistoryQuery::Format::Table, true, std::nullopt, std::nullopt, ""},
         {"ERROR                          COUNT  STANDING  ACKNOWLEDGED  CLEARED  ANSWERED  TO "
          "ANSWER P50  TO ANSWER P95  TO CLEAR P50  TO CLEAR P95",
          "Cutter jammed                  2      1         0             1        2         1.000 "
          "s        1.000 s        2.000 s       2.000 s",
          "Media and ribbon do not match  1      1         0             0        1         1.000 "
          "s        1.000 s        -             -",
          "Media out                      1      1         1             0        1         1.000 "
          "s        1.000 s        -             -"}},
        {{HistoryQuery::Format::Json, true, std::nullopt, std::nullopt, ""},
         {"{\"error\": \"Sensor cutter cannot find home\", \"title\": \"Cutter jammed\", "
          "\"count\": 2, \"standing\": 1, \"acknowledged\": 0, \"answered\": 2, "
          "\"to_answer_p50_s\": 1.000, \"to_answer_p95_s\": 1.000, \"cleared\": 1, "
          "\"to_clear_p50_s\": 2.000, \"to_clear_p95_s\": 2.000}",
          "{\"error\": \"Memory media and ribbon mismatch\", \"title\": \"Media and ribbon do "
          "not match\", \"count\": 1, \"standing\": 1, \"acknowledged\": 0, \"answered\": 1, "
          "\"to_answer_p50_s\": 1.000, \"to_answer_p95_s\": 1.000, \"cleared\": 0, "
          "\"to_clear_p50_s\": null, \"to_clear_p95_s\": null}",
          "{\"error\": \"Sensor media out\", \"title\": \"Media out\", \"count\": 1, "
          "\"standing\": 1, \"acknowledged\": 1, \"answered\": 1, \"to_answer_p50_s\": 1.000, "
          "\"to_answer_p95_s\": 1.000, \"cleared\": 0, \"to_clear_p50_s\": null, "
          "\"to_clear_p95_s\": null}"}},
        {{HistoryQuery::Format::Csv, true, std::nullopt, std::nullopt, ""},
         {"error,count,answered,to_answer_p50_s,to_answer_p95_s,cleared,to_clear_p50_s,"
          "to_clear_p95_s,title,standing,acknowledged",
          "Sensor cutter cannot find home,2,2,1.000,1.000,1,2.000,2.000,Cutter jammed,1,0",
          "Memory media and ribbon mismatch,1,1,1.000,1.000,0,,,Media and ribbon do not match,1,0",
          "Sensor media out,1,1,1.000,1.000,0,,,Media out,1,1"}},
        {{HistoryQuery::Format::Table, false, Ms(At(25)), std::nullopt, ""},
         {"ID  RAISED                   ERROR      ANSWER  FROM  BY           TO ANSWER  CLEARED  "
          "TO CLEAR  COMMENT",
          "4   2026-12-13 11:00:30 CET  Media out  OK      mqtt  night shift  1.000 s    -        "
          "-         roll ordered"}},
    };
    for (const auto& c : cases) EXPECT_EQ(History(c.query), c.lines);
}

// The parameters column holds the JSON list the journal's writer made. A row changed by hand
// (or damaged) must not break the JSON lines around it: the history and the events parse the
// column and write it anew, null where it is no list, and the other formats do not change.
TEST_F(AlarmJournalTest, TamperedParametersLeaveTheHistoryAndTheEventsValidJson) {
    RecordAShift();
    const std::vector<HistoryQuery> others = {
        {},
        {HistoryQuery::Format::Csv, false, std::nullopt, std::nullopt, ""},
        {HistoryQuery::Format::Table, true, std::nullopt, std::nullopt, ""},
        {HistoryQuery::Format::Csv, true, std::nullopt, std::nullopt, ""},
        {HistoryQuery::Format::Json, true, std::nullopt, std::nullopt, ""},
    };
    std::vector<std::vector<std::string>> untouched;
    for (const HistoryQuery& query : others) untouched.push_back(History(query));
    const HistoryQuery mismatch{HistoryQuery::Format::Json, false, Ms(At(15)), Ms(At(25)), ""};
    const std::string head =
        "{\"id\": 2, \"error\": \"Memory media and ribbon mismatch\", \"title\": \"Media and "
        "ribbon do not match\", \"guid\": \"418ECBFB-4DA0-490D-9520-D89F84108B47\", \"raised\": "
        "\"2026-12-13T10:00:20.000Z\", \"parameters\": ";
    const std::string tail =
        ", \"answer\": null, \"answer_label\": null, \"source\": null, \"by\": null, \"comment\": "
        "null, "
        "\"answered\": null, \"to_answer_s\": null, \"cleared\": null, \"to_clear_s\": null, "
        "\"host_down_at_clear\": null}";
    const struct {
        std::string stored;
        std::string written;
    } cases[] = {
        {"[1,", "null"},
        {"", "null"},
        {"[\"7\"] [\"8\"]", "null"},
        {"\"7\"", "null"},
        {"{\"a\": [1]}", "null"},
        {"17", "null"},
        {"[\"7\", \"8\"]", "[\"7\", \"8\"]"},
        {"[\"7\",\"8\"]", "[\"7\", \"8\"]"},
        {"[\"a\\\"b\", 1, null, [true], {\"x\": 2.5}]",
         "[\"a\\\"b\", 1, null, [true], {\"x\": 2.5}]"},
        {"[\"\xff\\u0001\", 'raw']", "[\"\\ufffd\\u0001\", \"raw\"]"},
        {"[\"\"], \"x\": [\"", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Tamper("UPDATE occurrences SET parameters = ?1", c.stored);
        Tamper("UPDATE transitions SET parameters = ?1", c.stored);
        EXPECT_EQ(History(mismatch), std::vector<std::string>{head + c.written + tail});
        for (size_t i = 0; i < others.size(); ++i) EXPECT_EQ(History(others[i]), untouched[i]);

        const auto reader = JournalEventReader::Open(path_, "line-1");
        ASSERT_TRUE(reader) << reader.Problem();
        const Result<std::vector<JournalEvent>> read = reader.Value()->Read(0, 100);
        ASSERT_TRUE(read) << read.Problem();
        const std::vector<JournalEvent>& events = read.Value();
        EXPECT_EQ(events.size(), 9u);  // the shift's transitions
        for (const JournalEvent& event : events) {
            EXPECT_NE(event.json.find(", \"parameters\": " + c.written + ", \"word\": "),
                      std::string::npos)
                << event.json;
            EXPECT_TRUE(IsWellFormedUtf8(event.json)) << event.json;
            std::lock_guard<VorelMutex> hold(JSONLock);
            const Result<JSONValue> parsed = ParseJSONTextQuietly(event.json.c_str());
            EXPECT_TRUE(parsed && parsed->kind == JSONKind::Object)
                << event.json << ": " << parsed.Problem();
        }
    }
}

TEST_F(AlarmJournalTest, FilesThatAreNoJournalAreRefusedOrKeptAsideWithEveryByte) {
    const std::string text = "remembered=1\nnot a database\n";
    // The bytes of a file, empty when there is none.
    const auto bytesOf = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    };
    // A database whose last commit is only in its write-ahead log, as a host killed before the
    // log was folded into the file leaves it; its log's bytes.
    const char kLogged[] = "committed, in the write-ahead log only";
    std::string log;
    const auto withLog = [&](const std::string& path) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        const std::string steps =
            "PRAGMA journal_mode=WAL; CREATE TABLE kept (what TEXT); CREATE TABLE other (x); "
            "INSERT INTO other VALUES (1); PRAGMA wal_checkpoint(TRUNCATE); "
            "INSERT INTO kept VALUES ('" +
            std::string(kLogged) + "')";
        ASSERT_EQ(sqlite3_exec(db, steps.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
        ASSERT_EQ(QuerySqlite(path, "SELECT what FROM kept"), kLogged);
        log = bytesOf(path + "-wal");
        ASSERT_FALSE(log.empty());
    };
    // Overwrites one page of the file at path with garbage.
    const auto spoil = [](const std::string& path, long page) {
        const long size = std::stol(QuerySqlite(path, "PRAGMA page_size"));
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp((page - 1) * size);
        file << std::string(static_cast<size_t>(size), '\xff');
    };
    const struct {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* refusal;  // empty: kept aside and a new journal started
        // What the kept file holds; null: not looked at.
        std::function<void(const std::string& aside)> kept = nullptr;
    } cases[] = {
        {"a text file", [&](const std::string& path) { std::ofstream(path) << text; }, "",
         [&](const std::string& aside) { EXPECT_EQ(bytesOf(aside), text); }},
        {"a damaged database",
         [&](const std::string& path) {
             std::ofstream(path) << std::string("SQLite format 3\0", 16) << std::string(4000, 'x');
         },
         ""},
        // Damaged in a page the log does not hold: the check folds the log into the file
        // before it goes aside.
        {"a damaged database whose last commit is in its write-ahead log",
         [&](const std::string& path) {
             withLog(path);
             spoil(path, std::stol(QuerySqlite(
                             path, "SELECT rootpage FROM sqlite_master WHERE name = 'other'")));
         },
         "",
         [&](const std::string& aside) {
             EXPECT_EQ(QuerySqlite(aside, "SELECT what FROM kept"), kLogged);
         }},
        // Its head overwritten, the file is no database at all: its log goes aside with it.
        {"a database overwritten at its head beside its write-ahead log",
         [&](const std::string& path) {
             withLog(path);
             spoil(path, 1);
         },
         "",
         [&](const std::string& aside) {
             const std::string kept = bytesOf(aside + "-wal");
             EXPECT_TRUE(kept == log) << kept.size() << " bytes kept of " << log.size();
             EXPECT_NE(kept.find(kLogged), std::string::npos);
             EXPECT_EQ(::access((aside + "-shm").c_str(), F_OK), 0);
         }},
        {"a directory", [](const std::string& path) { ::mkdir(path.c_str(), 0700); },
         "is a directory"},
        {"a FIFO", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); },
         "is not a regular file"},
        {"a read-only file",
         [&](const std::string& path) {
             std::ofstream(path) << text;
             ::chmod(path.c_str(), 0444);
         },
         "is read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'/*").c_str()), 0);
        c.make(path_);
        std::string notice;
        auto opening = AlarmJournal::Open(path_, JournalLimits{},
                                          [&](Severity severity, const std::string& line) {
                                              EXPECT_EQ(severity, Severity::Warning);
                                              notice += line;
                                          });
        if (*c.refusal != '\0') {
            EXPECT_FALSE(opening);
            EXPECT_NE(opening.Problem().find(c.refusal), std::string::npos) << opening.Problem();
            EXPECT_EQ(opening.Problem().find('\n'), std::string::npos);
            EXPECT_EQ(Files(), std::set<std::string>{"journal.db"});
            continue;
        }
        ASSERT_TRUE(opening) << opening.Problem();
        EXPECT_NE(notice.find("kept aside as " + path_ + ".damaged-"), std::string::npos) << notice;
        opening.Value().reset();
        // What the file held is there, byte for byte, under the other name.
        const std::string aside = notice.substr(notice.find(path_ + ".damaged-"));
        if (c.kept) c.kept(aside.substr(0, aside.find(',')));
        EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(Query("SELECT COUNT(*) FROM occurrences"), "0");
    }
    // A device node.
    auto device = AlarmJournal::Open("/dev/null", JournalLimits{});
    EXPECT_FALSE(device);
    EXPECT_NE(device.Problem().find("not a regular file"), std::string::npos) << device.Problem();
    // A missing journal has no history.
    const Status written =
        WriteHistory(folder_ + "/none.db", {}, [](const std::string&) { return true; });
    EXPECT_FALSE(written);
    EXPECT_EQ(written.Problem(), folder_ + "/none.db: no journal there");
}

// A journal written by an older host is brought to this version when a host opens it: it gets
// an id where it had none, and an occurrence whose first answer was Check again shows it, as it
// would now.
TEST_F(AlarmJournalTest, AnOlderJournalIsBroughtForward) {
    const struct {
        int version;
        const char* back;  // what makes the journal of this version
    } cases[] = {
        {3, "ALTER TABLE replacements DROP COLUMN restored_last_seq; PRAGMA user_version = 3"},
        {2,
         "DROP INDEX transitions_unsent; DROP TABLE replacements; DROP TABLE journal; "
         "UPDATE occurrences SET first_answer_ms = NULL, first_answer_word = NULL, "
         "first_answer_source = NULL WHERE id = 3; PRAGMA user_version = 2"},
        {1,
         "DROP INDEX transitions_unsent; DROP TABLE replacements; DROP TABLE journal; "
         "DROP TABLE host_runs; ALTER TABLE transitions DROP COLUMN host_stopped_ms; "
         "UPDATE occurrences SET first_answer_ms = NULL, first_answer_word = NULL, "
         "first_answer_source = NULL WHERE id = 3; PRAGMA user_version = 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_EQ(std::system(("rm -f '" + path_ + "'*").c_str()), 0);
        RecordAShift();
        const std::string id = Query("SELECT id FROM journal");
        // Hosts before version 3 left no lock file.
        if (c.version < 3) ::unlink((path_ + ".lock").c_str());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, c.back, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
        ASSERT_EQ(Query("PRAGMA user_version"), std::to_string(c.version));

        auto opened = AlarmJournal::Open(path_, JournalLimits{});
        ASSERT_TRUE(opened) << opened.Problem();
        EXPECT_EQ(Query("PRAGMA user_version"), "4");
        EXPECT_EQ(Query("SELECT id FROM journal"), opened.Value()->Id());
        EXPECT_EQ(opened.Value()->Id().size(), 36u);
        EXPECT_EQ(opened.Value()->Id() == id, c.version == 3);
        const std::vector<std::string> rows =
            History({HistoryQuery::Format::Csv, false, std::nullopt, std::nullopt, ""});
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_NE(rows[3].find(",Reactivate,panel,,,2.000,"), std::string::npos) << rows[3];
        // Its events name it, and nothing tells of a journal replaced.
        const auto reader = JournalEventReader::Open(path_, "line-1");
        ASSERT_TRUE(reader) << reader.Problem();
        const Result<std::vector<JournalEvent>> read = reader.Value()->Read(0, 100);
        ASSERT_TRUE(read) << read.Problem();
        EXPECT_EQ(read->size(), 9u);
        EXPECT_NE(read->front().json.find("\"journal\": \"" + opened.Value()->Id() + "\""),
                  std::string::npos);
    }
}

// One host per journal: a second one is refused with one line that names the journal and the
// host that has it, and the lock goes with the host that held it, by SIGKILL too.
TEST_F(AlarmJournalTest, OneHostPerJournalAndAKillLetsItGo) {
    const std::string inUse = path_ + " is in use by another host (pid ";
    {
        auto first = AlarmJournal::Open(path_, JournalLimits{});
        ASSERT_TRUE(first) << first.Problem();
        const auto second = AlarmJournal::Open(path_, JournalLimits{});
        ASSERT_FALSE(second);
        EXPECT_EQ(second.Problem(), inUse + std::to_string(::getpid()) + ")");
    }
    EXPECT_TRUE(AlarmJournal::Open(path_, JournalLimits{}));

    Result<std::unique_ptr<ChildProcess>> started = ChildProcess::Fork(
        [this]() -> int {
            auto holding = AlarmJournal::Open(path_, JournalLimits{});
            if (!holding || ::write(STDOUT_FILENO, "open\n", 5) != 5) return 2;
            for (;;) ::pause();
        },
        ChildProcess::Settings{});
    ASSERT_TRUE(started) << started.Problem();
    const std::unique_ptr<ChildProcess> child = std::move(started).Value();
    const int output = child->TakeOutput();
    char said[8] = {};
    ASSERT_EQ(::read(output, said, sizeof said), 5);
    const auto refused = AlarmJournal::Open(path_, JournalLimits{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Problem(), inUse + std::to_string(child->Pid()) + ")");
    child->Stop(SIGKILL);
    ::close(output);
    EXPECT_TRUE(AlarmJournal::Open(path_, JournalLimits{}));
}

// One host per journal file, however a path reaches it: through a symlink to it or to its
// folder, or through a hard link, a second host is refused with the pid and the path of the one
// that holds it, before it writes anything; another journal beside it is free. The holder is
// this process or another one; a holder that was killed leaves a lock the next host takes over,
// with the journal as it was.
TEST_F(AlarmJournalTest, OneHostPerJournalFileHoweverAPathReachesIt) {
    std::string id;
    {
        auto created = AlarmJournal::Open(path_, JournalLimits{});
        ASSERT_TRUE(created) << created.Problem();
        id = created.Value()->Id();
    }
    ASSERT_EQ(::symlink(path_.c_str(), (folder_ + "/link.db").c_str()), 0);
    ASSERT_EQ(::symlink(folder_.c_str(), (folder_ + "/folder").c_str()), 0);
    ASSERT_EQ(::link(path_.c_str(), (folder_ + "/hard.db").c_str()), 0);
    const struct {
        const char* what;
        std::string path;
        bool sameJournal;
    } cases[] = {
        {"the same path", path_, true},
        {"a symlink to it", folder_ + "/link.db", true},
        {"a symlink to its folder", folder_ + "/folder/journal.db", true},
        {"a hard link", folder_ + "/hard.db", true},
        {"another journal", folder_ + "/other.db", false},
    };
    const std::string transitions = "SELECT COUNT(*) FROM transitions";
    const auto refusals = [&](pid_t holder) {
        const std::string count = Query(transitions);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const auto second = AlarmJournal::Open(c.path, JournalLimits{});
            if (!c.sameJournal) {
                EXPECT_TRUE(second) << second.Problem();
                continue;
            }
            ASSERT_FALSE(second);
            const std::string as = c.path == path_ ? "" : ", as " + path_;
            EXPECT_EQ(second.Problem(), c.path + " is in use by another host (pid " +
                                            std::to_string(holder) + as + ")");
        }
        // None of them wrote a row, nor a log of its own beside a path of its own.
        EXPECT_EQ(Query(transitions), count);
        EXPECT_EQ(Files().count("hard.db-wal"), 0u);
    };

    {
        SCOPED_TRACE("held by this process");
        auto holding = AlarmJournal::Open(path_, JournalLimits{});
        ASSERT_TRUE(holding) << holding.Problem();
        refusals(::getpid());
        // The holder goes on writing after the refusals.
        AlarmTransition t;
        t.occurrence = holding.Value()->NextOccurrence();
        t.kind = TransitionKind::Raised;
        t.errorGuid = kCutter;
        t.errorName = "Sensor cutter cannot find home";
        t.time = At(0);
        holding.Value()->Append(t, {});
        holding.Value()->Flush();
        EXPECT_EQ(holding.Value()->LastProblem(), "");
        EXPECT_EQ(Query(transitions), "1");
    }

    Result<std::unique_ptr<ChildProcess>> started = ChildProcess::Fork(
        [this]() -> int {
            auto holding = AlarmJournal::Open(path_, JournalLimits{});
            if (!holding || ::write(STDOUT_FILENO, "open\n", 5) != 5) return 2;
            for (;;) ::pause();
        },
        ChildProcess::Settings{});
    ASSERT_TRUE(started) << started.Problem();
    const std::unique_ptr<ChildProcess> child = std::move(started).Value();
    const int output = child->TakeOutput();
    char said[8] = {};
    ASSERT_EQ(::read(output, said, sizeof said), 5);
    {
        SCOPED_TRACE("held by another process");
        refusals(child->Pid());
    }
    child->Stop(SIGKILL);
    ::close(output);
    // Its lock went with it; what it noted stays, and names the same journal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto taken = AlarmJournal::Open(c.path, JournalLimits{});
        ASSERT_TRUE(taken) << taken.Problem();
        EXPECT_EQ(taken.Value()->Id() == id, c.sameJournal);
        const auto reader = JournalEventReader::Open(c.path, "line-1");
        ASSERT_TRUE(reader) << reader.Problem();
        const Result<std::vector<JournalEvent>> read = reader.Value()->Read(0, 100);
        ASSERT_TRUE(read) << read.Problem();
        for (const JournalEvent& event : read.Value()) {
            EXPECT_EQ(event.json.find("journal_replaced"), std::string::npos) << event.json;
        }
    }
    // The lock file beside the journal names the last holder, by its pid and its path.
    std::ifstream line(path_ + ".lock");
    std::string noted;
    std::getline(line, noted);
    EXPECT_EQ(noted.rfind("pid=" + std::to_string(::getpid()) + " file=", 0), 0u) << noted;
    EXPECT_NE(noted.find(" journal=" + id + " last_seq=1 sent_through=0 path=" + folder_ +
                         "/folder/journal.db"),
              std::string::npos)
        << noted;

    // A file that is no journal is kept aside, and the lock goes to the new journal at the path.
    std::ofstream(path_, std::ios::trunc) << "notes\n";
    auto anew = AlarmJournal::Open(path_, JournalLimits{});
    ASSERT_TRUE(anew) << anew.Problem();
    const std::string hard = folder_ + "/hard.db";
    ASSERT_EQ(::unlink(hard.c_str()), 0);
    ASSERT_EQ(::link(path_.c_str(), hard.c_str()), 0);
    const auto second = AlarmJournal::Open(hard, JournalLimits{});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.Problem(), hard + " is in use by another host (pid " +
                                    std::to_string(::getpid()) + ", as " + path_ + ")");
}

// Every journal has an id of its own, which its events carry. One that takes the place of the
// journal the host before noted at the path (deleted, kept aside, another one put there, an
// older copy of it put back) begins with an event that names that journal and how far its
// events went, from the mark beside the journal; a restart keeps the id and says nothing. The
// older copy goes on under an id of its own, since the seqs after its last one were given
// already, and the event says the seq it came back to.
TEST_F(AlarmJournalTest, AJournalThatTakesAnothersPlaceSaysWhatWasLost) {
    const auto damage = [](const std::string& path) {
        std::ofstream(path, std::ios::trunc)
            << std::string("SQLite format 3\0", 16) << std::string(4000, 'x');
    };
    const auto remove = [](const std::string& path) {
        for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
    };
    // A journal of another host, to be put in this one's place.
    const std::string other = folder_ + "/other.db";
    std::string otherId;
    {
        auto opened = AlarmJournal::Open(other, JournalLimits{});
        ASSERT_TRUE(opened) << opened.Problem();
        otherId = opened.Value()->Id();
    }
    std::string id;
    int64_t lastSeq = 0;
    int64_t sentThrough = 0;
    // The journal as a backup took it, with its last seq then.
    const std::string copy = folder_ + "/copy.db";
    int64_t copiedLastSeq = 0;
    const auto copyAside = [&](const std::string& path) {
        std::ofstream(copy, std::ios::binary) << std::ifstream(path, std::ios::binary).rdbuf();
        copiedLastSeq = lastSeq;
    };
    const auto putBack = [&](const std::string& path) {
        remove(path);
        std::ofstream(path, std::ios::binary) << std::ifstream(copy, std::ios::binary).rdbuf();
    };
    const struct {
        const char* what;
        std::function<void(const std::string& path)> before;
        int transitions;     // appended in this run
        int published;       // of the run's events, the first so many are marked published
        const char* reason;  // of the journal_replaced event; empty: none
        bool previousKnown;  // the event names the journal before
        bool sameId;
    } cases[] = {
        {"a first start", [](const std::string&) {}, 3, 2, "", false, false},
        {"a restart", [](const std::string&) {}, 2, 1, "", false, true},
        {"a restart after a backup", copyAside, 3, 3, "", false, true},
        {"the backup put back", putBack, 1, 1, "restored", true, false},
        {"a deleted journal", remove, 1, 0, "missing", true, false},
        {"a damaged journal", damage, 0, 0, "damaged", true, false},
        {"a file that is no journal",
         [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "notes\n"; }, 0, 0,
         "not_a_journal", true, false},
        {"another host's journal put in its place",
         [&](const std::string& path) {
             remove(path);
             ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
         },
         0, 0, "replaced", true, false},
        {"a damaged journal without its mark",
         [&](const std::string& path) {
             damage(path);
             ::unlink((path + ".lock").c_str());
         },
         0, 0, "damaged", false, false},
        {"a deleted journal without its mark",
         [&](const std::string& path) {
             remove(path);
             ::unlink((path + ".lock").c_str());
         },
         0, 0, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before(path_);
        std::vector<std::string> said;
        auto opening =
            AlarmJournal::Open(path_, JournalLimits{},
                               [&](Severity, const std::string& line) { said.push_back(line); });
        ASSERT_TRUE(opening) << opening.Problem();
        AlarmJournal& journal = *opening.Value();
        EXPECT_EQ(journal.Id().size(), 36u) << journal.Id();
        if (std::string(c.what).find("another host") != std::string::npos) {
            EXPECT_EQ(journal.Id(), otherId);
        }
        EXPECT_EQ(journal.Id() == id, c.sameId) << journal.Id();
        const std::string before = id;
        id = journal.Id();

        const auto reader = JournalEventReader::Open(path_, "line-1");
        ASSERT_TRUE(reader) << reader.Problem();
        const Result<std::vector<JournalEvent>> read = reader.Value()->Read(0, 100);
        ASSERT_TRUE(read) << read.Problem();
        const std::vector<JournalEvent>& events = read.Value();
        const std::string head = "\"printer\": \"line-1\", \"journal\": \"" + id + "\", ";
        for (const JournalEvent& event : events)
            EXPECT_NE(event.json.find(head), std::string::npos);
        if (*c.reason == '\0') {
            for (const JournalEvent& event : events) {
                EXPECT_EQ(event.json.find("journal_replaced"), std::string::npos) << event.json;
            }
        } else {
            ASSERT_FALSE(events.empty());
            const bool restored = std::string(c.reason) == "restored";
            const std::string previous =
                (c.previousKnown
                     ? "\"" + before + "\", \"previous_last_seq\": " + std::to_string(lastSeq) +
                           ", \"previous_sent_through\": " + std::to_string(sentThrough)
                     : "null, \"previous_last_seq\": null, "
                       "\"previous_sent_through\": null") +
                ", \"restored_last_seq\": " +
                (restored ? std::to_string(copiedLastSeq) : std::string("null"));
            const JournalEvent& replaced = events.back();
            EXPECT_EQ(replaced.json.substr(0, replaced.json.find("\"time\"")),
                      "{\"seq\": " + std::to_string(replaced.seq) + ", " + head +
                          "\"occurrence\": null, \"event_type\": \"journal_replaced\", ");
            EXPECT_NE(replaced.json.find("\"reason\": \"" + std::string(c.reason) +
                                         "\", \"previous_journal\": " + previous + "}"),
                      std::string::npos)
                << replaced.json;
            if (restored) {
                // It goes on from the copy's last seq, and keeps the copy's occurrences.
                EXPECT_EQ(replaced.seq, copiedLastSeq + 1);
                EXPECT_EQ(Query("SELECT COUNT(*) FROM transitions"), std::to_string(replaced.seq));
                // The backup had 5; 6 to 8 came after it, and the broker took 6 of them.
                EXPECT_EQ(said, (std::vector<std::string>{
                                    "journal: " + path_ + " is the new journal " + id +
                                    " (restored), an older copy of the journal " + before +
                                    " back at seq 5 of 8: transitions 6 to 8 are lost from it; "
                                    "events 7 to 8 never went out"}));
            }
        }
        // This run's events; the first so many go out.
        for (int i = 0; i < c.transitions; ++i) {
            AlarmTransition t;
            t.occurrence = journal.NextOccurrence();
            t.kind = i == 0 ? TransitionKind::Raised : TransitionKind::ParametersChanged;
            t.errorGuid = kCutter;
            t.errorName = "Sensor cutter cannot find home";
            t.time = At(i);
            journal.Append(t, {});
        }
        journal.Flush();
        const int64_t first = events.empty() ? 1 : events.front().seq;
        for (int64_t seq = first; seq < first + c.published; ++seq) journal.MarkPublished(seq);
        journal.Flush();
        lastSeq = std::stoll(
            Query("SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'transitions'"));
        sentThrough = first + c.published - 1;
    }
}

// Pruning, by age and by size, with events that wait for a broker and without one: an open
// occurrence never goes, nor (while a broker waits for them) an event that has not gone out or
// the occurrence it belongs to. A size bound that only those stand in the way of is said once.
// The prune runs on its timer, while the journal is idle.
TEST_F(AlarmJournalTest, PruningKeepsOpenOccurrencesAndUnsentEvents) {
    const auto now = std::chrono::system_clock::now();
    const auto old = now - 3h;
    const auto recent = now - 1min;
    // Occurrence 1 closed and sent, 2 closed with its clear not sent, 3 open and sent, 4 recent,
    // closed and sent; then two acknowledgements restored long ago, one sent, one not.
    const struct {
        int64_t occurrence;
        TransitionKind kind;
        std::chrono::system_clock::time_point time;
        bool sent;
    } transitions[] = {
        {1, TransitionKind::Raised, old, true},
        {1, TransitionKind::Cleared, old, true},
        {2, TransitionKind::Raised, old, true},
        {2, TransitionKind::Cleared, old, false},
        {3, TransitionKind::Raised, old, true},
        {4, TransitionKind::Raised, recent, true},
        {4, TransitionKind::Cleared, recent, true},
        {0, TransitionKind::AcknowledgementRestored, old, true},
        {0, TransitionKind::AcknowledgementRestored, old, false},
    };
    const struct {
        const char* what;
        bool bySize;
        bool keepUnsent;
        const char* occurrencesLeft;
        const char* acknowledgementsLeft;  // their seqs
    } cases[] = {
        {"by age, for a broker", false, true, "2\n3\n4", "9"},
        {"by age, without a broker", false, false, "3\n4", ""},
        {"by size, for a broker", true, true, "2\n3", "8\n9"},
        {"by size, without a broker", true, false, "3", "8\n9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(std::system(("rm -f '" + path_ + "'*").c_str()), 0);
        JournalLimits limits;
        limits.maxAge = c.bySize ? std::chrono::hours(24 * 365) : 1h;
        limits.maxBytes = c.bySize ? 1 : limits.maxBytes;
        limits.keepUnsent = c.keepUnsent;
        // Written by a host that does not prune meanwhile.
        limits.pruneEvery = 1h;
        {
            auto writing = AlarmJournal::Open(path_, limits);
            ASSERT_TRUE(writing) << writing.Problem();
            AlarmJournal& journal = *writing.Value();
            for (const auto& t : transitions) {
                AlarmTransition transition;
                transition.occurrence = t.occurrence;
                transition.kind = t.kind;
                transition.errorGuid = kCutter;
                transition.errorName = "Sensor cutter cannot find home";
                transition.time = t.time;
                journal.Append(transition, {});
            }
            journal.Flush();
            for (size_t i = 0; i < std::size(transitions); ++i) {
                if (transitions[i].sent) journal.MarkPublished(static_cast<int64_t>(i + 1));
            }
            journal.Flush();
        }
        // Then by one that does, where nothing more is written: the timer alone prunes.
        limits.pruneEvery = 100ms;
        std::mutex lock;
        std::vector<std::string> told;
        auto opening = AlarmJournal::Open(path_, limits, [&](Severity, const std::string& line) {
            std::lock_guard<std::mutex> hold(lock);
            told.push_back(line);
        });
        ASSERT_TRUE(opening) << opening.Problem();
        const auto left = [&] {
            return Query("SELECT id FROM occurrences ORDER BY id") + " / " +
                   Query("SELECT seq FROM transitions WHERE occurrence IS NULL ORDER BY seq");
        };
        const std::string expected =
            std::string(c.occurrencesLeft) + " / " + c.acknowledgementsLeft;
        for (int wait = 0; wait < 100 && left() != expected; ++wait) {
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(left(), expected);
        // Every transition of what is left is there: no hole in an occurrence.
        EXPECT_EQ(Query("SELECT COUNT(*) FROM transitions t JOIN occurrences o ON o.id = "
                        "t.occurrence WHERE o.id = 2"),
                  c.keepUnsent ? "2" : "0");
        // A few more runs of the timer: a bound that cannot be met is said once.
        std::this_thread::sleep_for(500ms);
        std::lock_guard<std::mutex> hold(lock);
        if (!c.bySize) {
            EXPECT_TRUE(told.empty()) << told.front();
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].find('\n'), std::string::npos);
        const std::string unsent = Query("SELECT COUNT(*) FROM transitions WHERE published = 0");
        EXPECT_NE(told[0].find("journal: " + path_ + " holds "), std::string::npos) << told[0];
        EXPECT_NE(told[0].find(", more than the 0.0 MB it may keep, but what is left stays: the "
                               "open occurrences (1) and the events that have not gone out to "
                               "the broker (" +
                               (c.keepUnsent ? unsent : "0") + ")"),
                  std::string::npos)
            << told[0];
    }
}

// A size bound that keeps some: the oldest occurrences go first, and the newest stay whole.
TEST_F(AlarmJournalTest, PruningBySizeLetsTheOldestGoFirst) {
    constexpr int64_t kCount = 200;
    {
        auto writing = AlarmJournal::Open(path_, JournalLimits{});
        ASSERT_TRUE(writing) << writing.Problem();
        for (int64_t id = 1; id <= kCount; ++id) {
            for (const TransitionKind kind : {TransitionKind::Raised, TransitionKind::Cleared}) {
                AlarmTransition transition;
                transition.occurrence = id;
                transition.kind = kind;
                transition.errorGuid = kCutter;
                transition.errorName = "Sensor cutter cannot find home";
                transition.time = At(static_cast<double>(id));
                transition.parameters = {std::string(1000, 'p')};
                writing.Value()->Append(transition, {});
            }
        }
        writing.Value()->Flush();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr), SQLITE_OK);
    JournalLimits limits;
    limits.maxBytes =
        std::stoull(Query("PRAGMA page_count")) * std::stoull(Query("PRAGMA page_size")) / 2;
    limits.keepUnsent = false;
    const Result<PruneOutcome> pruned =
        PruneJournal(db, limits, Ms(At(static_cast<double>(kCount))).time_since_epoch().count(), 0);
    sqlite3_close(db);
    ASSERT_TRUE(pruned) << pruned.Problem();
    EXPECT_FALSE(pruned->overSize);
    EXPECT_LE(pruned->dataBytes, limits.maxBytes);
    const int64_t left = std::stoll(Query("SELECT COUNT(*) FROM occurrences"));
    EXPECT_GT(left, 0);
    EXPECT_LT(left, kCount);
    EXPECT_EQ(Query("SELECT MIN(id) || ' ' || MAX(id) FROM occurrences"),
              std::to_string(kCount - left + 1) + " " + std::to_string(kCount));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM transitions"), std::to_string(2 * left));
}

// A host killed in the middle of a flood of transitions: every transition whose news went out
// (its work ran after the commit) is in the journal, and the journal is whole.
TEST_F(AlarmJournalTest, AKillInAFloodLosesNothingThatWentOut) {
    ChildProcess::Settings settings;
    settings.errors = ChildProcess::Stream::Null;
    Result<std::unique_ptr<ChildProcess>> started = ChildProcess::Fork(
        [this]() -> int {
            auto opening = AlarmJournal::Open(path_, JournalLimits{});
            if (!opening) return 2;
            AlarmJournal* journal = opening.Value().get();
            const auto cutter = Error(kCutter);
            OccurrenceTracker tracker(1, [&](const AlarmTransition& t) {
                const int64_t id = t.occurrence;
                journal->Append(t, [id] {
                    const std::string line = std::to_string(id) + "\n";
                    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) ::_exit(3);
                });
            });
            for (int i = 0;; ++i) {
                Tell(tracker,
                     News(cutter, i % 2 ? "Active" : "Inactive", i % 2 ? "Inactive" : "Active", i));
            }
        },
        settings);
    ASSERT_TRUE(started) << started.Problem();
    const std::unique_ptr<ChildProcess> child = std::move(started).Value();
    const int output = child->TakeOutput();
    // Let it commit a good many batches, then kill it mid-stream.
    std::string seen;
    char buffer[4096];
    while (std::count(seen.begin(), seen.end(), '\n') < 50000) {
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        ASSERT_GT(got, 0);
        seen.append(buffer, static_cast<size_t>(got));
    }
    child->Stop(SIGKILL);
    for (ssize_t got; (got = ::read(output, buffer, sizeof buffer)) > 0;) {
        seen.append(buffer, static_cast<size_t>(got));
    }
    ::close(output);
    int64_t highest = 0;
    std::istringstream lines(seen);
    for (std::string line; std::getline(lines, line);)
        highest = std::max<int64_t>(highest, std::stoll(line));
    EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
    // Each occurrence is a raise and a clear; the last one that went out is committed whole.
    EXPECT_GE(std::stoll(Query("SELECT MAX(occurrence) FROM transitions")), highest);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM occurrences WHERE id <= " + std::to_string(highest)),
              std::to_string(highest));
    // Opened again after the kill, it goes on past what it had.
    auto again = AlarmJournal::Open(path_, JournalLimits{});
    ASSERT_TRUE(again) << again.Problem();
    EXPECT_GT(again.Value()->NextOccurrence(), highest);
}

// A disk that takes no more bytes, made with the file size limit in a child process (writes past
// it fail as on a full disk): a journal that cannot be created there is refused with one line;
// a running journal keeps what it cannot commit and commits all of it once there is room.
TEST_F(AlarmJournalTest, AFullDiskRefusesANewJournalAndLosesNothingOfARunningOne) {
    Result<std::unique_ptr<ChildProcess>> started = ChildProcess::Fork(
        [this] {
            ::signal(SIGXFSZ, SIG_IGN);
            const auto limit = [](rlim_t bytes) {
                rlimit fsize{};
                ::getrlimit(RLIMIT_FSIZE, &fsize);
                fsize.rlim_cur = bytes;
                return ::setrlimit(RLIMIT_FSIZE, &fsize) == 0;
            };
            if (!limit(0)) return 10;
            auto refused = AlarmJournal::Open(path_, JournalLimits{});
            if (refused || refused.Problem().empty() ||
                refused.Problem().find('\n') != std::string::npos) {
                return 11;
            }
            ::unlink(path_.c_str());
            if (!limit(RLIM_INFINITY)) return 12;
            auto opening = AlarmJournal::Open(path_, JournalLimits{});
            if (!opening) return 13;
            AlarmJournal* journal = opening.Value().get();
            journal->Flush();
            // Room for what is there, none for more.
            struct stat info {};
            ::stat(path_.c_str(), &info);
            std::string wal = path_ + "-wal";
            struct stat walInfo {};
            ::stat(wal.c_str(), &walInfo);
            if (!limit(static_cast<rlim_t>(std::max(info.st_size, walInfo.st_size)))) return 14;
            const auto cutter = Error(kCutter);
            OccurrenceTracker tracker(1, [&](const AlarmTransition& t) { journal->Append(t, {}); });
            for (int i = 0; i < 2000; ++i) {
                Tell(tracker,
                     News(cutter, i % 2 ? "Active" : "Inactive", i % 2 ? "Inactive" : "Active", i));
            }
            for (int wait = 0; journal->LastProblem().empty() && wait < 500; ++wait) {
                ::usleep(10000);
            }
            if (journal->LastProblem().empty()) return 15;
            if (!limit(RLIM_INFINITY)) return 16;
            journal->Flush();
            if (!journal->LastProblem().empty()) return 17;
            return 0;
        },
        ChildProcess::Settings{});
    ASSERT_TRUE(started) << started.Problem();
    const std::optional<int> status = started.Value()->Wait(std::chrono::seconds(120));
    ASSERT_TRUE(status) << "the child is still writing";
    ASSERT_EQ(ChildProcess::ExitCodeOf(*status), 0) << ChildProcess::DescribeStatus(*status);
    EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM transitions"), "2000");
}

// Days of the calendar and times of the day, in milliseconds since the epoch, far past 2262;
// anything else is refused with one line that says what is wrong.
TEST(HistoryTimeTest, DaysOfTheCalendarAndTimesOfTheDayOnly) {
    const std::string grammar = "--since needs a time such as 2026-12-13 or 2026-12-13T10:15:00Z";
    const struct {
        const char* text;
        int64_t milliseconds;  // since the epoch, where it is taken
        std::string refusal;   // a part of the problem, where it is refused
    } cases[] = {
        {"2026-12-13T10:00:00Z", 1797156000000, ""},
        {"2026-12-13T10:15:00Z", 1797156900000, ""},
        {"2026-12-13T10:00:00.5Z", 1797156000500, ""},
        {"2026-12-13T10:00:00.123456Z", 1797156000123, ""},
        {"2026-12-13", 1797120000000, ""},
        {"1970-01-01", 0, ""},
        {"1969-12-31T23:59:59Z", -1000, ""},
        {"2024-02-29", 1709164800000, ""},
        {"2000-02-29", 951782400000, ""},
        {"3000-01-01", 32503680000000, ""},
        {"9999-12-31T23:59:59.999Z", 253402300799999, ""},
        {"0001-01-01", -62135596800000, ""},
        {"2026-02-30", 0, "--since: \"2026-02-30\" has no day 30 (month 2 of 2026 has 28 days)"},
        {"2100-02-29", 0, "has no day 29 (month 2 of 2100 has 28 days)"},
        {"2026-11-31T10:15:00Z", 0, "has no day 31 (month 11 of 2026 has 30 days)"},
        {"2026-12-00", 0, "has no day 0"},
        {"2026-13-01", 0, "has no month 13"},
        {"2026-00-01", 0, "has no month 0"},
        {"0000-01-01", 0, "has no year 0"},
        {"2026-12-13T10:15:60Z", 0, "is no time of day (00:00:00 to 23:59:59)"},
        {"2026-12-13T10:60:00Z", 0, "is no time of day"},
        {"2026-12-13T24:00:00Z", 0, "is no time of day"},
        {"2026-12-13T10:00:00Zjunk", 0, grammar},
        {"2026-12-13T10:00:00ZZ", 0, grammar},
        {"2026-12-13T10:00:00.5Z ", 0, grammar},
        {"yesterday", 0, grammar},
        {"2026-12-13T10:00:00", 0, grammar},
        {"2026-12-13T10:00:00+01:00", 0, grammar},
        {"2026-12-13T10:00:00.Z", 0, grammar},
        {"2026-12-13 ", 0, grammar},
        {"2026-12-13T10:00Z", 0, grammar},
        {"+026-12-13", 0, grammar},
        {"-001-12-13", 0, grammar},
        {"2026-12-+3", 0, grammar},
        {"2026-1-013", 0, grammar},
        {"20261-12-13", 0, grammar},
        {"", 0, grammar},
    };
    for (const auto& c : cases) {
        const Result<JournalTime> time = ParseHistoryTime("--since", c.text);
        EXPECT_EQ(time.Ok(), c.refusal.empty()) << c.text;
        if (time) {
            EXPECT_EQ(time->time_since_epoch().count(), c.milliseconds) << c.text;
        } else {
            EXPECT_NE(time.Problem().find(c.refusal), std::string::npos)
                << c.text << ": " << time.Problem();
            EXPECT_EQ(time.Problem().find('\n'), std::string::npos) << time.Problem();
        }
    }
}

// The summary's percentiles between the nearest ranks: the median of an odd count is its
// middle value, of an even count the mean of the two middle ones.
TEST_F(AlarmJournalTest, TheSummarysMedianAndPercentileOfOddAndEvenCounts) {
    const struct {
        std::vector<double> toClear;  // seconds, one occurrence each
        const char* p50;
        const char* p95;
    } cases[] = {
        {{7}, "7.000", "7.000"},
        {{3, 1}, "2.000", "2.900"},
        {{1, 2, 30}, "2.000", "27.200"},
        {{4, 1, 3, 2}, "2.500", "3.850"},
        {{1, 2, 3, 4, 100}, "3.000", "80.800"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(std::system(("rm -f '" + path_ + "'*").c_str()), 0);
        Record([&](OccurrenceTracker& tracker) {
            const auto cutter = Error(kCutter);
            double at = 0;
            for (const double seconds : c.toClear) {
                Tell(tracker, News(cutter, "Inactive", "Active", at));
                Tell(tracker, News(cutter, "Active", "Inactive", at + seconds));
                at += 1000;
            }
        });
        const std::vector<std::string> lines =
            History({HistoryQuery::Format::Csv, true, std::nullopt, std::nullopt, ""});
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], "Sensor cutter cannot find home," + std::to_string(c.toClear.size()) +
                                ",0,,," + std::to_string(c.toClear.size()) + "," + c.p50 + "," +
                                c.p95 + ",Cutter jammed,0,0")
            << c.p50;
    }
}

TEST(JournalLimitsTest, AgeAndSize) {
    const struct {
        const char* text;
        bool ok;
        long long hours;
        unsigned long long bytes;
    } cases[] = {
        {"90d", true, 90 * 24, 256ull << 20},
        {"12h,64MB", true, 12, 64ull << 20},
        {"1d,1GB", true, 24, 1ull << 30},
        {"30d,64KB", true, 720, 64ull << 10},
        {"0d", false, 0, 0},
        {"90", false, 0, 0},
        {"90d,", false, 0, 0},
        {"90d,10KB", false, 0, 0},
        {"90d,5TB", false, 0, 0},
        {"-1d", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const Result<JournalLimits> limits = ParseJournalLimits(c.text);
        EXPECT_EQ(limits.Ok(), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_NE(limits.Problem().find("--journal-keep"), std::string::npos) << c.text;
            continue;
        }
        EXPECT_EQ(limits->maxAge.count(), c.hours) << c.text;
        EXPECT_EQ(limits->maxBytes, c.bytes) << c.text;
    }
}

}  // namespace
