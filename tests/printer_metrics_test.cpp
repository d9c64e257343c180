#include "metrics/printer_metrics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "errors/error_reference.h"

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
        for (size_t index = 0; index < kErrorReference.size(); ++index) {
            errors_.push_back(std::make_shared<const ErrorDescription>(
                DescribeError(index, kErrorReference[index])));
        }
        metrics_.SetErrors(errors_);
    }

    std::shared_ptr<const ErrorDescription> Error(const std::string& name) const {
        for (const auto& error : errors_) {
            if (error->name == name) return error;
        }
        ADD_FAILURE() << "no error " << name;
        return errors_[0];
    }

    // The error's state becomes value at time, with the answer of its occurrence if any.
    void Tell(const std::string& name, const std::string& value, Clock::duration at,
              std::optional<AnswerNote> answer = std::nullopt) {
        const std::shared_ptr<const ErrorDescription> error = Error(name);
        StateValue& before = shown_[name];
        const StateValue now = ParseStateValue(value);
        metrics_.News(ErrorNews{error, value, before, now, kStart + at, std::move(answer)});
        before = now;
    }

    static std::string Raised(const ErrorDescription& error) {
        return "vorel_error_raised{error=\"" + error.name + "\",guid=\"" + error.guid +
               "\",kind=\"" + (error.IsReminder() ? "maintenance_reminder" : "fault") + "\"}";
    }
    std::string Occurrences(const std::string& name) const {
        std::string series = Raised(*Error(name));
        return series.replace(0, std::string("vorel_error_raised").size(),
                              "vorel_error_occurrences_total");
    }

    PrinterMetrics metrics_{"0.1"};
    std::vector<std::shared_ptr<const ErrorDescription>> errors_;
    std::map<std::string, StateValue> shown_;
};

const char kCutter[] = "Sensor cutter cannot find home";
const char kDoor[] = "Switch door open while printing";
const char kReminder[] = "Cutter Maintenance reminder";

// Occurrences begin when an error stands after being inactive (or when it is first seen
// standing); an answer is counted once by word and source, and takes the fault out of the
// oldest unanswered one; reminders never count there.
TEST_F(PrinterMetricsTest, CountsOccurrencesAnswersAndTheOldestUnansweredFault) {
    const std::string oldest = "vorel_oldest_unanswered_fault_seconds";
    const std::string okMqtt = "vorel_answers_total{word=\"OK\",source=\"mqtt\"}";
    Tell(kCutter, "Inactive", 0s);
    Tell(kDoor, "Active", 0s);  // standing when first seen
    Tell(kReminder, "Active", 0s);
    std::string page = metrics_.Page(kStart + 10s);
    EXPECT_EQ(Value(page, Raised(*Error(kCutter))), 0);
    EXPECT_EQ(Value(page, Raised(*Error(kDoor))), 1);
    EXPECT_EQ(Value(page, Occurrences(kDoor)), 1);
    EXPECT_EQ(Value(page, Occurrences(kCutter)), 0);
    EXPECT_EQ(Value(page, oldest), 10);
    EXPECT_EQ(Value(page, okMqtt), 0);

    Tell(kCutter, "Active", 100s);
    const AnswerNote ok{"OK", AnswerOrigin{"mqtt", "night shift", "", ""}, kStart + 200s};
    Tell(kDoor, "OK", 200s, ok);
    // The same answer again (a follower's first news repeats it) counts once.
    Tell(kDoor, "OK", 200s, ok);
    page = metrics_.Page(kStart + 400s);
    EXPECT_EQ(Value(page, Raised(*Error(kCutter))), 1);
    EXPECT_EQ(Value(page, Raised(*Error(kDoor))), 0);
    EXPECT_EQ(Value(page, okMqtt), 1);
    EXPECT_EQ(Value(page, oldest), 300);

    // Check again: answered, though still raised.
    Tell(kCutter, "Reactivate", 500s,
         AnswerNote{"Reactivate", AnswerOrigin{"scenario", "", "", ""}, kStart + 500s});
    page = metrics_.Page(kStart + 600s);
    EXPECT_EQ(Value(page, Raised(*Error(kCutter))), 1);
    EXPECT_EQ(Value(page, "vorel_answers_total{word=\"Reactivate\",source=\"scenario\"}"), 1);
    EXPECT_EQ(Value(page, oldest), 0);

    Tell(kDoor, "Inactive", 700s);
    Tell(kDoor, "Active", 800s);
    page = metrics_.Page(kStart + 830s);
    EXPECT_EQ(Value(page, Occurrences(kDoor)), 2);
    EXPECT_EQ(Value(page, oldest), 30);
    EXPECT_EQ(Value(page, Occurrences(kReminder)), 1);
}

