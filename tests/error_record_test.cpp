#include "fleet/error_record.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/error_description.h"

namespace {

// 2026-01-02T03:04:05.678Z
std::chrono::system_clock::time_point Moment() {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1767323045678LL));
}

TEST(ErrorRecordTest, WholeRecordOfARaisedErrorWithParameters) {
    const ErrorDescription error = DescribeError(14, "418ECBFB-4DA0-490D-9520-D89F84108B47",
                                                 "Memory media and ribbon mismatch", "",
                                                 "Load \"the\" ribbon {2}\nthen close");
    EXPECT_EQ(
        ErrorRecordJson(ErrorRecord{&error, "Active|7|8", Moment(), std::nullopt, Moment(), 4}),
        "{\"name\": \"Memory media and ribbon mismatch\", "
        "\"guid\": \"418ECBFB-4DA0-490D-9520-D89F84108B47\", \"state\": \"Active\", "
        "\"active\": true, \"parameters\": [\"7\", \"8\"], "
        "\"title\": \"Media and ribbon do not match\", \"body\": \"The loaded media asks "
        "for ribbon 7; the ribbon in the printer is another one.\", "
        "\"remedy\": \"Load \\\"the\\\" ribbon 8\\nthen close\", \"title_source\": "
        "\"host\", \"body_source\": \"host\", \"remedy_source\": \"catalogue\", "
        "\"answers\": [\"OK\", \"Reactivate\"], \"since\": \"2026-01-02T03:04:05.678Z\", "
        "\"printer_state_reason\": \"other\", \"answered\": null, "
        "\"kind\": \"fault\", \"alarm\": \"unacknowledged\", \"standing\": true, "
        "\"raised_at\": \"2026-01-02T03:04:05.678Z\", \"occurrence\": 4, "
        "\"acknowledged\": null, \"offered\": [{\"answer\": \"OK\", \"label\": \"OK\"}, "
        "{\"answer\": \"Reactivate\", \"label\": \"Check again\"}]}");
}

// Who answered the current occurrence last, from where, so that a dashboard need not ask.
TEST(ErrorRecordTest, AnAnsweredRecordSaysWhoAnsweredFromWhere) {
    const ErrorDescription error =
        DescribeError(0, "9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "Cutter", "", "");
    const AnswerNote note{"OK", AnswerOrigin{"mqtt", "night \"shift\"", "jam", "a-1"}, Moment()};
    const std::string json =
        ErrorRecordJson(ErrorRecord{&error, "OK", Moment(), note, Moment(), 2});
    EXPECT_NE(json.find("\"answered\": {\"answer\": \"OK\", \"source\": \"mqtt\", "
                        "\"by\": \"night \\\"shift\\\"\", \"comment\": \"jam\", \"id\": \"a-1\", "
                        "\"at\": \"2026-01-02T03:04:05.678Z\"}"),
              std::string::npos)
        << json;
    // The answer stands in the state: acknowledged, still standing, and by whom.
    EXPECT_NE(json.find("\"alarm\": \"acknowledged\", \"standing\": true"), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"acknowledged\": {\"answer\": \"OK\", \"label\": \"OK\", "
                        "\"source\": \"mqtt\", \"by\": \"night \\\"shift\\\"\""),
              std::string::npos)
        << json;
}

