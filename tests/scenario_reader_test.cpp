/*
 * Checks the scenario reader against tables of lines: each good line must give exactly one step
 * whose kind, target, value and timing fields match, and each bad line must fail with a message
 * containing a given fragment. Whole-text tests check that ReadScenario goes on past a bad line,
 * collects every bad line as "source:line: problem" in the errors vector, and fails with the first
 * of them. They also check that steps are numbered by their physical line. File tests write
 * temporary scenarios to check LoadScenario's missing-file problem and how it resolves a relative
 * restart model against the scenario's folder.
 */
#include "scenario/scenario_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One accepted line and every field its step must carry; fields the step kind does not use are
// listed as empty or zero, so the test also checks that they stay at their defaults.
struct GoodLine {
    const char* line;
    StepKind kind;
    const char* target;
    const char* value;
    // Filled only by wait and timeout; "wait 3600000" is accepted here while "wait 3600001" is
    // rejected below, so 3600000 is the largest value allowed.
    uint32_t milliseconds;
    // Set whenever "within" appears, even as "within 0", so a zero deadline is told apart from no
    // deadline; holdFor comes from "for", and the table shows both words in either order.
    bool hasWithin;
    uint32_t within;
    uint32_t holdFor;
};

// Both "set" and "set printer" give SetPrinter, and "=" between name and value is optional. A "#"
// starts a comment only at the start of a word, so "a#b" stays whole. A trailing "\r" is ignored,
// so files with CRLF endings read the same.
const GoodLine kGoodLines[] = {
    {"set \"Cutter Error\" True", StepKind::SetPrinter, "Cutter Error", "True", 0, false, 0, 0},
    {"set printer WiperOpen = False", StepKind::SetPrinter, "WiperOpen", "False", 0, false, 0, 0},
    {"set Error/Cutter\\ True", StepKind::SetPrinter, "Error/Cutter\\", "True", 0, false, 0, 0},
    {"  set\t\"Ribbon Remaining (mils)\"  0   # a comment", StepKind::SetPrinter,
     "Ribbon Remaining (mils)", "0", 0, false, 0, 0},
    {"set app \"Font import failed\" true", StepKind::SetApp, "Font import failed", "true", 0,
     false, 0, 0},
    // A quoted word is never a keyword.
    {"set \"app\" x", StepKind::SetPrinter, "app", "x", 0, false, 0, 0},
    {"set name \"\"", StepKind::SetPrinter, "name", "", 0, false, 0, 0},
    {"set name \"say \\\"hi\\\" \\\\ bye\"", StepKind::SetPrinter, "name", "say \"hi\" \\ bye", 0,
     false, 0, 0},
    {"set name a#b", StepKind::SetPrinter, "name", "a#b", 0, false, 0, 0},
    {"answer \"Sensor media out\" OK", StepKind::Answer, "Sensor media out", "OK", 0, false, 0, 0},
    {"answer X Reactivate", StepKind::Answer, "X", "Reactivate", 0, false, 0, 0},
    // Written unchecked, so any text: parameters, blanks in quotes, nothing at all.
    {"write \"Script User Error\" ok", StepKind::Write, "Script User Error", "ok", 0, false, 0, 0},
    {"write X Reactivate|x", StepKind::Write, "X", "Reactivate|x", 0, false, 0, 0},
    {"write X = \"OK|roll changed\"", StepKind::Write, "X", "OK|roll changed", 0, false, 0, 0},
    {"write X \"\"", StepKind::Write, "X", "", 0, false, 0, 0},
    {"wait 0", StepKind::Wait, "", "", 0, false, 0, 0},
    {"wait 3600000", StepKind::Wait, "", "", 3600000, false, 0, 0},
    {"timeout 250", StepKind::Timeout, "", "", 250, false, 0, 0},
    {"expect error \"Memory media and ribbon mismatch\" Active|0|0", StepKind::ExpectError,
     "Memory media and ribbon mismatch", "Active|0|0", 0, false, 0, 0},
    {"expect error X = Inactive within 5000 for 300", StepKind::ExpectError, "X", "Inactive", 0,
     true, 5000, 300},
    {"expect error X Inactive for 10 within 0", StepKind::ExpectError, "X", "Inactive", 0, true, 0,
     10},
    {"expect printer \"Cancel Printing\" True", StepKind::ExpectPrinter, "Cancel Printing", "True",
     0, false, 0, 0},
    {"expect app \"Last reported printhead maintenance reminder\" 3500", StepKind::ExpectApp,
     "Last reported printhead maintenance reminder", "3500", 0, false, 0, 0},
    {"expect request \"Cancel Printing\" = True within 100", StepKind::ExpectRequest,
     "Cancel Printing", "True", 0, true, 100, 0},
    {"restart printer", StepKind::RestartPrinter, "", "", 0, false, 0, 0},
    {"restart printer\r", StepKind::RestartPrinter, "", "", 0, false, 0, 0},
};

