#include "fleet/printer_summary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/snapshot_fixture.h"

namespace {

// Nothing raised, with the link word as it stands: the summary says how fresh it is.
TEST(PrinterSummaryTest, NothingRaised) {
    RaisedErrors snapshot = SnapshotOf({{"EE95874F-B16C-4AF3-829B-0AB9B5C838C4", "Inactive", 0}});
    snapshot.link = PrinterLink::Unresponsive;
    EXPECT_EQ(PrinterSummaryJson(snapshot),
              "{\"faults_raised\": 0, \"faults_standing\": 0, \"faults_unacknowledged\": 0, "
              "\"maintenance_due\": 0, \"oldest_unacknowledged_since\": null, "
              "\"printer_link\": \"unresponsive\", \"newest\": null, \"faults\": [], "
              "\"maintenance\": []}");
}

// Faults and due reminders apart, each newest first, with the texts the screen shows and the
// parameters filled in; "newest" is the newest raised of either kind. An acknowledged fault
// stands: it is listed and counted as standing, not as unacknowledged nor raised.
TEST(PrinterSummaryTest, FaultsAndRemindersWithTheirTextsNewestFirst) {
    const RaisedErrors raised = SnapshotOf({
        {"EE95874F-B16C-4AF3-829B-0AB9B5C838C4", "Active", 0},
        {"DEC2E92E-F5E7-4E61-A0BF-560E490AE22F", "Active|5000|5000", 20},
        {"418ECBFB-4DA0-490D-9520-D89F84108B47", "Reactivate|7|8", 10},
        {"9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "OK", 30},  // answered: stands, not raised
    });
    const std::string json = PrinterSummaryJson(raised);
    EXPECT_EQ(json.substr(0, json.find(", \"faults\": [")),
              "{\"faults_raised\": 2, \"faults_standing\": 3, \"faults_unacknowledged\": 2, "
              "\"maintenance_due\": 1, \"oldest_unacknowledged_since\": "
              "\"2026-01-02T03:04:05.678Z\", \"printer_link\": \"connecting\", "
              "\"newest\": {\"name\": \"Cutter Maintenance reminder\", \"guid\": "
              "\"DEC2E92E-F5E7-4E61-A0BF-560E490AE22F\"}");
    const size_t faults = json.find("\"faults\": [");
    const size_t maintenance = json.find("\"maintenance\": [");
    const size_t mismatch = json.find("\"name\": \"Memory media and ribbon mismatch\"", faults);
    const size_t door = json.find("\"name\": \"Switch door open while printing\"", faults);
    const size_t cleaning = json.find("\"name\": \"Cutter Maintenance reminder\"", maintenance);
    const size_t jam = json.find("\"name\": \"Sensor cutter cannot find home\"", faults);
    ASSERT_NE(jam, std::string::npos) << json;
    EXPECT_LT(jam, mismatch);
    ASSERT_NE(mismatch, std::string::npos) << json;
    ASSERT_NE(door, std::string::npos) << json;
    ASSERT_NE(cleaning, std::string::npos) << json;
    EXPECT_LT(mismatch, door);
    EXPECT_LT(door, maintenance);
    for (const char* part : {
             "\"state\": \"Reactivate\", \"parameters\": [\"7\", \"8\"], \"title\": \"Media and "
             "ribbon do not match\", \"body\": \"The loaded media asks for ribbon 7;",
             "\"raised_since\": \"2026-01-02T03:04:15.678Z\"",
             "\"parameters\": [\"5000\", \"5000\"]",
             "\"title\": \"Print head door open\"",
             "\"state\": \"OK\", \"parameters\": [], \"title\": \"Cutter jammed\"",
             "\"alarm\": \"acknowledged\", \"standing\": true, "
             "\"raised_at\": \"2026-01-02T03:04:35.678Z\"",
             "\"kind\": \"maintenance_reminder\", \"alarm\": \"unacknowledged\"",
         }) {
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    }
}

}  // namespace
