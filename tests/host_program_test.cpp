// vorel-host's command line end to end: what each way of calling it prints, where, and the exit
// code it ends with. The program runs for real, with the plugin and the started simulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/free_port.h"

namespace {

using namespace std::chrono_literals;

// The upper bound on any child run. A run that outlasts it fails as a hang instead of blocking the
// suite.
constexpr auto kRunLimit = 60s;

// Where the host's standard output goes. The last two make every write fail, with no space left
// and with a broken pipe.
enum class Output {
    Collected,   // a pipe the test reads
    Full,        // a symbolic link in the test's folder to the device that is always full
    ClosedPipe,  // a FIFO whose reader is gone
};

// Redirections the child process helper does not make itself are made by a shell that then
// execs the host program.
const char* const kToFile = "out=$1; shift; exec \"$@\" >\"$out\"";
// Opening the FIFO read-write first keeps the write end from blocking; the reader is closed
// before the program starts, so every write it makes fails.
const char* const kToClosedPipe =
    "fifo=$1; shift; mkfifo \"$fifo\" && exec 4<>\"$fifo\" 5>\"$fifo\" 4<&- && "
    "exec \"$@\" >&5 5>&-";

// One run of the host: its arguments, optional standard input, where output goes, the exit code,
// and substrings each stream must hold. check runs last with both whole streams, for assertions
// that need more than a substring.
struct Case {
    const char* name;
    std::vector<std::string> arguments;  // "@" stands for the test's temporary folder
    const char* input;                   // steps on standard input; null: none
    Output output;
    int exitCode;
    // \"@\" in these texts is expanded like in the arguments, since the host's messages quote the
    // paths it was given.
    std::vector<std::string> outputHas;
    std::vector<std::string> errorsHas;
    // Optional; a null check is skipped.
    std::function<void(const std::string& output, const std::string& errors)> check;
};

// Replaces only the first \"@\", so a text with two keeps the second as typed: \"@/a\" with the
// folder /tmp/x gives /tmp/x/a.
std::string Expand(const std::string& argument, const std::string& dir) {
    std::string result = argument;
    const size_t at = result.find('@');
    if (at != std::string::npos) result.replace(at, 1, dir);
    return result;
}

// Counts the lines that match. A last line without a newline still counts, since getline returns
// it before reporting end of input.
int CountLines(const std::string& text, const std::function<bool(const std::string&)>& match) {
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) count += match(line) ? 1 : 0;
    return count;
}

// Every line must be a JSON object in strict UTF-8 with a type, an RFC 3339 UTC time and the
// milliseconds since start; prints the types in order.
std::string JsonTypes(const std::string& output) {
    // Runs a python3 check that reads standard input as bytes and decodes each line strictly. An
    // invalid byte, a line that is no JSON, a time that is not to the millisecond with a trailing
    // Z, or a missing time_ms makes it exit nonzero.
    TestProcess checker(
        {"/usr/bin/python3", "-c",
         "import json, re, sys\n"
         "for raw in sys.stdin.buffer:\n"
         "    record = json.loads(raw.decode('utf-8'))\n"
         "    assert re.fullmatch(r'\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z', "
         "record['time']), raw\n"
         "    assert isinstance(record['time_ms'], (int, float)), raw\n"
         "    print(record['type'])\n"},
        true);
    // Each failure returns a description instead of the types, so the caller's comparison prints
    // what went wrong.
    if (!checker.Started()) return "python3 did not start";
    checker.WriteInput(output);
    checker.CloseInput();
    // Closing input first lets the checker reach end of input and exit, so WaitExit can succeed.
    if (!checker.WaitExit(kRunLimit) || checker.ExitCode() != 0) return checker.Describe();
    return checker.Output();
}