TEST(ScenarioReaderTest, ReadsEveryKindOfStep) {
    for (const GoodLine& good : kGoodLines) {
        SCOPED_TRACE(good.line);
        const Result<std::optional<ScenarioStep>> read = ReadScenarioLine(good.line, 7);
        // Two levels must both hold before dereferencing: the Result fails on a malformed line,
        // and the optional is empty for a blank line.
        ASSERT_TRUE(read) << read.Problem();
        ASSERT_TRUE(read.Value());
        const ScenarioStep& step = *read.Value();
        EXPECT_EQ(step.kind, good.kind);
        EXPECT_EQ(step.line, 7);
        EXPECT_EQ(step.target, good.target);
        EXPECT_EQ(step.value, good.value);
        EXPECT_EQ(step.milliseconds, good.milliseconds);
        EXPECT_EQ(step.hasWithin, good.hasWithin);
        EXPECT_EQ(step.within, good.within);
        EXPECT_EQ(step.holdFor, good.holdFor);
    }
}

// The step keeps its trimmed text: leading blanks, trailing blanks and the comment are dropped, so
// "   wait 10   # settle  " becomes "wait 10".
TEST(ScenarioReaderTest, KeepsTheStepTextWithoutItsComment) {
    const Result<std::optional<ScenarioStep>> read = ReadScenarioLine("   wait 10   # settle  ", 1);
    ASSERT_TRUE(read && read.Value()) << read.Problem();
    EXPECT_EQ(read.Value()->text, "wait 10");
}

// Blank, whitespace-only, comment-only and lone "\r" lines succeed with an empty optional rather
// than failing, so a caller can skip them without treating them as errors.
TEST(ScenarioReaderTest, SkipsBlankAndCommentLines) {
    for (const char* line : {"", "   ", "\t", "# only a comment", "   # indented", "\r"}) {
        const Result<std::optional<ScenarioStep>> read = ReadScenarioLine(line, 1);
        ASSERT_TRUE(read) << line << ": " << read.Problem();
        EXPECT_FALSE(read.Value()) << line;
    }
}

struct BadLine {
    const char* line;
    // Matched with find as a substring, so each entry pins only the key phrase of the message.
    const char* problem;  // part of the message
};

// Keywords are case-sensitive ("Set" is unknown), and quoting a keyword makes it an ordinary word,
// so a quoted step word is rejected. In "set app" the keyword is not taken as the name. Negative,
// fractional, too large and overflowing waits all give the same message.
const BadLine kBadLines[] = {
    {"jump 3", "unknown step \"jump\""},
    {"Set X 1", "unknown step \"Set\""},
    {"\"set\" X 1", "starts with a keyword"},
    {"set", "missing property name"},
    {"set X", "missing value after property name \"X\""},
    {"set X =", "missing value"},
    {"set \"\" 1", "empty property name"},
    {"set app", "missing property name"},
    {"set X 1 2", "unexpected \"2\""},
    {"set \"X 1", "missing closing quote"},
    {"set \"X\"1 2", "closing quote must be followed by a blank"},
    {"set X\"Y 1", "quote inside a word"},
    {"set \"a\\nb\" 1", "only \\\" and \\\\"},
    {"set X 1\x01", "control character"},
    {"answer X", "missing answer"},
    {"answer X \"\"", "empty answer"},
    {"answer X OK now", "unexpected \"now\""},
    {"write", "missing error name"},
    {"write X", "missing value after error name \"X\""},
    {"write \"\" OK", "empty error name"},
    {"write X OK now", "unexpected \"now\""},
    {"\"write\" X OK", "starts with a keyword"},
    {"wait", "wait needs milliseconds"},
    {"wait -1", "whole number of milliseconds"},
    {"wait 1.5", "whole number of milliseconds"},
    {"wait 3600001", "whole number of milliseconds"},
    {"wait 99999999999", "whole number of milliseconds"},
    {"wait 10 20", "unexpected \"20\""},
    {"timeout soon", "whole number of milliseconds"},
    {"expect", "expect needs what to check"},
    {"expect state X Active", "expect error, printer, app or request"},
    {"expect \"error\" X Active", "expect error, printer, app or request"},
    {"expect error X", "missing state"},
    {"expect error X \"\"", "empty state"},
    {"expect error X Active within", "missing milliseconds after \"within\""},
    {"expect error X Active within 1 within 2", "\"within\" given twice"},
    {"expect error X Active for 1 for 2", "\"for\" given twice"},
    {"expect error X Active after 10", "unexpected \"after\""},
    {"expect request X True for 10", "\"for\" does not apply to a request"},
    {"restart", "only \"restart printer\""},
    {"restart simulator", "only \"restart printer\""},
    {"restart printer now", "unexpected \"now\""},
    {"restart printer with", "followed by \"model FILE\""},
    {"restart printer with file m.json", "followed by \"model FILE\""},
    {"restart printer with \"model\" m.json", "followed by \"model FILE\""},
    {"restart printer with model", "missing model file"},
    {"restart printer with model \"\"", "missing model file"},
    {"restart printer with model m.json now", "unexpected \"now\""},
};

