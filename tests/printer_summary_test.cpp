#include "fleet/printer_summary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "errors/error_description.h"

namespace {

std::shared_ptr<const ErrorDescription> Describe(const char* guid, const char* name) {
    return std::make_shared<const ErrorDescription>(DescribeError(0, guid, name, "", ""));
}

// 2026-01-02T03:04:05.678Z plus some seconds.
std::chrono::system_clock::time_point Moment(int seconds) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1767323045678LL)) +
           std::chrono::seconds(seconds);
}

TEST(PrinterSummaryTest, NothingRaised) {
    EXPECT_EQ(PrinterSummaryJson({}),
              "{\"faults_raised\": 0, \"maintenance_due\": 0, \"newest\": null, \"faults\": [], "
              "\"maintenance\": []}");
}

// Faults and due reminders apart, each newest first, with the texts the screen shows and the
// parameters filled in; "newest" is the newest of either kind.
TEST(PrinterSummaryTest, FaultsAndRemindersWithTheirTextsNewestFirst) {
    const std::vector<RaisedError> raised = {
        {Describe("DEC2E92E-F5E7-4E61-A0BF-560E490AE22F", "Cutter Maintenance reminder"),
         "Active|5000|5000", Moment(20)},
        {Describe("418ECBFB-4DA0-490D-9520-D89F84108B47", "Memory media and ribbon mismatch"),
         "Reactivate|7|8", Moment(10)},
        {Describe("EE95874F-B16C-4AF3-829B-0AB9B5C838C4", "Switch door open while printing"),
         "Active", Moment(0)},
    };
    const std::string json = PrinterSummaryJson(raised);
    EXPECT_EQ(json.substr(0, json.find(", \"faults\": [")),
              "{\"faults_raised\": 2, \"maintenance_due\": 1, \"newest\": {\"name\": \"Cutter "
              "Maintenance reminder\", \"guid\": \"DEC2E92E-F5E7-4E61-A0BF-560E490AE22F\"}");
    const size_t faults = json.find("\"faults\": [");
    const size_t maintenance = json.find("\"maintenance\": [");
    const size_t mismatch = json.find("\"name\": \"Memory media and ribbon mismatch\"", faults);
    const size_t door = json.find("\"name\": \"Switch door open while printing\"", faults);
    const size_t cleaning = json.find("\"name\": \"Cutter Maintenance reminder\"", maintenance);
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
         }) {
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    }
}

}  // namespace
