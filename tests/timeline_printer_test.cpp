#include "app/timeline_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(TimelinePrinterTest, SplitsAStateIntoWordAndParameters) {
    const struct {
        const char* value;
        const char* word;
        std::vector<std::string> parameters;
    } cases[] = {
        {"Active", "Active", {}},
        {"Active|0|0", "Active", {"0", "0"}},
        {"Active||x|", "Active", {"", "x", ""}},
        {"", "", {}},
        {"|a", "", {"a"}},
    };
    for (const auto& c : cases) {
        std::string word;
        std::vector<std::string> parameters;
        TimelinePrinter::SplitState(c.value, &word, &parameters);
        EXPECT_EQ(word, c.word) << c.value;
        EXPECT_EQ(parameters, c.parameters) << c.value;
    }
}

TEST(TimelinePrinterTest, WritesOneEscapedJsonObjectPerStateChange) {
    TimelinePrinter::StateChange change{"Odd \"name\"\n", "GUID-1", "Active|4294967295|a\\b",
                                        "body", "remedy"};
    EXPECT_EQ(TimelinePrinter::JsonLine(12.34, change),
              "{\"time_ms\": 12.3, \"name\": \"Odd \\\"name\\\"\\n\", \"guid\": \"GUID-1\", "
              "\"state\": \"Active\", \"parameters\": [\"4294967295\", \"a\\\\b\"]}");
}

TEST(TimelinePrinterTest, JsonModeKeepsNotesOffTheEventStream) {
    std::ostringstream events;
    std::ostringstream notes;
    TimelinePrinter timeline(events, notes, true);
    timeline.Note("connected");
    timeline.State({"E", "G", "Inactive", "", ""});
    timeline.Problem("trouble");
    const std::string text = events.str();
    EXPECT_EQ(text.find("connected"), std::string::npos);
    EXPECT_EQ(text.rfind("{\"time_ms\": ", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_NE(notes.str().find("connected"), std::string::npos);
    EXPECT_NE(notes.str().find("trouble"), std::string::npos);
}

TEST(TimelinePrinterTest, ShowsCatalogueTextsWhileAnErrorIsActive) {
    std::ostringstream events;
    std::ostringstream notes;
    TimelinePrinter timeline(events, notes, false);
    timeline.State({"Door", "G", "Active", "The door is open.", "Close it.\n\nThen go on."});
    timeline.State({"Door", "G", "Inactive", "The door is open.", "Close it."});
    const std::string text = events.str();
    EXPECT_NE(text.find("error \"Door\" -> Active\n"), std::string::npos) << text;
    EXPECT_NE(text.find("body: The door is open.\n"), std::string::npos);
    // Continuation lines line up; blank lines stay empty.
    EXPECT_NE(text.find("remedy: Close it.\n\n                    Then go on.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("error \"Door\" -> Inactive\n"), std::string::npos);
    EXPECT_EQ(text.find("body", text.find("Inactive")), std::string::npos);
    EXPECT_TRUE(notes.str().empty());
}

}  // namespace
