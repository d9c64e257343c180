#include "metrics/printer_metrics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "errors/error_reference.h"
#include "errors/raised_errors.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

const Clock::time_point kStart = Clock::time_point(std::chrono::hours(24 * 365 * 56));

// The value of the sample whose line starts with series (name and labels), or -1 when none.
double Value(const std::string& page, const std::string& series) {
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(series + " ", 0) == 0)
            return std::strtod(line.c_str() + series.size(), nullptr);
    }
    return -1;
}

class PrinterMetricsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<ErrorStanding> standings;
        for (size_t index = 0; index < kErrorReference.size(); ++index) {
            ErrorStanding standing;
            standing.error = std::make_shared<const ErrorDescription>(
                DescribeError(index, kErrorReference[index]));
            standing.known = true;
            standing.value = "Inactive";
            standing.state = ParseStateValue("Inactive");
            standing.since = kStart;
            standings.push_back(std::move(standing));
        }
        snapshot_.ErrorsKnown(std::move(standings));
    }

    const ErrorStanding& Standing(const std::string& name) const {
        for (const ErrorStanding& standing : snapshot_.errors) {
            if (standing.error->name == name) return standing;
        }
        ADD_FAILURE() << "no error " << name;
        return snapshot_.errors[0];
    }
    const ErrorDescription& Error(const std::string& name) const { return *Standing(name).error; }

    // The error's state becomes value at time, in the occurrence the session's watch says.
    void Tell(const std::string& name, const std::string& value, Clock::duration at) {
        const ErrorStanding& standing = Standing(name);
        ErrorNews news{standing.error, value,        standing.state, ParseStateValue(value),
                       kStart + at,    std::nullopt, std::nullopt,   0};
        if (IsOutstanding(news.Phase())) {
            news.raisedAt = standing.raisedAt.value_or(kStart + at);
            news.answer = standing.answer;
        }
        snapshot_.Apply(news);
    }
    void Answer(const std::string& name, const std::string& word, const char* source,
                Clock::duration at) {
        snapshot_.Apply(AnswerNews{
            Standing(name).error, AnswerNote{word, AnswerOrigin{source, "", "", ""}, kStart + at}});
    }
    std::string Page(Clock::duration at, const std::optional<SessionReading>& session = {}) const {
        return metrics_.Page(snapshot_, session, kStart + at);
    }

    static std::string Raised(const ErrorDescription& error) {
        return "vorel_error_raised{error=\"" + error.name + "\",guid=\"" + error.guid +
               "\",kind=\"" + (error.IsReminder() ? "maintenance_reminder" : "fault") + "\"}";
    }
    // The same labels under another family.
    std::string Series(const char* family, const std::string& name) const {
        std::string series = Raised(Error(name));
        return series.replace(0, std::string("vorel_error_raised").size(), family);
    }
    std::string Occurrences(const std::string& name) const {
        return Series("vorel_error_occurrences_total", name);
    }

    const PrinterMetrics metrics_{"0.1"};
    RaisedErrors snapshot_;
};

const char kCutter[] = "Sensor cutter cannot find home";
const char kDoor[] = "Switch door open while printing";
const char kReminder[] = "Cutter Maintenance reminder";

// Occurrences begin when an error stands after being inactive; every answer taken is counted by
// word and source; an answer word in the state acknowledges the fault, which still stands but
// leaves the oldest unanswered one; "Check again" leaves it unacknowledged; reminders never count
// there.
TEST_F(PrinterMetricsTest, CountsOccurrencesAnswersAndTheOldestUnansweredFault) {
    const std::string oldest = "vorel_oldest_unanswered_fault_seconds";
    const std::string okMqtt = "vorel_answers_total{word=\"OK\",source=\"mqtt\"}";
    Tell(kDoor, "Active", 0s);
    Tell(kReminder, "Active", 0s);
    std::string page = Page(10s);
    EXPECT_EQ(Value(page, Raised(Error(kCutter))), 0);
    EXPECT_EQ(Value(page, Raised(Error(kDoor))), 1);
    EXPECT_EQ(Value(page, Occurrences(kDoor)), 1);
    EXPECT_EQ(Value(page, Occurrences(kCutter)), 0);
    EXPECT_EQ(Value(page, oldest), 10);
    EXPECT_EQ(Value(page, okMqtt), 0);

    Tell(kCutter, "Active", 100s);
    Answer(kDoor, "OK", "mqtt", 200s);
    Tell(kDoor, "OK", 200s);
    // Every answer the host took counts, also one that changed no state (a reminder answered
    // three times).
    for (int i = 0; i < 3; ++i) Answer(kReminder, "OK", "mqtt", 210s);
    page = Page(400s);
    EXPECT_EQ(Value(page, Raised(Error(kCutter))), 1);
    EXPECT_EQ(Value(page, Raised(Error(kDoor))), 0);
    EXPECT_EQ(Value(page, okMqtt), 4);
    EXPECT_EQ(Value(page, oldest), 300);
    // The acknowledged door still stands.
    EXPECT_EQ(Value(page, Series("vorel_error_standing", kDoor)), 1);
    EXPECT_EQ(Value(page, Series("vorel_error_acknowledged", kDoor)), 1);
    EXPECT_EQ(Value(page, Series("vorel_error_acknowledged", kCutter)), 0);
    EXPECT_EQ(Value(page, Series("vorel_error_standing", kCutter)), 1);

    // Check again: answered, and still raised: the screen waits for it again.
    Answer(kCutter, "Reactivate", "scenario", 500s);
    Tell(kCutter, "Reactivate", 500s);
    page = Page(600s);
    EXPECT_EQ(Value(page, Raised(Error(kCutter))), 1);
    EXPECT_EQ(Value(page, "vorel_answers_total{word=\"Reactivate\",source=\"scenario\"}"), 1);
    EXPECT_EQ(Value(page, oldest), 500);

    Tell(kCutter, "OK", 650s);
    Tell(kDoor, "Inactive", 700s);
    page = Page(710s);
    EXPECT_EQ(Value(page, Series("vorel_error_standing", kDoor)), 0);
    EXPECT_EQ(Value(page, Series("vorel_error_acknowledged", kDoor)), 0);
    EXPECT_EQ(Value(page, oldest), 0);
    Tell(kDoor, "Active", 800s);
    page = Page(830s);
    EXPECT_EQ(Value(page, Occurrences(kDoor)), 2);
    EXPECT_EQ(Value(page, oldest), 30);
    EXPECT_EQ(Value(page, Occurrences(kReminder)), 1);
}