// Gives each test a private temporary folder holding a FIFO and a link to /dev/full, which the
// Output modes and the scenario-is-a-FIFO case use.
class HostProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/host_program_test-XXXXXX";
        // mkdtemp writes the unique name into the pattern in place, which is why the string's
        // buffer is passed.
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
        ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
        ASSERT_EQ(::symlink("/dev/full", (dir_ + "/full").c_str()), 0);
    }
    void TearDown() override {
        // Removes only these fixed names; rmdir fails and leaves the folder if anything else is
        // left. The journal test unlinks its own files for that reason.
        for (const char* name : {"fifo", "full", "closed", "steps.scenario"}) {
            ::unlink((dir_ + "/" + name).c_str());
        }
        ::rmdir(dir_.c_str());
    }

    // Builds the command line in order: a redirecting shell for Full or ClosedPipe, then the host
    // binary with the plugin, then the simulator unless the case names a server, then the case's
    // arguments with \"@\" expanded.
    void Run(const Case& c) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments;
        // The sh after the script becomes $0, so the target path is $1. The script shifts it away
        // before exec runs the remaining words as the host.
        if (c.output == Output::Full) arguments = {"/bin/sh", "-c", kToFile, "sh", dir_ + "/full"};
        if (c.output == Output::ClosedPipe) {
            arguments = {"/bin/sh", "-c", kToClosedPipe, "sh", dir_ + "/closed"};
        }
        for (const char* fixed : {VOREL_HOST_BINARY, "--plugin", VOREL_PLUGIN_FILE}) {
            arguments.push_back(fixed);
        }
        // The simulator, unless the case names a printer server of its own.
        if (std::find_if(c.arguments.begin(), c.arguments.end(), [](const std::string& option) {
                return option == "--socket" || option == "--tcp";
            }) == c.arguments.end()) {
            arguments.push_back("--simulator");
            arguments.push_back(VOREL_SIMULATOR_BINARY);
        }
        for (const std::string& argument : c.arguments) arguments.push_back(Expand(argument, dir_));
        TestProcess host(arguments, c.input != nullptr);
        ASSERT_TRUE(host.Started());
        if (c.input != nullptr) {
            host.WriteInput(c.input);
            // Closing standard input marks the end of the steps, which lets a run reading from
            // standard input finish.
            host.CloseInput();
        }
        // ASSERT stops the case on a hang, since the exit code and streams of a process still
        // running are meaningless.
        ASSERT_TRUE(host.WaitExit(kRunLimit)) << "the host hangs\n" << host.Describe();
        EXPECT_EQ(host.ExitCode(), c.exitCode) << host.Describe();
        for (const std::string& text : c.outputHas) {
            // Expected texts are expanded too, because messages quote the expanded paths.
            EXPECT_NE(host.Output().find(Expand(text, dir_)), std::string::npos) << text << "\n"
                                                                                 << host.Describe();
        }
        for (const std::string& text : c.errorsHas) {
            EXPECT_NE(host.Errors().find(Expand(text, dir_)), std::string::npos) << text << "\n"
                                                                                 << host.Describe();
        }
        // check runs after the substring checks, so a case can use both.
        if (c.check) c.check(host.Output(), host.Errors());
    }

    std::string dir_;
};

