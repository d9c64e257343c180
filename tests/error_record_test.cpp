#include "fleet/error_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 2026-01-02T03:04:05.678Z
std::chrono::system_clock::time_point Moment() {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1767323045678LL));
}

TEST(ErrorRecordTest, WholeRecordOfARaisedErrorWithParameters) {
    const ErrorRecord record{"418ECBFB-4DA0-490D-9520-D89F84108B47",
                             "Memory media and ribbon mismatch",
                             "Active|7|7",
                             "",
                             "Load \"the\" ribbon\nthen close",
                             Moment()};
    EXPECT_EQ(ErrorRecordJson(record),
              "{\"name\": \"Memory media and ribbon mismatch\", "
              "\"guid\": \"418ECBFB-4DA0-490D-9520-D89F84108B47\", \"state\": \"Active\", "
              "\"active\": true, \"parameters\": [\"7\", \"7\"], \"body\": null, "
              "\"remedy\": \"Load \\\"the\\\" ribbon\\nthen close\", \"answers\": "
              "[\"OK\", \"Reactivate\"], \"since\": \"2026-01-02T03:04:05.678Z\", "
              "\"printer_state_reason\": \"other\"}");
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
         "\"body\": \"The print head door is open.\""},
        {"EE95874F-B16C-4AF3-829B-0AB9B5C838C4", "Active", "",
         "\"printer_state_reason\": \"door-open-error\""},
        // Being re-evaluated, or holding a word not yet acted on: still shown as raised.
        {"6A60EE4C-4DA4-476D-BDE9-1D337736B4F0", "Reactivate", "", "\"active\": true"},
        {"AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7", "OK", "", "\"state\": \"OK\", \"active\": true"},
        // An empty parameter is kept.
        {"418ECBFB-4DA0-490D-9520-D89F84108B47", "Active||x", "", "\"parameters\": [\"\", \"x\"]"},
        // Errors that act on answers list the answer words.
        {"015C34D2-EE1F-460E-8769-DFED83794B47", "Active", "",
         "\"answers\": [\"OK\", \"Cancel\", \"Yes\", \"No\", \"Confirm\", \"Reactivate\"]"},
        // Bytes that are no UTF-8 become U+FFFD; control characters are escaped.
        {"015C34D2-EE1F-460E-8769-DFED83794B47", "Active", "bad \xff byte\x01",
         "\"body\": \"bad \\ufffd byte\\u0001\""},
    };
    for (const auto& c : cases) {
        const ErrorRecord record{c.guid, "Name", c.value, c.body, "", Moment()};
        const std::string json = ErrorRecordJson(record);
        EXPECT_NE(json.find(c.expected), std::string::npos) << json;
    }
}

}  // namespace