// An occurrence kept from before a restart keeps its age: the oldest fault is as old as its
// occurrence, not as the host.
TEST_F(PrinterMetricsTest, TheAgeOfAFaultIsItsOccurrences) {
    ErrorStanding& door = snapshot_.errors[Error(kDoor).index];
    door.value = "Active";
    door.state = ParseStateValue("Active");
    door.raisedAt = kStart - 3600s;
    door.since = kStart - 60s;
    EXPECT_EQ(Value(Page(10s), "vorel_oldest_unanswered_fault_seconds"), 3610);
}

// "No fault waits" is said only once every fault's state is known: a host started again
// without its printer gives no 0 that would resolve an alert on a fault that still stands.
// A raised fault's age is told all the same; a reminder not seen yet does not count.
TEST_F(PrinterMetricsTest, TellsNoOldestFaultBeforeItKnowsEveryFault) {
    const std::string oldest = "vorel_oldest_unanswered_fault_seconds";
    EXPECT_EQ(metrics_.Page(RaisedErrors{}, std::nullopt, kStart).find(oldest), std::string::npos);
    const struct {
        const char* unseen;  // an error whose state the host has not seen
        const char* raised;  // a fault raised at 0 s, or null
        double value;        // the figure at 20 s, -1 for none
    } cases[] = {
        {nullptr, nullptr, 0},
        {kCutter, nullptr, -1},
        {kCutter, kDoor, 20},
        {kReminder, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unseen ? c.unseen : "none") + ", " +
                     (c.raised ? c.raised : "none"));
        snapshot_ = RaisedErrors{};
        SetUp();
        if (c.raised) Tell(c.raised, "Active", 0s);
        if (c.unseen) snapshot_.errors[Error(c.unseen).index].known = false;
        const std::string page = Page(20s);
        EXPECT_EQ(Value(page, oldest), c.value) << page;
        EXPECT_EQ(page.find("# TYPE " + oldest) != std::string::npos, c.value >= 0) << page;
    }
}

// The link is a state set; the session's own counts and the reminders' figures appear once the
// session reads them.
TEST_F(PrinterMetricsTest, ShowsTheLinkAndWhatTheSessionCounts) {
    std::string page = Page(0s);
    EXPECT_EQ(Value(page, "vorel_host_info{version=\"0.1\"}"), 1);
    for (const char* word : {"connected", "unresponsive", "reconnecting", "unreachable"}) {
        EXPECT_EQ(Value(page, "vorel_printer_link_state{state=\"" + std::string(word) + "\"}"), 0);
    }
    EXPECT_EQ(page.find("vorel_printer_reconnections_total"), std::string::npos);
    snapshot_.link = PrinterLink::Reconnecting;
    page = Page(0s, SessionReading{
                        3, 7, {MaintenanceReading{Standing(kReminder).error, 1250, 1200, 1200}}});
    EXPECT_EQ(Value(page, "vorel_printer_link_state{state=\"reconnecting\"}"), 1);
    EXPECT_EQ(Value(page, "vorel_printer_link_state{state=\"connected\"}"), 0);
    snapshot_.link = PrinterLink::Unresponsive;
    page = Page(0s);
    EXPECT_EQ(Value(page, "vorel_printer_link_state{state=\"unresponsive\"}"), 1);
    EXPECT_EQ(Value(page, "vorel_printer_link_state{state=\"connected\"}"), 0);
    snapshot_.link = PrinterLink::Reconnecting;
    page = Page(0s, SessionReading{
                        3, 7, {MaintenanceReading{Standing(kReminder).error, 1250, 1200, 1200}}});
    EXPECT_EQ(Value(page, "vorel_printer_reconnections_total"), 3);
    EXPECT_EQ(Value(page, "vorel_printer_dropped_frames_total"), 7);
    const std::string labels =
        "{error=\"Cutter Maintenance reminder\",guid=\"" + Error(kReminder).guid + "\"}";
    EXPECT_EQ(Value(page, "vorel_maintenance_usage" + labels), 1250);
    EXPECT_EQ(Value(page, "vorel_maintenance_due_usage" + labels), 1200);
    EXPECT_EQ(Value(page, "vorel_maintenance_interval_usage" + labels), 1200);
}

}  // namespace