// Each case is one way of calling the host, checked for its exit code and for what reaches each
// stream. exactly compares both streams whole.
TEST_F(HostProgramTest, KeepsItsWordOnEveryPath) {
    const auto exactly = [](const std::string& wantOutput, const std::string& wantErrors) {
        return [wantOutput, wantErrors](const std::string& output, const std::string& errors) {
            EXPECT_EQ(output, wantOutput);
            EXPECT_EQ(errors, wantErrors);
        };
    };
    // For runs refused before anything starts: nothing on standard output and one line on standard
    // error, with no usage appended.
    const auto nothingStarted = [](const std::string& output, const std::string& errors) {
        EXPECT_EQ(output, "");
        // One line, without the usage.
        EXPECT_EQ(CountLines(errors, [](const std::string&) { return true; }), 1) << errors;
    };
    const std::string longLine = std::string(70 * 1024, 'x') + "\nwait 1\n";
    // The scenario sets the substrate remaining to zero and expects the memory-media error. With
    // an unreachable printer neither step may run.
    std::ofstream(dir_ + "/steps.scenario") << "set \"Substrate Remaining\" 0\n"
                                            << "expect error \"Memory media remaining at zero\" "
                                               "Active\n";
    // A printer that is not there: the one line says where it was looked for and why it was not
    // found; no step runs and no error is raised, on stdout or anywhere.
    const auto unreachable = [](const std::string& where, const std::string& why) {
        // The time in the message must be the 300 ms that every unreachable case passes with
        // --connect-timeout.
        return [where, why](const std::string& output, const std::string& errors) {
            EXPECT_EQ(errors, "vorel-host: cannot reach the printer server at " + where + ": " +
                                  why + " (tried for 300 ms, see --connect-timeout)\n");
            EXPECT_EQ(output.find("error \""), std::string::npos) << output;
            EXPECT_EQ(output.find("line "), std::string::npos) << output;
        };
    };
    // Used as a port nothing listens on, so a TCP connection to it is refused.
    const int closedPort = FreePort();
    ASSERT_GT(closedPort, 0);
    const std::string closedTcp = "127.0.0.1:" + std::to_string(closedPort);
    // The exit codes here are 0 for success, 1 for a failed expectation, 2 for bad input or usage,
    // and 3 when the printer, the plugin or the output failed.
    const Case cases[] = {
        {"unreachable printer, scenario",
         {"--socket", "@/nobody.sock", "--connect-timeout", "300", "--scenario",
          "@/steps.scenario"},
         nullptr,
         Output::Collected,
         3,
         {"finished: failure (exit 3); steps: 0 ok, 0 failed, 0 rejected"},
         {},
         unreachable("unix:" + dir_ + "/nobody.sock", "No such file or directory")},
        {"unreachable printer, steps on stdin",
         {"--tcp", closedTcp, "--connect-timeout", "300"},
         "expect error \"Memory media remaining at zero\" Inactive\n",
         Output::Collected,
         3,
         {},
         {},
         unreachable("tcp:" + closedTcp, "Connection refused")},
        {"unreachable printer, list of properties",
         {"--socket", "@/nobody.sock", "--connect-timeout", "300", "--list-properties"},
         nullptr,
         Output::Collected,
         3,
         {},
         {},
         unreachable("unix:" + dir_ + "/nobody.sock", "No such file or directory")},
        {"version",
         {"--version"},
         nullptr,
         Output::Collected,
         0,
         {},
         {},
         exactly("vorel-host " VOREL_VERSION "\n", "")},
        {"help",
         {"--help"},
         nullptr,
         Output::Collected,
         0,
         {"Exit codes", "  3  the printer, the plugin or the output failed"},
         {},
         nullptr},
        {"unknown option",
         {"--jsn"},
         nullptr,
         Output::Collected,
         2,
         {},
         {},
         exactly("",
                 "vorel-host: unknown option \"--jsn\" (did you mean \"--json\" or \"--csv\"?)\n"
                 "Try 'vorel-host --help'.\n")},
        {"watch with a scenario",
         {"--watch", "--scenario", "@/a"},
         nullptr,
         Output::Collected,
         2,
         {},
         {},
         exactly("",
                 "vorel-host: --watch runs until stopped; it takes no --scenario\n"
                 "Try 'vorel-host --help'.\n")},
        {"repeated option",
         {"--scenario", "@/a", "--scenario", "@/b"},
         nullptr,
         Output::Collected,
         2,
         {},
         {"vorel-host: --scenario given twice\nTry 'vorel-host --help'"},
         nullptr},
        {"scenario is a directory",
         {"--scenario", "@"},
         nullptr,
         Output::Collected,
         2,
         {},
         {"vorel-host: @: is a directory"},
         nothingStarted},
        {"scenario is a FIFO",
         {"--scenario", "@/fifo"},
         nullptr,
         Output::Collected,
         2,
         {},
         {"vorel-host: @/fifo: not a regular file"},
         nothingStarted},
        {"scenario is a device",
         {"--scenario", "/dev/zero"},
         nullptr,
         Output::Collected,
         2,
         {},
         {"vorel-host: /dev/zero: not a regular file"},
         nothingStarted},
        {"scenario is missing",
         {"--scenario", "@/missing.scenario"},
         nullptr,
         Output::Collected,
         2,
         {},
         {"vorel-host: @/missing.scenario: No such file or directory"},
         nothingStarted},
        {"failed expectation on stdin",
         {},
         "wait 1\nexpect error \"Sensor media out\" Active within 100\n",
         Output::Collected,
         1,
         {"finished: failed (exit 1); steps: 1 ok, 1 failed, 0 rejected"},
         {"stdin:2: expected error \"Sensor media out\" is Active, but after 100 ms it is "
          "Inactive"},
         nullptr},
        {"unknown step and names on stdin",
         {},
         "frobnicate\nset \"Cuter Error\" True\nexpect error \"Sensor media ot\" Inactive\n",
         Output::Collected,
         2,
         {"finished: bad input (exit 2); steps: 0 ok, 0 failed, 3 rejected"},
         {"stdin:1: unknown step \"frobnicate\"",
          "stdin:2: printer property: no property \"Cuter Error\" (did you mean \"Cutter "
          "Error\"?)",
          "stdin:3: no error \"Sensor media ot\" among the plugin's 24 errors (did you mean "
          "\"Sensor media out\"?)"},
         nullptr},
        {"overlong line on stdin",
         {},
         longLine.c_str(),
         Output::Collected,
         2,
         {"line 2: wait 1", "steps: 1 ok, 0 failed, 1 rejected"},
         {"stdin:1: line longer than 64 KiB"},
         nullptr},
        {"standard output full",
         {},
         "wait 1\n",
         Output::Full,
         3,
         {},
         {"vorel-host: cannot write standard output: No space left on device"},
         nullptr},
        {"standard output a closed pipe",
         {},
         "wait 1\n",
         Output::ClosedPipe,
         3,
         {},
         {"vorel-host: cannot write standard output: Broken pipe"},
         nullptr},
        // Bytes that are no UTF-8 stay out of the state (the answer check refuses them) and
        // come out of every record as U+FFFD.
        {"JSON lines",
         {"--json"},
         "answer \"Sensor media out\" OK\xff\nexpect error \"Sensor media out\" Inactive\n",
         Output::Collected,
         1,
         {},
         {},
         [](const std::string& output, const std::string&) {
             // The 0xff byte makes the answer step fail, yet the checker still decodes every line
             // as strict UTF-8. The five records come in order: connection, init, two steps,
             // summary.
             EXPECT_EQ(JsonTypes(output), "connection\ninit\nstep\nstep\nsummary\n") << output;
             EXPECT_NE(output.find("\"step\": \"answer \\\"Sensor media out\\\" OK\\ufffd\", "
                                   "\"result\": \"failed\", \"detail\": \"the answer was refused: "
                                   "the payload is not valid UTF-8\""),
                       std::string::npos)
                 << output;
             // The second step passes, but the run still ends failed with exit 1 because the
             // answer step failed.
             EXPECT_NE(output.find("\"verdict\": \"failed\", \"exit_code\": 1"), std::string::npos)
                 << output;
         }},
        {"list of errors",
         {"--list-errors"},
         nullptr,
         Output::Collected,
         0,
         {"Sensor media out (D8004577-2FCF-4BDA-95D3-7388A87B3E95)\n",
          "    answers:    OK, Cancel, Yes, No or Confirm: any answer sets the "
          "import flag back to False",
          // How the error reads in SNMP.
          "    IPP:        media-empty-error\n    SNMP alert: critical, untrained, group input, "
          "code inputMediaSupplyEmpty(808); hrPrinterDetectedErrorState: noPaper\n"},
         {},
         [](const std::string& output, const std::string&) {
             // An error's heading line starts unindented and ends with ')', the bracketed GUID.
             // There must be one heading for each of the 24 errors.
             EXPECT_EQ(CountLines(output,
                                  [](const std::string& line) {
                                      return !line.empty() && line[0] != ' ' && line.back() == ')';
                                  }),
                       24)
                 << output;
             // The texts the screen shows, for every error, each with its source.
             for (const char* label :
                  {"    title:      ", "    body:       ", "    remedy:     "}) {
                 // Each of title, body and remedy must appear 24 times with text after its label.
                 EXPECT_EQ(CountLines(output,
                                      [label](const std::string& line) {
                                          return line.rfind(label, 0) == 0 &&
                                                 line.size() > std::strlen(label);
                                      }),
                           24)
                     << label;
             }
             // A remedy can span lines, with each continuation indented under the label. Title and
             // body end with their source in parentheses.
             EXPECT_NE(output.find("    title:      Media out (host)\n"
                                   "    body:       The printer has run out of media. (host)\n"
                                   "    remedy:     1. Replace roll if empty OR\n\n"
                                   "                2. Feed media past indicator"),
                       std::string::npos)
                 << output;
         }},
        {"list of properties",
         {"--list-properties"},
         nullptr,
         Output::Collected,
         0,
         {"Error/Cutter Error (Bool) = \"False\"\n",
          "General/Printhead Usage Counter Divisor (UInt32) = \"300\"\n"},
         {},
         nullptr},
    };
    // Every case runs in this one test, each under a SCOPED_TRACE of its name, so a failure names
    // the case.
    for (const Case& c : cases) Run(c);
}