// The link is a state set; the session's own counts and the reminders' figures appear once a
// sampler reads them, and are gone when it is taken away.
TEST_F(PrinterMetricsTest, ShowsTheLinkAndWhatTheSessionCounts) {
    std::string page = metrics_.Page(kStart);
    EXPECT_EQ(Value(page, "vorel_host_info{version=\"0.1\"}"), 1);
    for (const char* word : {"connected", "reconnecting", "unreachable"}) {
        EXPECT_EQ(Value(page, "vorel_printer_link_state{state=\"" + std::string(word) + "\"}"), 0);
    }
    EXPECT_EQ(page.find("vorel_printer_reconnections_total"), std::string::npos);
    metrics_.LinkChanged("reconnecting");
    metrics_.SetSampler([this] {
        return SessionReading{3, 7, {MaintenanceReading{Error(kReminder), 1250, 1200, 1200}}};
    });
    page = metrics_.Page(kStart);
    EXPECT_EQ(Value(page, "vorel_printer_link_state{state=\"reconnecting\"}"), 1);
    EXPECT_EQ(Value(page, "vorel_printer_link_state{state=\"connected\"}"), 0);
    EXPECT_EQ(Value(page, "vorel_printer_reconnections_total"), 3);
    EXPECT_EQ(Value(page, "vorel_printer_dropped_frames_total"), 7);
    const std::string labels =
        "{error=\"Cutter Maintenance reminder\",guid=\"" + Error(kReminder)->guid + "\"}";
    EXPECT_EQ(Value(page, "vorel_maintenance_usage" + labels), 1250);
    EXPECT_EQ(Value(page, "vorel_maintenance_due_usage" + labels), 1200);
    EXPECT_EQ(Value(page, "vorel_maintenance_interval_usage" + labels), 1200);
    metrics_.SetSampler(nullptr);
    EXPECT_EQ(metrics_.Page(kStart).find("vorel_maintenance_usage"), std::string::npos);
}

// Fed from one thread and read from another, as the session and the HTTP server do (the
// sanitizer build checks the locking).
TEST_F(PrinterMetricsTest, IsFedAndReadFromDifferentThreads) {
    int changes = 0;
    PrinterMetrics metrics("0.1");
    metrics.SetChangeListener([&changes] { ++changes; });
    metrics.SetErrors(errors_);
    metrics.SetSampler([] { return SessionReading{}; });
    std::thread feeder([&] {
        for (int i = 0; i < 500; ++i) {
            const bool up = i % 2 == 0;
            metrics.News(ErrorNews{Error(kCutter), up ? "Active" : "Inactive",
                                   ParseStateValue(up ? "Inactive" : "Active"),
                                   ParseStateValue(up ? "Active" : "Inactive"), kStart,
                                   std::nullopt});
            metrics.LinkChanged(up ? "connected" : "reconnecting");
        }
    });
    for (int i = 0; i < 100; ++i)
        EXPECT_NE(metrics.Page(kStart).find("vorel_error_raised"), std::string::npos);
    feeder.join();
    EXPECT_EQ(Value(metrics.Page(kStart), Occurrences(kCutter)), 250);
    EXPECT_EQ(changes, 1 + 1000);
}

}  // namespace