// The alarm follows the state word: an answer note acknowledges only while its word stands, and a
// word no entrance wrote is acknowledged by nobody known.
TEST(ErrorRecordTest, TheAlarmFollowsTheStateWord) {
    const ErrorDescription fault =
        DescribeError(0, "9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "Cutter", "", "");
    const ErrorDescription reminder =
        DescribeError(1, "DEC2E92E-F5E7-4E61-A0BF-560E490AE22F", "Cutter reminder", "", "");
    const AnswerNote checked{"Reactivate", AnswerOrigin{"panel", "ann", "", ""}, Moment()};
    const struct {
        const ErrorDescription* error;
        const char* value;
        std::optional<AnswerNote> note;
        const char* expected;
    } cases[] = {
        {&fault, "Inactive", std::nullopt,
         "\"alarm\": \"cleared\", \"standing\": false, \"raised_at\": null, \"occurrence\": 0, "
         "\"acknowledged\": null"},
        // Checked again and still there: the screen waits again.
        {&fault, "Reactivate", checked, "\"alarm\": \"unacknowledged\""},
        {&fault, "ResponseError", std::nullopt, "\"alarm\": \"unacknowledged\""},
        {&fault, "Cancel", checked,
         "\"acknowledged\": {\"answer\": \"Cancel\", \"label\": \"Cancel\", \"source\": \"\""},
        {&reminder, "Active", std::nullopt,
         "\"kind\": \"maintenance_reminder\", \"alarm\": \"unacknowledged\""},
        {&reminder, "Active", std::nullopt,
         "\"offered\": [{\"answer\": \"OK\", \"label\": \"OK\"}]}"},
    };
    for (const auto& c : cases) {
        const std::string json =
            ErrorRecordJson(ErrorRecord{c.error, c.value, Moment(), c.note, Moment(), 9});
        EXPECT_NE(json.find(c.expected), std::string::npos) << c.expected << "\n" << json;
    }
}

// The fields that follow the state and the error, one case each.
TEST(ErrorRecordTest, FieldsFollowTheStateAndTheError) {
    const struct {
        const char* guid;
        const char* value;
        const char* body;
        const char* expected;  // a part of the record
    } cases[] = {
        // An inactive door error: not active, no parameters, its IPP keyword all the same.
        {"EE95874F-B16C-4AF3-829B-0AB9B5C838C4", "Inactive", "The print head door is open.",
         "\"state\": \"Inactive\", \"active\": false, \"parameters\": [], "
         "\"title\": \"Print head door open\", \"body\": \"The print head door is open.\""},
        {"EE95874F-B16C-4AF3-829B-0AB9B5C838C4", "Active", "",
         "\"printer_state_reason\": \"door-open-error\""},
        // Being re-evaluated, or holding a word not yet acted on: still outstanding.
        {"6A60EE4C-4DA4-476D-BDE9-1D337736B4F0", "Reactivate", "", "\"active\": true"},
        {"AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7", "OK", "", "\"state\": \"OK\", \"active\": true"},
        // An empty parameter is kept.
        {"418ECBFB-4DA0-490D-9520-D89F84108B47", "Active||x", "", "\"parameters\": [\"\", \"x\"]"},
        // Without its parameter a placeholder shows "?".
        {"418ECBFB-4DA0-490D-9520-D89F84108B47", "Inactive", "", "asks for ribbon ?;"},
        // Errors that act on answers list the answer words.
        {"015C34D2-EE1F-460E-8769-DFED83794B47", "Active", "",
         "\"answers\": [\"OK\", \"Cancel\", \"Yes\", \"No\", \"Confirm\", \"Reactivate\"]"},
        // The host's own texts where the catalogue has none, said so.
        {"015C34D2-EE1F-460E-8769-DFED83794B47", "Active", "",
         "\"body\": \"A script on the printer stopped with an error.\""},
        {"015C34D2-EE1F-460E-8769-DFED83794B47", "Active", "", "\"body_source\": \"host\""},
        {"015C34D2-EE1F-460E-8769-DFED83794B47", "Active", "Own.",
         "\"body_source\": \"catalogue\""},
        // Bytes that are no UTF-8 become U+FFFD; control characters are escaped.
        {"015C34D2-EE1F-460E-8769-DFED83794B47", "Active", "bad \xff byte\x01",
         "\"body\": \"bad \\ufffd byte\\u0001\""},
    };
    for (const auto& c : cases) {
        const ErrorDescription error = DescribeError(0, c.guid, "Name", c.body, "");
        const std::string json =
            ErrorRecordJson(ErrorRecord{&error, c.value, Moment(), std::nullopt, Moment(), 0});
        EXPECT_NE(json.find(c.expected), std::string::npos) << c.expected << "\n" << json;
    }
}

}  // namespace