TEST(ScenarioReaderTest, RejectsMalformedLinesWithAReason) {
    for (const BadLine& bad : kBadLines) {
        SCOPED_TRACE(bad.line);
        const Result<std::optional<ScenarioStep>> read = ReadScenarioLine(bad.line, 1);
        EXPECT_FALSE(read);
        // Problem() is read from a failed Result; when find fails the message is streamed so the
        // actual wording shows in the failure.
        EXPECT_NE(read.Problem().find(bad.problem), std::string::npos) << read.Problem();
    }
}

TEST(ScenarioReaderTest, ReportsEveryMalformedLineWithFileAndLineAndKeepsNothing) {
    const std::string text =
        "# header\n"
        "set \"Cutter Error\" True\n"
        "wait soon\n"
        "\n"
        "expect error X Active\r\n"
        "frobnicate\n";
    std::vector<std::string> errors;
    const Result<Scenario> scenario = ReadScenario(text, "demo.scenario", &errors);
    EXPECT_FALSE(scenario);
    ASSERT_EQ(errors.size(), 2u);
    // rfind(prefix, 0) == 0 holds only when the message starts with the prefix.
    EXPECT_EQ(errors[0].rfind("demo.scenario:3: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("demo.scenario:6: unknown step", 0), 0u) << errors[1];
    // The problem is the first of them.
    EXPECT_EQ(scenario.Problem(), errors[0]);
}

TEST(ScenarioReaderTest, NumbersStepsByTheirLines) {
    std::vector<std::string> errors;
    const Result<Scenario> read =
        ReadScenario("# a\n\nwait 1\r\nrestart printer\nexpect app X 1", "s", &errors);
    ASSERT_TRUE(read) << read.Problem();
    EXPECT_TRUE(errors.empty());
    const Scenario& scenario = read.Value();
    EXPECT_EQ(scenario.source, "s");
    ASSERT_EQ(scenario.steps.size(), 3u);
    EXPECT_EQ(scenario.steps[0].line, 3);
    EXPECT_EQ(scenario.steps[1].line, 4);
    EXPECT_EQ(scenario.steps[2].line, 5);
    // ExpectApp counts as an expectation and RestartPrinter does not.
    EXPECT_TRUE(IsExpectation(scenario.steps[2].kind));
    EXPECT_FALSE(IsExpectation(scenario.steps[1].kind));
}

TEST(ScenarioReaderTest, LoadsAFileAndNamesAMissingOne) {
    const std::string path = ::testing::TempDir() + "/scenario_reader_test.scenario";
    {
        // The stream lives in its own scope so it is flushed and closed before LoadScenario opens
        // the file.
        std::ofstream out(path);
        out << "wait 5\nset X\n";
    }
    std::vector<std::string> errors;
    Result<Scenario> scenario = LoadScenario(path, &errors);
    EXPECT_FALSE(scenario);
    ASSERT_EQ(errors.size(), 1u);
    // When loading from a file, the file's path is the source name in every error.
    EXPECT_EQ(errors[0].rfind(path + ":2: missing value", 0), 0u) << errors[0];
    // Removing the file makes the second load below read a path that no longer exists; errors is
    // cleared first so its emptiness afterwards means something.
    std::remove(path.c_str());

    // A file that cannot be read has no malformed lines: the problem says why.
    errors.clear();
    scenario = LoadScenario(path, &errors);
    EXPECT_FALSE(scenario);
    EXPECT_TRUE(errors.empty());
    // The path, then ": ", then the system's text for a missing file.
    EXPECT_EQ(scenario.Problem(), path + ": No such file or directory");
}

TEST(ScenarioReaderTest, FindsARestartModelNextToTheScenarioFile) {
    std::string folder = ::testing::TempDir();
    // Ensures exactly one slash, so the expected joined path below matches however TempDir ends.
    if (folder.back() != '/') folder += '/';
    const std::string path = folder + "scenario_reader_model.scenario";
    {
        std::ofstream out(path);
        out << "restart printer\n"
               "restart printer with model \"other printer.json\"\n"
               "restart printer with model /abs/m.json\n";
    }
    // Called without an errors vector; the file is removed before any assertion, so a failed
    // assertion does not leave it behind.
    const Result<Scenario> loaded = LoadScenario(path);
    std::remove(path.c_str());
    ASSERT_TRUE(loaded) << loaded.Problem();
    const Scenario& scenario = loaded.Value();
    ASSERT_EQ(scenario.steps.size(), 3u);
    // A plain restart has no model, a relative model is joined to the scenario's folder (the
    // quoted name keeps its blank), and an absolute one is kept unchanged.
    EXPECT_EQ(scenario.steps[0].model, "");
    EXPECT_EQ(scenario.steps[1].model, folder + "other printer.json");
    EXPECT_EQ(scenario.steps[2].model, "/abs/m.json");
    for (const ScenarioStep& step : scenario.steps) {
        EXPECT_EQ(step.kind, StepKind::RestartPrinter);
    }

    // Read from text, a model is taken as written.
    const Result<Scenario> read = ReadScenario("restart printer with model m.json", "stdin");
    ASSERT_TRUE(read) << read.Problem();
    EXPECT_EQ(read->steps[0].model, "m.json");
}

}  // namespace