// A scenario's answer is attributed to the scenario, with its file and line; the history and
// the journal's refusals each say so in one line.
TEST_F(HostProgramTest, TheJournalKeepsTheScenarioThatAnswered) {
    // Both files live in the test's folder and are unlinked at the end, since TearDown removes
    // only its fixed names.
    const std::string journal = dir_ + "/journal.db";
    const std::string scenario = dir_ + "/answer.scenario";
    {
        std::ofstream steps(scenario);
        // Raising the cutter error, answering OK in the scenario's third line, then clearing it,
        // leaves one occurrence whose answer is attributed to that line of this file.
        steps << "set \"Cutter Error\" True\n"
                 "expect error \"Sensor cutter cannot find home\" Active\n"
                 "answer \"Sensor cutter cannot find home\" OK\n"
                 "set \"Cutter Error\" False\n"
                 "expect error \"Sensor cutter cannot find home\" Inactive\n";
    }
    // The run that writes the journal must report which journal it wrote to.
    Run(Case{"journal",
             {"--journal", journal, "--scenario", scenario},
             nullptr,
             Output::Collected,
             0,
             {"journal: " + journal + " (next occurrence 1)"},
             {},
             nullptr});
    // Each call below reads that one journal. A fragment of standard output is checked on success,
    // and of standard error on failure.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string output;  // a part of standard output, or of standard error when it fails
    } cases[] = {
        {{"--history", "--csv"},
         0,
         "Sensor cutter cannot find home,9FB14D87-6D7E-482C-A5C6-2C82EB087F28,"},
        {{"--history", "--csv"}, 0, ",OK,scenario," + scenario + ":3,,"},
        {{"--history", "--csv"}, 0, ",Cutter jammed,OK\n"},
        {{"--history", "--json"}, 0, "\"title\": \"Cutter jammed\", "},
        {{"--history", "--json"}, 0, "\"answer\": \"OK\", \"answer_label\": \"OK\", "},
        {{"--history", "--error", "Sensor media out"}, 0, "COMMENT\n"},
        // --error as a person spells it: the name, the GUID, the card's title, in any case.
        {{"--history", "--json", "--error", "Sensor cutter cannot find home"}, 0, "\"id\": 1, "},
        {{"--history", "--json", "--error", "9fb14d87-6d7e-482c-a5c6-2c82eb087f28"},
         0,
         "\"id\": 1, "},
        {{"--history", "--json", "--error", "Cutter jammed"}, 0, "\"id\": 1, "},
        {{"--history", "--json", "--error", "cutter JAMMED"}, 0, "\"id\": 1, "},
        {{"--history", "--error", "Cutter jamed"},
         2,
         "vorel-host: --error: no error is named \"Cutter jamed\" (did you mean \"Cutter "
         "jammed\"?); --list-errors names them all\nTry 'vorel-host --help'.\n"},
        {{"--history", "--summary"}, 0, "Cutter jammed  1      0         0             1        1"},
        {{"--history", "--csv", "--json"}, 2, "give either --csv or --json, not both"},
        {{"--history", "--since", "yesterday"}, 2, "--since needs a time such as 2026-12-13"},
        {{"--history", "--since", "2026-11-31T10:15:00Z"}, 2, "has no day 31"},
        {{"--history", "--since", "3000-01-01"}, 0, "COMMENT\n"},
        {{"--history", "--until", "3000-01-01"}, 0, "Cutter jammed"},
        {{"--history", "--error", "No such error"},
         2,
         "vorel-host: --error: no error is named \"No such error\"; --list-errors names them "
         "all\nTry 'vorel-host --help'.\n"},
    };
    for (const auto& c : cases) {
        // Neither a plugin nor a simulator is passed, and these calls still succeed, reading only
        // the journal.
        std::vector<std::string> arguments = {VOREL_HOST_BINARY, "--journal", journal};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        TestProcess history(arguments, false);
        ASSERT_TRUE(history.WaitExit(kRunLimit)) << history.Describe();
        EXPECT_EQ(history.ExitCode(), c.exitCode) << history.Describe();
        // Chooses the stream by the expected exit code, so one field holds either kind of
        // fragment.
        const std::string& seen = c.exitCode == 0 ? history.Output() : history.Errors();
        EXPECT_NE(seen.find(c.output), std::string::npos) << c.output << "\n" << history.Describe();
    }
    // The table is for a person on site: the card's title, the button's label, times in the
    // local zone, named.
    TestProcess local(
        {"/usr/bin/env", "TZ=EAT-3", VOREL_HOST_BINARY, "--journal", journal, "--history"}, false);
    // env sets TZ to a zone three hours east of UTC, named EAT, so the table's times carry that
    // name.
    ASSERT_TRUE(local.WaitExit(kRunLimit)) << local.Describe();
    EXPECT_EQ(local.ExitCode(), 0) << local.Describe();
    // Columns are separated by two spaces, and the source column shows the scenario file and line
    // that answered.
    EXPECT_NE(local.Output().find(" EAT  Cutter jammed  OK      scenario  " + scenario + ":3  "),
              std::string::npos)
        << local.Describe();

    // A row changed by hand: its parameters, no JSON list any more, read null, and the line
    // stays valid JSON.
    sqlite3* db = nullptr;
    // Overwrites the parameters column with text that is no complete JSON list; the history must
    // still exit 0 and print null for it.
    ASSERT_EQ(sqlite3_open(journal.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(db, "UPDATE occurrences SET parameters = '[1,'", nullptr, nullptr, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    // Run after the database is closed, so the host reads the changed row.
    TestProcess tampered({VOREL_HOST_BINARY, "--journal", journal, "--history", "--json"}, false);
    ASSERT_TRUE(tampered.WaitExit(kRunLimit)) << tampered.Describe();
    EXPECT_EQ(tampered.ExitCode(), 0) << tampered.Describe();
    EXPECT_NE(tampered.Output().find(", \"parameters\": null, \"answer\": \"OK\", "),
              std::string::npos)
        << tampered.Describe();

    // A reader that has seen enough closes the pipe: the history ends there, quietly, as
    // coreutils end (by SIGPIPE). Enough occurrences that the pipe fills first.
    ASSERT_EQ(sqlite3_open(journal.c_str(), &db), SQLITE_OK);
    // Crosses the existing rows with 1 to 5000 and inserts copies with shifted times, so the CSV
    // is large enough to fill the pipe before head exits.
    EXPECT_EQ(sqlite3_exec(db,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 5000) INSERT INTO occurrences (error_guid, error_name, "
                           "began_ms, cleared_ms) SELECT error_guid, error_name, began_ms + i, "
                           "cleared_ms + i FROM occurrences, n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    // PIPESTATUS[0] is the host's exit status. 141 is 128 plus SIGPIPE, meaning the signal ended
    // the host while standard error stayed empty.
    TestProcess head({"/bin/bash", "-c",
                      "'" VOREL_HOST_BINARY "' --journal '" + journal +
                          "' --history --csv | head -1; echo \"status ${PIPESTATUS[0]}\""},
                     false);
    ASSERT_TRUE(head.WaitExit(kRunLimit)) << head.Describe();
    // head -1 keeps only the CSV header row, then the status line from echo.
    EXPECT_EQ(head.Output(),
              "id,error,guid,raised,answer,source,by,comment,to_answer_s,cleared,to_clear_s,"
              "host_down_at_clear,title,answer_label\nstatus 141\n");
    EXPECT_EQ(head.Errors(), "");

    // A journal path with no file behind it is refused with exit 2 and one line, rather than read
    // as an empty history.
    TestProcess missing({VOREL_HOST_BINARY, "--journal", dir_ + "/none.db", "--history"}, false);
    ASSERT_TRUE(missing.WaitExit(kRunLimit));
    EXPECT_EQ(missing.ExitCode(), 2);
    EXPECT_EQ(missing.Errors(), "vorel-host: --journal: " + dir_ + "/none.db: no journal there\n");
    // SQLite's WAL and shared-memory files, the lock file and the scenario are removed with the
    // journal, so TearDown's rmdir can succeed.
    for (const std::string& file :
         {journal, journal + "-wal", journal + "-shm", journal + ".lock", scenario}) {
        ::unlink(file.c_str());
    }
}

}  // namespace

namespace {

// The first line a refused program wrote, without its name in front.
std::string Refusal(const TestProcess& program, const std::string& name) {
    const std::string errors = program.Errors();
    const std::string line = errors.substr(0, errors.find('\n'));
    // Returns the first line with the \"name: \" prefix stripped. Without that prefix it returns
    // all of standard error in brackets, so a mismatch shows what was written.
    return line.rfind(name + ": ", 0) == 0 ? line.substr(name.size() + 2) : "[" + errors + "]";
}

}  // namespace

// One table of HOST:PORT texts through both real programs: a text both take is where the
// simulator listens and where the host finds it; a text both refuse is refused by both in the
// same words; port 0 alone parts them, as their policies say (the simulator may pick a port,
// the host must be told one).
TEST(HostPortOfBothPrograms, OneTableReadAlike) {
    // One free port serves every case. Each simulator is stopped before the next case starts, so
    // the port is taken again.
    const int port = FreePort();
    ASSERT_NE(port, 0);
    const std::string p = std::to_string(port);
    const struct {
        std::string text;
        bool host;
        bool simulator;
    } cases[] = {
        {"127.0.0.1:" + p, true, true},         {"127.0.0.2:" + p, true, true},
        {"localhost:" + p, true, true},         {"[::1]:" + p, true, true},
        {"127.0.0.1:0", false, true},           {"::1:" + p, false, false},
        {"10.0.0.1:" + p, false, false},        {"[127.0.0.1]:" + p, false, false},
        {"printer.example:" + p, false, false}, {"127.0.0.1", false, false},
        {"127.0.0.1:99999", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The simulator is started first, so a text both take has a server for the host to find.
        TestProcess simulator({VOREL_SIMULATOR_BINARY, "--tcp", c.text}, true);
        ASSERT_TRUE(simulator.Started()) << simulator.Describe();
        // A taken text shows as a listening line; a refused one ends the simulator with exit 2.
        if (c.simulator) {
            ASSERT_TRUE(simulator.WaitForOutput("listening on ", 20s)) << simulator.Describe();
        } else {
            ASSERT_TRUE(simulator.WaitExit(20s)) << simulator.Describe();
            EXPECT_EQ(simulator.ExitCode(), 2) << simulator.Describe();
        }
        // The long connect timeout gives the host time to reach the simulator just started. Exit 2
        // means the host refused the text itself.
        TestProcess host({VOREL_HOST_BINARY, "--plugin", VOREL_PLUGIN_FILE, "--tcp", c.text,
                          "--list-properties", "--connect-timeout", "10000"},
                         false);
        ASSERT_TRUE(host.WaitExit(kRunLimit)) << host.Describe();
        EXPECT_EQ(host.ExitCode(), c.host ? 0 : 2) << host.Describe();
        if (c.host) {
            EXPECT_NE(host.Output().find("Cutter Error"), std::string::npos) << host.Describe();
        }
        // The wording is compared only where both programs refuse, and the :99999 case is left out
        // of that comparison.
        if (!c.host && !c.simulator && c.text.find(":99999") == std::string::npos) {
            EXPECT_EQ(Refusal(host, "vorel-host"), Refusal(simulator, "printer-simulator"));
        }
        // Stops the simulator before the next case uses the same port; waiting for its exit makes
        // sure the port is released.
        simulator.Signal(SIGTERM);
        ASSERT_TRUE(simulator.WaitExit(20s)) << simulator.Describe();
    }
}
